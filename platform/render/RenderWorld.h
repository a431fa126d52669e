// RenderWorld: the scene system that lists what the renderer draws. Drawable components sign in when they
// come on and out when they go off, so a frame walks only them and not every component of the scene.
#pragma once
#include <algorithm>
#include <glm/glm.hpp>
#include <unordered_map>
#include <vector>

#include "platform/Scene.h"

class MeshRenderer;
class TextMesh;
class ParticleEffect;
class Light;

struct Aabb {
    glm::vec3 lo, hi;
};

struct Frustum {
    glm::vec4 planes[6];
    explicit Frustum(const glm::mat4& viewProj);
    bool outside(const Aabb& b) const;
};

// Where a caster's blob can lie: no wider than its radius round the caster's middle, and no further below it
// than the height at which the blob has faded out.
Aabb shadowReach(const Aabb& caster);

// Where the shown mesh renderers stand, so that a frame looks at what moves and what may be seen, not at
// everything. A renderer that has stood still for a few frames is filed by its world box (with the reach of
// its blob) into cells of a grid over the ground; a frame walks the moving renderers, the few that are
// always looked at (shadow receivers, and things too big for the grid), and those of the cells the view
// meets. A renderer whose transform moves leaves its cells until it rests again.
class MeshIndex {
public:
    explicit MeshIndex(Scene& scene) : scene_(scene) {}
    void add(MeshRenderer* r);
    void remove(MeshRenderer* r);

    // The renderers that may be in view, in the order they came on (the order the frame draws them in);
    // an id for each, to hand their world boxes back with placed().
    void gather(const Frustum& frustum, std::vector<uint32_t>& ids);
    MeshRenderer* renderer(uint32_t id) const;
    // This frame's world box of a gathered renderer (false: it has no mesh to draw).
    void placed(uint32_t id, const Aabb& box, bool receiver);
    void unplaced(uint32_t id);
    // Shown renderers that have a mesh, looked at or not.
    size_t withMesh() const { return withMesh_; }
    size_t size() const { return byRenderer_.size(); }

private:
    enum class State : uint8_t { Free, Moving, Filed, Always };
    struct Item {
        Ref<MeshRenderer> renderer;
        Aabb box{}, bounds{};  // the last world box, and with the blob's reach: what the cells hold
        uint64_t order = 0;
        uint32_t stamp = 0;     // the last gather that took it
        uint32_t listPos = 0;   // in the moving or the always list
        int still = 0;          // frames since it last moved, while moving
        State state = State::Free;
        bool hasBox = false;
        bool receiver = false;
    };
    struct Cell {
        std::vector<uint32_t> ids;
        Aabb bounds{};
        bool stale = false;
    };
    void takeMoved();
    void enlist(uint32_t id, State state);
    void delist(uint32_t id);
    void file(uint32_t id);
    void unfile(uint32_t id);
    bool cellRange(const Aabb& b, glm::ivec2& lo, glm::ivec2& hi) const;
    static int64_t key(int x, int z) { return (int64_t(x) << 32) ^ int64_t(uint32_t(z)); }

    Scene& scene_;
    std::vector<Item> items_;
    std::vector<uint32_t> free_, moving_, always_;
    std::unordered_map<const MeshRenderer*, uint32_t> byRenderer_;
    std::unordered_map<int64_t, Cell> cells_;
    uint64_t nextOrder_ = 0;
    uint32_t stamp_ = 0;
    size_t withMesh_ = 0;
};

class RenderWorld : public SceneSystem {
public:
    static constexpr SystemRank kRank = SystemRank::RenderWorld;
    explicit RenderWorld(Scene& scene) : meshIndex(scene) {}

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
    MeshIndex meshIndex;  // the same renderers, by where they stand
    List<TextMesh> textMeshes;
    List<ParticleEffect> particles;
    List<Light> lights;

    static RenderWorld& of(Component& c);
};
