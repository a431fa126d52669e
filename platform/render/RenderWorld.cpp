#include "platform/render/RenderWorld.h"

#include <cmath>

#include "platform/GameObject.h"
#include "platform/SlotList.h"
#include "platform/render/MeshRenderer.h"

RenderWorld& RenderWorld::of(Component& c) { return c.gameObject()->scene()->system<RenderWorld>(); }

// ---------------------------------------------------------------------------------------------------------
// MeshIndex
namespace {
// The grid is loose and in levels: a renderer is filed in one cell, that of its middle, at the finest level
// whose cells are as wide as it is, and a cell's box is the box round what it holds (so at most twice the
// cell's width). A frame looks at a block's box before those of its cells.
constexpr float kCellSize = 4.0f;  // metres across a cell of the finest level
constexpr int kLevels = 4;         // each level's cells are 4 times as wide as the one's below: 4 m to 256 m
constexpr int kBlockCells = 8;     // cells across a block
constexpr float kFar = 1e6f;       // a renderer further out than this is looked at every frame instead
constexpr int kRestFrames = 10;    // frames a renderer stands still before it is filed
uint64_t nextSerial = 1;           // across every index, so a renderer's cache never takes one for another

bool finite(const Aabb& b) { return std::isfinite(b.lo.x + b.hi.x + b.lo.y + b.hi.y + b.lo.z + b.hi.z); }
int64_t packKey(int level, int x, int z) {
    return int64_t((uint64_t(level) << 56) | ((uint64_t(uint32_t(x)) & 0xFFFFFFF) << 28) | (uint64_t(uint32_t(z)) & 0xFFFFFFF));
}
int floorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
}  // namespace

MeshIndex::~MeshIndex() = default;

void MeshIndex::grow(Aabb& into, const Aabb& b, bool first) {
    if (first) {
        into = b;
        return;
    }
    into.lo = glm::min(into.lo, b.lo);
    into.hi = glm::max(into.hi, b.hi);
}

MeshIndex::Range MeshIndex::cellRange(const Aabb& b) {
    constexpr int kMaxCells = 256;  // a receiver over more cells than this is looked at for every blob
    Range r;
    if (!finite(b) || glm::any(glm::greaterThan(glm::abs(glm::vec4(b.lo.x, b.lo.z, b.hi.x, b.hi.z)), glm::vec4(kFar))))
        return {{0, 0}, {-1, -1}, false};
    r.lo = glm::ivec2(glm::floor(glm::vec2(b.lo.x, b.lo.z) / kCellSize));
    r.hi = glm::ivec2(glm::floor(glm::vec2(b.hi.x, b.hi.z) / kCellSize));
    r.fits = int64_t(r.hi.x - r.lo.x + 1) * int64_t(r.hi.y - r.lo.y + 1) <= kMaxCells;
    return r;
}

void MeshIndex::add(MeshRenderer* r) {
    if (byRenderer_.count(r)) return;
    const uint32_t id = takeSlot(items_, free_);
    Item& it = items_[id];
    it = Item{};
    it.placed.renderer = r;
    it.placed.serial = nextSerial++;
    it.order = nextOrder_++;
    it.orderPos = uint32_t(byOrder_.size());
    byOrder_.push_back(id);
    byRenderer_[r] = id;
    auto [head, fresh] = byTransform_.try_emplace(&r->transform(), id);
    if (!fresh) {
        it.nextOnObject = head->second;
        head->second = id;
    }
    r->transform().setRenderTag(id);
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
    groundOut(id);
    if (it.placed.hasMesh) --withMesh_;
    byOrder_[it.orderPos] = kNone;
    if (++orderHoles_ > 64 && orderHoles_ * 2 > byOrder_.size()) {
        std::erase(byOrder_, kNone);
        for (uint32_t i = 0; i < byOrder_.size(); ++i) items_[byOrder_[i]].orderPos = i;
        orderHoles_ = 0;
    }
    auto head = byTransform_.find(&r->transform());
    if (head != byTransform_.end()) {
        if (head->second == id) {
            if (it.nextOnObject == kNone) byTransform_.erase(head);
            else head->second = it.nextOnObject;
            r->transform().setRenderTag(it.nextOnObject);
        } else {
            for (uint32_t at = head->second; at != kNone; at = items_[at].nextOnObject)
                if (items_[at].nextOnObject == id) {
                    items_[at].nextOnObject = it.nextOnObject;
                    break;
                }
        }
    }
    it = Item{};
    free_.push_back(id);
}

void MeshIndex::changed(MeshRenderer* r) {
    if (auto found = byRenderer_.find(r); found != byRenderer_.end()) startMoving(found->second);
}

MeshIndex::Counts MeshIndex::counts() const {
    return {moving_.size(), always_.size(), size() - moving_.size() - always_.size(), cells_.size(), blocks_.size()};
}

void MeshIndex::enlist(uint32_t id, State state) {
    Item& it = items_[id];
    std::vector<uint32_t>& list = state == State::Always ? always_ : moving_;
    it.state = state;
    it.listPos = uint32_t(list.size());
    it.still = 0;
    list.push_back(id);
    ++filing_;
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
    ++filing_;
}

