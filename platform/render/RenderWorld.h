// RenderWorld: the scene system that lists what the renderer draws. Drawable components sign in when they
// come on and out when they go off, so a frame walks only them and not every component of the scene.
#pragma once
#include <algorithm>
#include <vector>

#include "platform/Scene.h"

class MeshRenderer;
class TextMesh;
class ParticleEffect;
class Light;

class RenderWorld : public SceneSystem {
public:
    explicit RenderWorld(Scene&) {}

    template <class T>
    struct List {
        std::vector<Ref<T>> items;
        void add(T* t) {
            for (const Ref<T>& r : items)
                if (r == t) return;
            items.emplace_back(t);
        }
        void remove(T* t) {
            std::erase_if(items, [t](const Ref<T>& r) { return !r || r == t; });
        }
    };

    List<MeshRenderer> meshRenderers;
    List<TextMesh> textMeshes;
    List<ParticleEffect> particles;
    List<Light> lights;

    static RenderWorld& of(Component& c);
};
