// RenderWorld: the scene system that lists what the renderer draws. Drawable components sign in when they
// come on and out when they go off, so a frame walks only them and not every component of the scene.
#pragma once
#include <algorithm>
#include <unordered_map>
#include <vector>

#include "platform/Scene.h"

class MeshRenderer;
class TextMesh;
class ParticleEffect;
class Light;

class RenderWorld : public SceneSystem {
public:
    static constexpr SystemRank kRank = SystemRank::RenderWorld;
    explicit RenderWorld(Scene&) {}

    // In the order things came on. Coming on and going off cost the same however long the list is (a town
    // of thousands of props shows and hides its pieces one by one): a place left reads null until enough of
    // them have gathered to close them all up in one pass, which keeps the order.
    template <class T>
    struct List {
        std::vector<Ref<T>> items;  // walkers skip the null ones
        void add(T* t) {
            if (auto it = where_.find(t); it != where_.end() && items[it->second] == t) return;
            where_[t] = items.size();
            items.emplace_back(t);
        }
        void remove(T* t) {
            auto it = where_.find(t);
            if (it == where_.end()) return;
            if (items[it->second] == t) {
                items[it->second].reset();
                ++holes_;
            }
            where_.erase(it);
            if (holes_ > 64 && holes_ * 2 > items.size()) closeUp();
        }

    private:
        void closeUp() {
            std::erase_if(items, [](const Ref<T>& r) { return !r; });
            where_.clear();
            for (size_t i = 0; i < items.size(); ++i) where_[items[i].get()] = i;
            holes_ = 0;
        }
        std::unordered_map<const T*, size_t> where_;
        size_t holes_ = 0;
    };

    List<MeshRenderer> meshRenderers;
    List<TextMesh> textMeshes;
    List<ParticleEffect> particles;
    List<Light> lights;

    static RenderWorld& of(Component& c);
};
