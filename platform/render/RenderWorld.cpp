#include "platform/render/RenderWorld.h"

#include <cmath>

#include "platform/GameObject.h"
#include "platform/render/MeshRenderer.h"

RenderWorld& RenderWorld::of(Component& c) { return c.gameObject()->scene()->system<RenderWorld>(); }

// ---------------------------------------------------------------------------------------------------------
// MeshIndex
namespace {
constexpr float kCellSize = 16.0f;  // metres across a cell of the ground grid
constexpr int kMaxCells = 64;       // a box over more cells than this is looked at every frame instead
constexpr int kRestFrames = 10;     // frames a renderer stands still before it is filed
}  // namespace

void MeshIndex::add(MeshRenderer* r) {
    if (byRenderer_.count(r)) return;
    uint32_t id;
    if (free_.empty()) {
        id = uint32_t(items_.size());
        items_.emplace_back();
    } else {
        id = free_.back();
        free_.pop_back();
    }
    Item& it = items_[id];
    it = Item{};
    it.renderer = r;
    it.order = nextOrder_++;
    byRenderer_[r] = id;
    enlist(id, State::Moving);
    r->transform().watch(Transform::kWatchRender);
}

void MeshIndex::remove(MeshRenderer* r) {
    auto found = byRenderer_.find(r);
    if (found == byRenderer_.end()) return;
    uint32_t id = found->second;
    byRenderer_.erase(found);
    Item& it = items_[id];
    if (it.state == State::Filed) unfile(id);
    else delist(id);
    if (it.hasBox) --withMesh_;
    it = Item{};
    free_.push_back(id);
}

MeshRenderer* MeshIndex::renderer(uint32_t id) const { return items_[id].renderer.get(); }

void MeshIndex::enlist(uint32_t id, State state) {
    Item& it = items_[id];
    std::vector<uint32_t>& list = state == State::Always ? always_ : moving_;
    it.state = state;
    it.listPos = uint32_t(list.size());
    it.still = 0;
    list.push_back(id);
}

void MeshIndex::delist(uint32_t id) {
    Item& it = items_[id];
    if (it.state != State::Moving && it.state != State::Always) return;
    std::vector<uint32_t>& list = it.state == State::Always ? always_ : moving_;
    uint32_t last = list.back();
    list[it.listPos] = last;
    items_[last].listPos = it.listPos;
    list.pop_back();
    it.state = State::Free;
}

bool MeshIndex::cellRange(const Aabb& b, glm::ivec2& lo, glm::ivec2& hi) const {
    lo = {int(std::floor(b.lo.x / kCellSize)), int(std::floor(b.lo.z / kCellSize))};
    hi = {int(std::floor(b.hi.x / kCellSize)), int(std::floor(b.hi.z / kCellSize))};
    return int64_t(hi.x - lo.x + 1) * int64_t(hi.y - lo.y + 1) <= kMaxCells;
}

// Into the grid when it fits there, else onto the list looked at every frame.
void MeshIndex::file(uint32_t id) {
    Item& it = items_[id];
    glm::ivec2 lo, hi;
    if (it.receiver || !std::isfinite(it.bounds.lo.x + it.bounds.hi.x + it.bounds.lo.z + it.bounds.hi.z) ||
        !cellRange(it.bounds, lo, hi)) {
        enlist(id, State::Always);
        return;
    }
    it.state = State::Filed;
    for (int x = lo.x; x <= hi.x; ++x)
        for (int z = lo.y; z <= hi.y; ++z) {
            Cell& c = cells_[key(x, z)];
            if (c.ids.empty()) c.bounds = it.bounds;
            else {
                c.bounds.lo = glm::min(c.bounds.lo, it.bounds.lo);
                c.bounds.hi = glm::max(c.bounds.hi, it.bounds.hi);
            }
            c.ids.push_back(id);
        }
}

