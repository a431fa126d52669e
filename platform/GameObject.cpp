/*
 * Keeps an object's place in the live scene, its activity and its components' hooks in step.
 * SetActive and onParentChanged both end in refreshActive, which settles the activity flags of the
 * whole subtree before activateComponents or deactivateComponents runs any hook. In each
 * component, created_ guards onCreate and enabledNow_ pairs onEnable with onDisable. Neither
 * addComponent nor refreshActive runs hooks before inScene_ is set, and destruction is handed to
 * the scene as a request.
 */
#include "platform/GameObject.h"

#include <algorithm>

#include "platform/Engine.h"
#include "platform/Scene.h"

GameObject::GameObject(Scene* scene, std::string n) : name(std::move(n)), scene_(scene) {}

GameObject::~GameObject() {
    // Components go first, while the transform and the owner are still whole.
    components_.clear();
}

std::string GameObject::path() const {
    std::string p;
    for (const GameObject* o = this; o; o = o->parentObject()) p = "/" + o->name + p;
    return p;
}

Component* GameObject::componentByType(const std::string& typeName) const {
    for (auto& c : components_)
        if (c->typeName_ && *c->typeName_ == typeName) return c.get();
    return nullptr;
}

Component* GameObject::addComponent(std::unique_ptr<Component> c, uint8_t hooks, const std::string* typeName) {
    static const std::string unnamed = "Component";
    Component* raw = c.get();
    raw->gameObject_ = this;
    raw->hooks_ = hooks;
    // Only the pointer is kept, so the string must outlive the component; the static fallback
    // does.
    raw->typeName_ = typeName ? typeName : &unnamed;
    components_.push_back(std::move(c));
    // The count moves only for a new bit: holding 01, adding 01 changes nothing, while adding 10
    // gives 11 and counts once.
    if (uint8_t(componentHooks_ | hooks) != componentHooks_) {
        componentHooks_ |= hooks;
        ++hooksChanges_;
    }
    // On a hidden or not yet live object the component just waits; activateComponents creates it
    // at the first showing.
    if (inScene_ && activeInHierarchy_) {
        scene_->componentCreated(raw);
        raw->created_ = true;
        raw->refreshActiveAndEnabled();
        raw->onCreate();
        // Read after onCreate, which may have disabled the component, hidden the object or asked
        // for destruction.
        if (raw->enabled_ && activeInHierarchy_ && !raw->destroyRequested_) {
            raw->enabledNow_ = true;
            raw->onEnable();
        }
    }
    return raw;
}

void GameObject::refreshComponentHooks() {
    uint8_t h = 0;
    // Rebuilt from zero, since a removed component's bit may still be held by another one.
    for (auto& c : components_) h |= c->hooks_;
    if (h != componentHooks_) ++hooksChanges_;
    componentHooks_ = h;
}

void GameObject::removeComponent(Component* c) {
    if (c && c->gameObject_ == this) scene_->requestDestroy(c);
}

void GameObject::SetActive(bool active) {
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    refreshActive();
}

void GameObject::onParentChanged() {
    GameObject* p = parentObject();
    // makeLive takes over here, so the root list and refreshActive are left alone.
    if (p && p->inScene_ && !inScene_) {
        scene_->makeLive(this);
        return;
    }
    if (!p && inScene_) scene_->addRoot(this);
    else if (p) scene_->removeRoot(this);
    refreshActive();
}

void GameObject::refreshActive() {
    if (!inScene_) return;
    // First every object below takes its new activity, then the hooks run in tree order: a component's
    // onCreate / onEnable already sees its children shown or hidden as they will be.
    std::vector<GameObject*> changed;
    std::vector<GameObject*> stack{this};
    while (!stack.empty()) {
        GameObject* o = stack.back();
        stack.pop_back();
        if (!o->inScene_) continue;
        GameObject* p = o->parentObject();
        // The parent was popped earlier, so its flag is already the new one.
        bool now = o->activeSelf_ && (!p || p->activeInHierarchy_) && !scene_->tearingDown();
        if (now != o->activeInHierarchy_) {
            o->setActiveInHierarchy(now);
            changed.push_back(o);
        }
        const auto& kids = o->transform.children();
        // Pushed in reverse so the first child is popped first: children A, B give A, all below A,
        // then B.
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back((*it)->gameObject());
    }
    // Refs, because a hook may cause a later object to go; it then reads as null and is skipped.
    std::vector<Ref<GameObject>> refs(changed.begin(), changed.end());
    for (Ref<GameObject>& r : refs) {
        GameObject* o = r.get();
        if (!o) continue;
        // A hook earlier in this walk may have changed this object's activity again; follow what it is now.
        if (o->activeInHierarchy_) o->activateComponents();
        else o->deactivateComponents();
    }
}

void GameObject::setActiveInHierarchy(bool on) {
    activeInHierarchy_ = on;
    for (auto& c : components_) c->refreshActiveAndEnabled();
}

void GameObject::activateComponents() {
    // Index loop: onCreate may add components to this same object.
    for (size_t i = 0; i < components_.size(); ++i) {
        // This pointer survives growth of components_, as only the unique_ptrs move.
        Component* c = components_[i].get();
        if (c->destroyRequested_) continue;
        if (!c->created_) {
            scene_->componentCreated(c);
            c->created_ = true;
            c->refreshActiveAndEnabled();
            c->onCreate();
            // Later components keep created_ false and get their onCreate at the next showing.
            if (!activeInHierarchy_) return;  // onCreate hid the object
        }
        if (c->enabled_ && !c->enabledNow_ && activeInHierarchy_) {
            c->enabledNow_ = true;
            c->onEnable();
        }
    }
}

void GameObject::deactivateComponents() {
    for (size_t i = 0; i < components_.size(); ++i) {
        Component* c = components_[i].get();
        if (c->enabledNow_) {
            // Cleared before onDisable, so a nested hide cannot call it twice.
            c->enabledNow_ = false;
            c->sequences_.stopAll();
            c->onDisable();
        } else {
            c->sequences_.stopAll();
        }
    }
}

void Destroy(GameObject* o, float delaySeconds) {
    if (o && o->scene()) o->scene()->requestDestroy(o, delaySeconds);
}

void Destroy(Component* c) {
    if (c && c->gameObject()) c->gameObject()->scene()->requestDestroy(c);
}