// Looked at every frame from now on, until it has stood still again.
void MeshIndex::startMoving(uint32_t id) {
    Item& it = items_[id];
    if (it.state == State::Moving) {
        it.still = 0;
        return;
    }
    if (it.state == State::Filed) unfile(id);
    else delist(id);
    enlist(id, State::Moving);
}

// Into the grid when it fits there, else onto the list looked at every frame.
void MeshIndex::file(uint32_t id) {
    Item& it = items_[id];
    const Aabb& b = it.bounds;
    float width = std::max(b.hi.x - b.lo.x, b.hi.z - b.lo.z);
    glm::vec2 middle = glm::vec2(b.lo.x + b.hi.x, b.lo.z + b.hi.z) * 0.5f;
    int level = 0;
    float size = kCellSize;
    while (level < kLevels && width > size) {
        ++level;
        size *= 4.0f;
    }
    if (it.edited || level == kLevels || !finite(b) || std::abs(middle.x) > kFar || std::abs(middle.y) > kFar) {
        enlist(id, State::Always);
        return;
    }
    glm::ivec2 at(glm::floor(middle / size));
    it.state = State::Filed;
    it.cell = packKey(level, at.x, at.y);
    ++filing_;
    auto [found, fresh] = cells_.try_emplace(it.cell);
    Cell& c = found->second;
    grow(c.bounds, b, c.ids.empty());
    c.ids.push_back(id);
    if (fresh) c.block = packKey(level, floorDiv(at.x, kBlockCells), floorDiv(at.y, kBlockCells));
    Block& k = blocks_[c.block];
    if (fresh) k.cells.push_back(&c);
    grow(k.bounds, b, k.cells.size() == 1 && fresh);
}

void MeshIndex::unfile(uint32_t id) {
    Item& it = items_[id];
    it.state = State::Free;
    ++filing_;
    auto found = cells_.find(it.cell);
    if (found == cells_.end()) return;
    Cell& c = found->second;
    auto at = std::find(c.ids.begin(), c.ids.end(), id);
    if (at == c.ids.end()) return;
    *at = c.ids.back();
    c.ids.pop_back();
    auto block = blocks_.find(c.block);
    Block& k = block->second;
    k.stale = true;  // its box may shrink
    if (!c.ids.empty()) {
        c.stale = true;
        return;
    }
    std::erase(k.cells, &c);
    if (k.cells.empty()) blocks_.erase(block);
    cells_.erase(found);
}

// Receivers are kept by where they stand, for the blobs above them.
void MeshIndex::groundIn(uint32_t id) {
    Item& it = items_[id];
    ++groundsVersion_;
    Range r = cellRange(it.placed.box);
    it.inGround = true;
    if (!r.fits) {
        bigGrounds_.push_back(id);
        return;
    }
    for (int x = r.lo.x; x <= r.hi.x; ++x)
        for (int z = r.lo.y; z <= r.hi.y; ++z) grounds_[key(x, z)].push_back(id);
}

void MeshIndex::groundOut(uint32_t id) {
    Item& it = items_[id];
    if (!it.inGround) return;
    it.inGround = false;
    ++groundsVersion_;
    Range r = cellRange(it.placed.box);
    if (!r.fits) {
        std::erase(bigGrounds_, id);
        return;
    }
    for (int x = r.lo.x; x <= r.hi.x; ++x)
        for (int z = r.lo.y; z <= r.hi.y; ++z) {
            auto found = grounds_.find(key(x, z));
            if (found == grounds_.end()) continue;
            std::erase(found->second, id);
            if (found->second.empty()) grounds_.erase(found);
        }
}

bool MeshIndex::groundBelow(glm::vec3 p, float top, float& ground) const {
    bool found = false;
    auto look = [&](uint32_t id) {
        const Placed& r = items_[id].placed;
        const Aabb& b = r.box;
        if (p.x < b.lo.x || p.x > b.hi.x || p.z < b.lo.z || p.z > b.hi.z) return;
        if (b.hi.y > top || !r.renderer->isActiveAndEnabled()) return;
        if (!found || b.hi.y > ground) ground = b.hi.y;
        found = true;
    };
    for (uint32_t id : bigGrounds_) look(id);
    if (!std::isfinite(p.x + p.z) || std::abs(p.x) > 1e8f || std::abs(p.z) > 1e8f) return found;
    auto cell = grounds_.find(key(int(std::floor(p.x / kCellSize)), int(std::floor(p.z / kCellSize))));
    if (cell != grounds_.end())
        for (uint32_t id : cell->second) look(id);
    return found;
}

bool MeshIndex::groundUnder(uint32_t id, float& ground) const {
    const Item& it = items_[id];
    if (it.groundsSeen != groundsVersion_) {
        const Aabb& b = it.placed.box;
        it.grounded = groundBelow((b.lo + b.hi) * 0.5f, b.lo.y + 0.05f, it.ground);
        it.groundsSeen = groundsVersion_;
    }
    ground = it.ground;
    return it.grounded;
}

