// RenderWorld: the scene system that lists what the renderer draws. Drawable components sign in when they
// come on and out when they go off, so a frame walks only them and not every component of the scene.
#pragma once
#include <algorithm>
#include <glm/glm.hpp>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/Scene.h"

class MeshRenderer;
class Mesh;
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

// A box in a mesh's space, moved by a model matrix: the world box round it.
Aabb transformBounds(const glm::mat4& m, glm::vec3 lo, glm::vec3 hi);
// The box round a mesh's vertices (zero for no vertices).
Aabb meshBounds(const Mesh& mesh);
// Where a caster's blob can lie: no wider than its radius round the caster's middle, and no further below it
// than the height at which the blob has faded out.
Aabb shadowReach(const Aabb& caster);

// Where the shown mesh renderers stand, so that a frame looks at what moves and what may be seen, not at
// everything. A renderer that has stood still for a few frames is filed by its world box (with the reach of
// its blob) into a cell of a loose grid over the ground, and the cells into blocks; a frame walks the moving
// renderers, the few that are always looked at (things too big for the grid, and those whose mesh is edited
// as the game runs: the ground round the hole's opening, meshes handed over by code), and those of the
// cells the view meets. A renderer whose transform moves leaves its cells until it rests again.
//
// What a resting renderer's frame needs (its world matrix, its boxes, its mesh and the mesh's box) is kept
// here and not worked out again until it moves. Code that writes a shown renderer's mesh, meshSize, segments
// or receiveShadow directly calls fieldsChanged() after (the inspector and a scenario's set do), so that a
// resting one is looked at again.
//
// The shadow receivers (grounds, floors) are also filed by where they stand, seen or not, so that a blob's
// ground is found under it without a walk over every floor of the town.
class MeshIndex {
public:
    // A gathered renderer as the index has it this frame.
    struct Placed {
        MeshRenderer* renderer = nullptr;  // signs out in onDisable, before it can be destroyed
        std::shared_ptr<Mesh> mesh;  // held while filed, so that its address names it
        uint64_t meshVersion = 0;
        uint64_t serial = 0;         // unique to this renderer's time in an index, for renderers' own caches
        glm::mat4 model{1.0f};
        Aabb local{}, box{}, reach{};
        bool hasMesh = false;        // it has triangles to draw
        bool receiver = false;
        bool tall = false;           // tall enough for a blob, should it cast one (a flat mat or road casts none)
    };

    explicit MeshIndex(Scene& scene) : scene_(scene) {}
    ~MeshIndex();
    void add(MeshRenderer* r);
    void remove(MeshRenderer* r);
    // A renderer's mesh or switches were changed by name (fieldsChanged): it is looked at again.
    void changed(MeshRenderer* r);

    // The renderers that may be in view, in the order they came on (the order the frame draws them in).
    void gather(const Frustum& frustum, std::vector<uint32_t>& ids);
    // A gathered renderer brought up to date, once in the frame, before anything else asks for it (one
    // that rests is as it was filed: what would change it moves it first).
    const Placed& take(uint32_t id) {
        Item& it = items_[id];
        if (it.state != State::Filed) refresh(id);
        return it.placed;
    }
    // The top of the highest shown receiver under the middle of a gathered renderer's box, no higher than a
    // little above its foot: where its blob lies (kept while the receivers and its box stay as they are).
    bool groundUnder(uint32_t id, float& ground) const;
    // Shown renderers that have a mesh, looked at or not.
    size_t withMesh() const { return withMesh_; }
    size_t size() const { return byRenderer_.size(); }
    // How the renderers are held now: moving, always looked at, filed; the cells and blocks in use.
    struct Counts {
        size_t moving, always, filed, cells, blocks;
    };
    Counts counts() const;

private:
    enum class State : uint8_t { Free, Moving, Filed, Always };
    struct Item {
        Placed placed;
        Aabb bounds{};            // the box with the blob's reach: what the cells hold
        uint64_t order = 0;
        uint32_t orderPos = 0;    // in byOrder_
        uint32_t stamp = 0;       // the last gather that took it
        uint32_t listPos = 0;     // in the moving or the always list
        int still = 0;            // frames since it last moved, while moving
        State state = State::Free;
        bool edited = false;      // its mesh may change as the game runs: never filed
        bool inGround = false;    // filed among the receivers, by placed.box
        int64_t cell = 0;         // while filed
        uint32_t nextOnObject = kNone;  // the next renderer of the same object
        // The blob's floor as last found, while the receivers and this box stay as they are.
        mutable uint64_t groundsSeen = 0;
        mutable float ground = 0.0f;
        mutable bool grounded = false;
    };
    static constexpr uint32_t kNone = ~uint32_t(0);
    struct Cell {
        std::vector<uint32_t> ids;
        Aabb bounds{};
        bool stale = false;
        int64_t block = 0;
    };
    struct Block {
        std::vector<Cell*> cells;
        Aabb bounds{};
        bool stale = false;
    };
    struct Range {
        glm::ivec2 lo, hi;
        bool fits;
    };
    void takeMoved();
    void startMoving(uint32_t id);
    void enlist(uint32_t id, State state);
    void delist(uint32_t id);
    void file(uint32_t id);
    void unfile(uint32_t id);
    void refresh(uint32_t id);
    bool groundBelow(glm::vec3 point, float top, float& ground) const;
    void groundIn(uint32_t id);
    void groundOut(uint32_t id);
    static Range cellRange(const Aabb& b);  // the finest cells under a receiver
    static int64_t key(int x, int z) { return (int64_t(x) << 32) ^ int64_t(uint32_t(z)); }
    static void grow(Aabb& into, const Aabb& b, bool first);

    Scene& scene_;
    std::vector<Item> items_;
    std::vector<uint32_t> free_, moving_, always_;
    std::unordered_map<const MeshRenderer*, uint32_t> byRenderer_;
    std::unordered_map<const Transform*, uint32_t> byTransform_;  // the first of each object's renderers
    std::unordered_map<int64_t, Cell> cells_;
    std::unordered_map<int64_t, Block> blocks_;
    // Receivers by where they stand: per cell, and those too big for the grid.
    std::unordered_map<int64_t, std::vector<uint32_t>> grounds_;
    std::vector<uint32_t> bigGrounds_;
    uint64_t groundsVersion_ = 1;  // raised whenever a receiver comes, goes or changes
    // The last gather's cells and its sorted list: taken again while nothing was filed or unfiled.
    std::vector<const Cell*> seenCells_, lastCells_;
    std::vector<uint32_t> lastIds_;
    uint64_t filing_ = 0, lastFiling_ = ~uint64_t(0);
    std::vector<std::pair<uint64_t, uint32_t>> sorting_;
    // Every renderer in the order it came on (kNone where one went), walked instead of sorting what a gather
    // took when that is a good share of them.
    std::vector<uint32_t> byOrder_;
    size_t orderHoles_ = 0;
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