void MeshIndex::unfile(uint32_t id) {
    Item& it = items_[id];
    glm::ivec2 lo, hi;
    cellRange(it.bounds, lo, hi);
    for (int x = lo.x; x <= hi.x; ++x)
        for (int z = lo.y; z <= hi.y; ++z) {
            auto found = cells_.find(key(x, z));
            if (found == cells_.end()) continue;
            Cell& c = found->second;
            auto at = std::find(c.ids.begin(), c.ids.end(), id);
            if (at == c.ids.end()) continue;
            *at = c.ids.back();
            c.ids.pop_back();
            if (c.ids.empty()) cells_.erase(found);
            else c.stale = true;  // its bounds may shrink
        }
    it.state = State::Free;
}

// The renderers on objects that moved since the last frame start moving again.
void MeshIndex::takeMoved() {
    std::vector<Ref<Transform>>& moved = scene_.moved(Transform::kWatchRender);
    for (const Ref<Transform>& ref : moved) {
        Transform* t = ref.get();
        if (!t) continue;
        t->takenOff(Transform::kWatchRender);
        for (auto& comp : t->gameObject()->components()) {
            auto* r = componentAs<MeshRenderer>(comp.get());
            if (!r) continue;
            auto found = byRenderer_.find(r);
            if (found == byRenderer_.end()) continue;
            uint32_t id = found->second;
            Item& it = items_[id];
            if (it.state == State::Filed) {
                unfile(id);
                enlist(id, State::Moving);
            } else if (it.state == State::Moving) {
                it.still = 0;
            }
        }
    }
    moved.clear();
}

void MeshIndex::gather(const Frustum& frustum, std::vector<uint32_t>& ids) {
    takeMoved();
    ++stamp_;
    ids.clear();
    // Moving renderers that have stood still long enough are filed; the others are looked at.
    for (size_t i = 0; i < moving_.size();) {
        uint32_t id = moving_[i];
        Item& it = items_[id];
        if (it.hasBox && it.still >= kRestFrames) {
            delist(id);
            file(id);
            continue;  // the list's last took its place
        }
        ++it.still;
        ++i;
    }
    auto take = [&](uint32_t id) {
        Item& it = items_[id];
        if (it.stamp == stamp_) return;
        it.stamp = stamp_;
        ids.push_back(id);
    };
    for (uint32_t id : moving_) take(id);
    for (uint32_t id : always_) take(id);
    for (auto& [_, c] : cells_) {
        if (c.stale) {
            c.bounds = items_[c.ids[0]].bounds;
            for (uint32_t id : c.ids) {
                c.bounds.lo = glm::min(c.bounds.lo, items_[id].bounds.lo);
                c.bounds.hi = glm::max(c.bounds.hi, items_[id].bounds.hi);
            }
            c.stale = false;
        }
        if (frustum.outside(c.bounds)) continue;
        for (uint32_t id : c.ids) take(id);
    }
    std::sort(ids.begin(), ids.end(), [this](uint32_t a, uint32_t b) { return items_[a].order < items_[b].order; });
}

void MeshIndex::placed(uint32_t id, const Aabb& box, bool receiver) {
    Item& it = items_[id];
    if (!it.hasBox) ++withMesh_;
    it.hasBox = true;
    bool same = it.box.lo == box.lo && it.box.hi == box.hi && it.receiver == receiver;
    if (same) return;
    // A resting renderer whose box changed without a move (another mesh, a receiver now) is filed again.
    bool wasFiled = it.state == State::Filed || it.state == State::Always;
    if (it.state == State::Filed) unfile(id);
    else if (it.state == State::Always) delist(id);
    it.box = box;
    it.receiver = receiver;
    Aabb reach = shadowReach(box);
    it.bounds = {glm::min(box.lo, reach.lo), glm::max(box.hi, reach.hi)};
    if (wasFiled) file(id);
}

void MeshIndex::unplaced(uint32_t id) {
    Item& it = items_[id];
    if (it.hasBox) --withMesh_;
    it.hasBox = false;
    if (it.state == State::Filed) {
        unfile(id);
        enlist(id, State::Moving);
    } else if (it.state == State::Always) {
        delist(id);
        enlist(id, State::Moving);
    }
}
