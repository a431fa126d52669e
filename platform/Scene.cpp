/*
 * Holds a scene's objects and runs the hooks of their components and systems. A new component
 * joins a list of all components, a list for each hook it uses and a list waiting for its first
 * frame; its other per-frame hooks stay silent until that first hook has run. Destruction is
 * requested at any time but carried out in flushDestroyed. Components that go leave null holes in
 * the lists, so loops that are running keep their positions, and compact closes the holes later.
 */
#include "platform/Scene.h"

#include <algorithm>

#include "platform/Engine.h"

Scene::Scene(std::string name) : name_(std::move(name)) {}

Scene::~Scene() {
    // Unloading: every live object is disabled and destroyed, so managers' handles read null afterwards.
    tearingDown_ = true;
    // A copy, because destroyNow takes each root out of roots_ while this loop runs.
    std::vector<GameObject*> roots = roots_;
    for (GameObject* r : roots) destroyNow(r);
    while (!objects_.empty()) destroyNow(objects_.back().get());  // objects never made live
    systems_.clear();
}

// The scene owns the object and the caller gets a plain pointer. Without a parent it is in no root
// list and not live until makeLive is called on it.
GameObject* Scene::createObject(const std::string& name, GameObject* parent) {
    auto o = std::make_unique<GameObject>(this, name);
    GameObject* raw = o.get();
    // Must always equal the object's position in objects_; destroyNow relies on it to find the
    // entry without a search.
    raw->sceneIndex_ = objects_.size();
    objects_.push_back(std::move(o));
    if (parent) {
        raw->transform.setParent(&parent->transform, false);  // makes it live when the parent is
    }
    return raw;
}

// Marks the whole subtree as in the scene before refreshActive is called on its root.
void Scene::makeLive(GameObject* root) {
    std::vector<GameObject*> stack{root};
    while (!stack.empty()) {
        GameObject* o = stack.back();
        stack.pop_back();
        o->inScene_ = true;
        for (Transform* c : o->transform.children()) stack.push_back(c->gameObject());
    }
    if (!root->parentObject()) addRoot(root);
    root->refreshActive();
}

void Scene::addRoot(GameObject* o) {
    // Making the same root live twice must not list it twice.
    if (std::find(roots_.begin(), roots_.end(), o) == roots_.end()) roots_.push_back(o);
}

void Scene::removeRoot(GameObject* o) { roots_.erase(std::remove(roots_.begin(), roots_.end(), o), roots_.end()); }

// Finds an object by path from a root, where "#n" picks among roots of the same name, counted from
// zero. "/Canvas#1/Panel" splits into "Canvas", 1 and "Panel": the second root called Canvas is
// asked for "Panel".
GameObject* Scene::find(const std::string& path) const {
    std::string p = path;
    if (!p.empty() && p[0] == '/') p = p.substr(1);
    size_t slash = p.find('/');
    std::string first = p.substr(0, slash);
    std::string rest = slash == std::string::npos ? "" : p.substr(slash + 1);
    int nth = 0;
    size_t hash = first.rfind('#');
    if (hash != std::string::npos) {
        nth = std::atoi(first.c_str() + hash + 1);
        first = first.substr(0, hash);
    }
    for (GameObject* r : roots_) {
        // The counter goes down only on a name match, because && skips it otherwise. With nth at 1
        // the first match fails and lowers it to 0, and the second one is taken.
        if (r->name == first && nth-- == 0) return rest.empty() ? r : r->find(rest);
    }
    return nullptr;
}

Component* Scene::firstActiveByType(const std::string& typeName) const {
    for (Component* c : all_)
        if (c && c->typeName() == typeName && c->isActiveAndEnabled()) return c;
    return nullptr;
}

void Scene::componentCreated(Component* c) {
    c->creationOrder_ = nextOrder_++;
    ++generation_;
    // runFirstFrameHooks needs a frame later than this one. A component made in frame 10 can start
    // in frame 11, or in frame 12 when it is made while loadingAhead_ is set.
    c->createdFrame_ = Engine::get().time.frameCount + (loadingAhead_ ? 1 : 0);
    join(kAll, c);
    if (c->hooks_ & Component::kFrame) join(kFrameList, c);
    if (c->hooks_ & Component::kPhysicsStep) join(kPhysicsList, c);
    if (c->hooks_ & Component::kAfterFrame) join(kAfterList, c);
    join(kPendingFirst, c);
}

std::vector<Component*>& Scene::list(int k) {
    // The order must agree with the values of the list constants used as `k`, since they index
    // this table.
    std::vector<Component*>* lists[kListCount] = {&all_, &frame_, &physics_, &after_, &pendingFirst_};
    return *lists[k];
}

