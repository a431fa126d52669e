// GameObject: a named, tagged node of the scene with a transform and an ordered list of components.
// Objects are owned by their Scene; everything else holds them by Ref.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "platform/Component.h"
#include "platform/Object.h"
#include "platform/Transform.h"

class Scene;

// dynamic_cast<T*> of a component, worked out once for each type of component: in one type of component the
// T part always sits at the same place (or nowhere), so later casts of that type are a table look-up, not a
// walk over the class tree comparing type names.
template <class T>
T* componentAs(Component* c) {
    static constexpr std::ptrdiff_t kNone = PTRDIFF_MIN;
    static std::unordered_map<const std::type_info*, std::ptrdiff_t> offsets;
    if (!c) return nullptr;
    const std::type_info* type = &typeid(*c);
    auto it = offsets.find(type);
    if (it == offsets.end()) {
        T* t = dynamic_cast<T*>(c);
        it = offsets.emplace(type, t ? reinterpret_cast<char*>(t) - reinterpret_cast<char*>(c) : kNone).first;
    }
    return it->second == kNone ? nullptr : reinterpret_cast<T*>(reinterpret_cast<char*>(c) + it->second);
}

class GameObject : public Object {
public:
    GameObject(Scene* scene, std::string name);
    ~GameObject() override;

    std::string name;
    std::string tag = "Untagged";
    Transform transform{this};

    Scene* scene() const { return scene_; }

    // Showing and hiding. Hiding stops the sequences of every component below; the first showing creates
    // the components of an object that was loaded hidden.
    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void SetActive(bool active);

    bool destroyRequested() const { return destroyRequested_; }

    // Components
    template <class T>
    T* GetComponent() const {
        for (auto& c : components_)
            if (auto* t = componentAs<T>(c.get())) return t;
        return nullptr;
    }
    template <class T>
    T* GetComponentInChildren(bool includeHidden = false) const {
        if (includeHidden || activeInHierarchy_)
            if (T* t = GetComponent<T>()) return t;
        for (Transform* c : transform.children())
            if (T* t = c->gameObject()->GetComponentInChildren<T>(includeHidden)) return t;
        return nullptr;
    }
    template <class T>
    void GetComponentsInChildren(std::vector<T*>& out, bool includeHidden = false) const {
        if (!includeHidden && !activeInHierarchy_) return;
        for (auto& c : components_)
            if (auto* t = componentAs<T>(c.get())) out.push_back(t);
        for (Transform* c : transform.children()) c->gameObject()->GetComponentsInChildren<T>(out, includeHidden);
    }
    template <class T>
    T* GetComponentInParent() const {
        for (const GameObject* o = this; o; o = o->transform.parent() ? o->transform.parent()->gameObject() : nullptr)
            if (T* t = o->GetComponent<T>()) return t;
        return nullptr;
    }
    template <class T>
    T* AddComponent() {
        return static_cast<T*>(addComponent(std::make_unique<T>(), componentHooks<T>(), nullptr));
    }
    Component* addComponent(std::unique_ptr<Component> c, uint8_t hooks, const std::string* typeName);
    // Destroys one component at the end of the frame (a collectable losing its body on landing).
    void removeComponent(Component* c);
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
    // The hooks any of its components overrides (see Component::hooks): the physics step passes by an object
    // none of whose components hears a contact. The count goes up whenever any object's set changes, so that
    // what was read of them can be kept until it does.
    uint8_t hooksOfComponents() const { return componentHooks_; }
    static uint64_t hooksOfComponentsChanges() { return hooksChanges_; }
    Component* componentByType(const std::string& typeName) const;

    GameObject* parentObject() const {
        return transform.parent() ? transform.parent()->gameObject() : nullptr;
    }
    GameObject* child(size_t i) const {
        Transform* t = transform.child(i);
        return t ? t->gameObject() : nullptr;
    }
    GameObject* find(const std::string& path) const {
        Transform* t = transform.find(path);
        return t ? t->gameObject() : nullptr;
    }
    std::string path() const;  // "/Root/Child" for messages and queries

    // Called by Transform when the object moves under another parent: activity may change.
    void onParentChanged();

private:
    friend class Scene;
    void refreshActive();
    void setActiveInHierarchy(bool on);
    void activateComponents();
    void deactivateComponents();

    Scene* scene_;
    std::vector<std::unique_ptr<Component>> components_;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = false;  // becomes true when the scene activates the object
    bool inScene_ = false;            // activation starts once the object is part of the live scene
    bool destroyRequested_ = false;
    size_t sceneIndex_ = 0;
    uint8_t componentHooks_ = 0;
    static inline uint64_t hooksChanges_ = 0;
    void refreshComponentHooks();
};

// Destroy now-or-later helpers. Destruction is always deferred to the end of the frame; a delay is a timer.
void Destroy(GameObject* o, float delaySeconds = 0.0f);
void Destroy(Component* c);
