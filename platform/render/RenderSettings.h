// RenderSettings: the scene's look that game code changes while it runs: linear fog (on/off, colour, start
// and end distance), the sky material and the ambient light. One per scene (a scene system); a level's
// look sets the sky and fog colour, the phase switch tweens fogStart/fogEnd (80/72 to 30/22 and back).
//
//   RenderSettings& rs = RenderSettings::current();
//   rs.fog = true; rs.fogEnd = end; rs.fogStart = end - 8;
//
// SceneRenderSettings is the component a scene file uses to give the starting values; it copies them in
// when it is created.
#pragma once
#include <glm/glm.hpp>

#include "platform/Component.h"
#include "platform/Scene.h"

class Material;

struct RenderLook {
    bool fog = false;
    glm::vec4 fogColor{0.78f, 0.88f, 0.98f, 1.0f};
    float fogStart = 30.0f;
    float fogEnd = 80.0f;
    Material* skybox = nullptr;
    glm::vec4 ambientColor{0.55f, 0.58f, 0.66f, 1.0f};
    float shadowStrength = 0.32f;  // darkness of the blob shadows under objects
    void reflect(FieldVisitor& v);
};

class RenderSettings : public SceneSystem, public RenderLook {
public:
    static constexpr SystemRank kRank = SystemRank::RenderSettings;
    explicit RenderSettings(Scene&) {}
    // The running scene's settings (the engine must have a scene).
    static RenderSettings& current();
    // The fog factor (0 clear, 1 fully fogged) at a distance from the camera, as the shaders compute it.
    float fogAmount(float distance) const;
};

class SceneRenderSettings : public Component, public RenderLook {
public:
    void reflect(FieldVisitor& v) override { RenderLook::reflect(v); }
    void onCreate() override;
};