void Scene::join(int k, Component* c) {
    std::vector<Component*>& l = list(k);
    c->sceneSlots_[k] = uint32_t(l.size());
    l.push_back(c);
}

// Drops the holes left by components that went, keeping the order; every component learns its new slot.
void Scene::compactList(int k) {
    std::vector<Component*>& l = list(k);
    // Packs in place: n never passes the reading position, so no unread entry is overwritten. [A,
    // null, B] becomes [A, B] and B's slot goes from 2 to 1.
    size_t n = 0;
    for (Component* c : l)
        if (c) {
            c->sceneSlots_[k] = uint32_t(n);
            l[n++] = c;
        }
    l.resize(n);
}

void Scene::componentGone(Component* c) {
    for (int k = 0; k < kListCount; ++k) {
        std::vector<Component*>& l = list(k);
        uint32_t slot = c->sceneSlots_[k];
        // The slot means something only in lists the component joined, so the entry is compared
        // before it is cleared. It is nulled rather than erased because a hook loop may be running
        // over the same list.
        if (slot < l.size() && l[slot] == c) l[slot] = nullptr;
    }
    ++generation_;
    dirty_ = true;
}

void Scene::requestDestroy(GameObject* o, double delaySeconds) {
    if (!o || o->destroyRequested_) return;
    if (delaySeconds > 0) {
        // A Ref rather than a plain pointer, as the object may be gone by other means before the
        // time is up.
        timers_.push_back({Ref<GameObject>(o), Engine::get().time.time + delaySeconds});
        return;
    }
    std::vector<GameObject*> stack{o};
    while (!stack.empty()) {
        GameObject* g = stack.back();
        stack.pop_back();
        // The flags are set on the whole subtree at once, so its frame hooks stop within this
        // frame although the objects are freed later. Only the top object is queued, since
        // destroyNow gathers the subtree again.
        g->destroyRequested_ = true;
        for (auto& c : g->components_) c->markDestroyRequested();
        for (Transform* t : g->transform.children()) stack.push_back(t->gameObject());
    }
    pendingDestroy_.push_back(Ref<GameObject>(o));
}

void Scene::requestDestroy(Component* c) {
    if (!c || c->destroyRequested_) return;
    c->markDestroyRequested();
    pendingComponentDestroy_.push_back(c);
}

void Scene::runFirstFrameHooks(uint64_t frame) {
    bool any = false;
    for (size_t i = 0; i < pendingFirst_.size(); ++i) {  // may grow while hooks run
        Component* c = pendingFirst_[i];
        if (!c) continue;
        if (c->createdFrame_ >= frame) continue;       // never in the frame it was created
        if (!c->isActiveAndEnabled()) continue;        // waits until it is shown and enabled
        // Cleared before the hook runs, so the hook cannot be run a second time.
        pendingFirst_[i] = nullptr;
        any = true;
        c->started_ = true;
        c->onFirstFrame();
    }
    if (any || dirty_) compactList(kPendingFirst);
}

void Scene::runPhysicsStep(float dt) {
    for (size_t i = 0; i < physics_.size(); ++i) {
        Component* c = physics_[i];
        // The state is tested right before each call, so a component disabled or destroyed by an
        // earlier hook in the same pass is skipped.
        if (c && c->started_ && c->enabledNow_ && !c->destroyRequested_) c->onPhysicsStep();
    }
    for (size_t i = 0; i < systemOrder_.size(); ++i) systemOrder_[i]->physicsStep(dt);
}

void Scene::runFrameHooks() {
    for (size_t i = 0; i < frame_.size(); ++i) {
        Component* c = frame_[i];
        if (c && c->started_ && c->enabledNow_ && !c->destroyRequested_) c->onFrame();
    }
}

void Scene::runSystemsSceneLoaded() {
    for (size_t i = 0; i < systemOrder_.size(); ++i) systemOrder_[i]->sceneLoaded();
}

// Only the components the scene's file built: what these hooks make gets no hook of its own.
void Scene::runSceneLoadedHooks() {
    loadingAhead_ = true;
    // Taken before any hook runs, so components added by the hooks lie beyond the end of the loop.
    const size_t built = all_.size();
    for (size_t i = 0; i < built; ++i) {
        Component* c = all_[i];
        if (c && c->isActiveAndEnabled()) c->onSceneLoaded();
    }
    loadingAhead_ = false;
}

void Scene::runSystemsAfterSequences() {
    for (size_t i = 0; i < systemOrder_.size(); ++i) systemOrder_[i]->afterSequences();
}