// Brings a gathered renderer that is not filed up to date: its mesh and where it stands.
void MeshIndex::refresh(uint32_t id) {
    Item& it = items_[id];
    Placed& p = it.placed;
    MeshRenderer* r = p.renderer;
    if (!r->isActiveAndEnabled()) return;  // going away at the frame's end: drawn no more
    const Mesh* now = r->currentMesh();
    bool meshChanged = now != p.mesh.get() || (now && now->version() != p.meshVersion);
    if (now != p.mesh.get()) {
        p.mesh = r->sharedMesh();
        it.edited = r->meshEdited();
    }
    if (meshChanged) {
        p.meshVersion = p.mesh ? p.mesh->version() : 0;
        p.local = p.mesh ? meshBounds(*p.mesh) : Aabb{};
        bool has = p.mesh && !p.mesh->indices().empty();
        if (has != p.hasMesh) has ? ++withMesh_ : --withMesh_;
        p.hasMesh = has;
    }
    p.model = r->transform().localToWorld();
    Aabb box = p.hasMesh ? transformBounds(p.model, p.local.lo, p.local.hi) : Aabb{};
    bool receiver = p.hasMesh && r->receiveShadow;
    if (box.lo == p.box.lo && box.hi == p.box.hi && receiver == p.receiver && it.inGround == receiver) return;
    groundOut(id);
    p.box = box;
    it.groundsSeen = 0;
    p.receiver = receiver;
    p.reach = shadowReach(box);
    glm::vec3 ext = box.hi - box.lo;
    p.tall = ext.y > 0.05f * std::max(ext.x, ext.z);
    it.bounds = {glm::min(box.lo, p.reach.lo), glm::max(box.hi, p.reach.hi)};
    if (receiver) groundIn(id);
}

// The renderers on objects that moved since the last frame start moving again.
void MeshIndex::takeMoved() {
    std::vector<Ref<Transform>>& moved = scene_.moved(Transform::kWatchRender);
    for (const Ref<Transform>& ref : moved) {
        Transform* t = ref.get();
        if (!t) continue;
        t->takenOff(Transform::kWatchRender);
        // The transform's tag names its first renderer here; one that does not (a renderer of another
        // scene's index had it) is looked up.
        uint32_t first = t->renderTag();
        if (first >= items_.size() || !items_[first].placed.renderer ||
            &items_[first].placed.renderer->transform() != t) {
            auto head = byTransform_.find(t);
            if (head == byTransform_.end()) continue;
            first = head->second;
        }
        for (uint32_t id = first; id != kNone; id = items_[id].nextOnObject) startMoving(id);
    }
    moved.clear();
}

void MeshIndex::gather(const Frustum& frustum, std::vector<uint32_t>& ids) {
    takeMoved();
    ++stamp_;
    // Moving renderers that have stood still long enough are filed.
    for (size_t i = 0; i < moving_.size();) {
        uint32_t id = moving_[i];
        Item& it = items_[id];
        if (it.placed.hasMesh && it.still >= kRestFrames) {
            delist(id);
            file(id);
            continue;  // the list's last took its place
        }
        ++it.still;
        ++i;
    }
    // The cells in view, through their blocks.
    seenCells_.clear();
    for (auto& [_, b] : blocks_) {
        if (b.stale) {
            for (size_t i = 0; i < b.cells.size(); ++i) grow(b.bounds, b.cells[i]->bounds, i == 0);
            b.stale = false;
        }
        if (frustum.outside(b.bounds)) continue;
        for (Cell* c : b.cells) {
            if (c->stale) {
                for (size_t i = 0; i < c->ids.size(); ++i) grow(c->bounds, items_[c->ids[i]].bounds, i == 0);
                c->stale = false;
            }
            if (!frustum.outside(c->bounds)) seenCells_.push_back(c);
        }
    }
    // Nothing filed or unfiled and the same cells in view: the same renderers as last frame.
    if (filing_ != lastFiling_ || seenCells_ != lastCells_) {
        sorting_.clear();
        auto take = [&](uint32_t id) {
            Item& it = items_[id];
            if (it.stamp == stamp_) return;
            it.stamp = stamp_;
            sorting_.emplace_back(it.order, id);
        };
        for (uint32_t id : moving_) take(id);
        for (uint32_t id : always_) take(id);
        for (const Cell* c : seenCells_)
            for (uint32_t id : c->ids) take(id);
        lastIds_.clear();
        // In the order they came on: a walk down that order when they are a good share of all, else a sort.
        if (sorting_.size() * 8 > byOrder_.size()) {
            for (uint32_t id : byOrder_)
                if (id != kNone && items_[id].stamp == stamp_) lastIds_.push_back(id);
        } else {
            std::sort(sorting_.begin(), sorting_.end());
            for (const auto& [_, id] : sorting_) lastIds_.push_back(id);
        }
        lastCells_.swap(seenCells_);
        lastFiling_ = filing_;
    }
    ids.assign(lastIds_.begin(), lastIds_.end());
}
