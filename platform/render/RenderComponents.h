// Registers the rendering, camera and user-interface types that data may name: MeshRenderer, Camera,
// VirtualCamera, CameraBrain, Light, SceneRenderSettings, TextMesh, ParticleEffect, Canvas, RectTransform,
// Text, Image, Slider, Button, and the Material asset. The app calls it once at start-up.
#pragma once

class ComponentRegistry;

void registerRenderComponents(ComponentRegistry& registry);