void Scene::runAfterFrameHooks() {
    for (size_t i = 0; i < after_.size(); ++i) {
        Component* c = after_[i];
        if (c && c->started_ && c->enabledNow_ && !c->destroyRequested_) c->onAfterFrame();
    }
    for (size_t i = 0; i < systemOrder_.size(); ++i) systemOrder_[i]->afterFrame();
}

// Works in passes over the subtree: mark all, disable all, call onDestroy on all, then free. Each
// onDestroy therefore runs while every object of the subtree still exists.
void Scene::destroyNow(GameObject* o) {
    std::vector<GameObject*> tree;
    std::vector<GameObject*> stack{o};
    while (!stack.empty()) {
        GameObject* g = stack.back();
        stack.pop_back();
        tree.push_back(g);
        g->destroyRequested_ = true;
        for (Transform* t : g->transform.children()) stack.push_back(t->gameObject());
    }
    for (GameObject* g : tree) {
        for (auto& c : g->components_) {
            c->markDestroyRequested();
            c->sequences_.stopAll();
            if (c->enabledNow_) {
                // Cleared before the call, so onDisable is not repeated for this component.
                c->enabledNow_ = false;
                c->onDisable();
            }
        }
    }
    for (GameObject* g : tree) {
        for (auto& c : g->components_) {
            if (c->created_) c->onDestroy();
            Engine::get().cancelInvokes(c.get());
            componentGone(c.get());
        }
        g->inScene_ = false;
        g->setActiveInHierarchy(false);
    }
    removeRoot(o);
    o->transform.setParent(nullptr, false);
    // Children first, so no transform is left pointing at a freed parent.
    for (auto it = tree.rbegin(); it != tree.rend(); ++it) {
        GameObject* g = *it;
        size_t i = g->sceneIndex_;
        if (i >= objects_.size() || objects_[i].get() != g) continue;
        std::unique_ptr<GameObject> dying = std::move(objects_[i]);
        // The last object fills the gap and learns its new index: with 5 objects, removing index 1
        // moves the one at 4 to 1. The dying object is freed only after objects_ is consistent
        // again.
        if (i + 1 != objects_.size()) {
            objects_[i] = std::move(objects_.back());
            objects_[i]->sceneIndex_ = i;
        }
        objects_.pop_back();
        dying.reset();
    }
}

void Scene::flushDestroyed(double now) {
    // No step forward after a removal, because the last timer has moved into place i and still has
    // to be tested.
    for (size_t i = 0; i < timers_.size();) {
        if (!timers_[i].object) {
            timers_[i] = timers_.back();
            // The small margin absorbs rounding in the summed time, so a timer due at 2.0 still
            // fires at 1.9999999995.
            timers_.pop_back();
        } else if (now >= timers_[i].due - 1e-9) {
            GameObject* o = timers_[i].object.get();
            timers_[i] = timers_.back();
            timers_.pop_back();
            requestDestroy(o, 0);
        } else {
            ++i;
        }
    }
    // onDestroy hooks may destroy more; keep going until nothing is queued.
    while (!pendingComponentDestroy_.empty() || !pendingDestroy_.empty()) {
        std::vector<Component*> comps;
        // Swapped out first, so hooks can queue more while this batch is worked through; the outer
        // loop picks those up. Components go before objects because this queue holds plain
        // pointers.
        comps.swap(pendingComponentDestroy_);
        for (Component* c : comps) {
            GameObject* g = c->gameObject_;
            if (g->destroyRequested_) continue;  // goes with its object below
            c->sequences_.stopAll();
            if (c->enabledNow_) {
                c->enabledNow_ = false;
                c->onDisable();
            }
            if (c->created_) c->onDestroy();
            Engine::get().cancelInvokes(c);
            componentGone(c);
            // Erased last, after the hooks have run and the scene's lists have let go of the
            // pointer.
            auto& list = g->components_;
            list.erase(std::remove_if(list.begin(), list.end(), [c](auto& p) { return p.get() == c; }), list.end());
            g->refreshComponentHooks();
        }
        std::vector<Ref<GameObject>> objs;
        objs.swap(pendingDestroy_);
        for (auto& o : objs)
            if (o) destroyNow(o.get());  // a child of an object destroyed just before is already gone
    }
    // Holes are closed here, once nothing more is queued and before the systems get endOfFrame.
    if (dirty_) compact();
    for (size_t i = 0; i < systemOrder_.size(); ++i) systemOrder_[i]->endOfFrame();
}

void Scene::compact() {
    for (int k = 0; k < kListCount; ++k) compactList(k);
    dirty_ = false;
}
