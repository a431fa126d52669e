// Component: the base of every game component. Life-cycle hooks, sequences, delayed calls by name, and the
// field description that data loading, validation and the scenario runner all read.
//
// Life cycle (the engine calls these; see Engine::runFrame for the frame order):
//   onCreate      once, on the first activation of the object (a hidden object's components wait)
//   onEnable      each time the component becomes active and enabled
//   onSceneLoaded once, at the end of the load that built it with its scene's file, after the scene's systems
//                 took the scene in, if it is active and enabled then: the building a scene needs before its
//                 first frame, done under the load instead of in that frame. What it makes counts as made in
//                 the scene's first frame (its own first-frame hooks come in the second).
//   onFirstFrame  once, before its first onFrame, never in the frame it was created
//   onPhysicsStep each fixed 0.02 s physics step, before the physics world steps
//   onFrame       every frame
//   onAfterFrame  every frame after all onFrame calls and sequence resumes
//   onDisable     when hidden or disabled (its sequences end)
//   onDestroy     once, when destroyed (deferred to the end of the frame)
//   onTriggerEnter/Stay/Exit, onCollisionEnter  after each physics step, with the other collider
#pragma once
#include <functional>
#include <string>

#include "platform/Object.h"
#include "platform/Sequence.h"

class GameObject;
class Transform;
class Collider;
class FieldVisitor;

class Component : public Object {
public:
    Component() = default;
    ~Component() override;

    GameObject* gameObject() const { return gameObject_; }
    Transform& transform() const;
    const std::string& typeName() const { return *typeName_; }

    bool enabled() const { return enabled_; }
    void setEnabled(bool on);
    // Enabled, created, not waiting for destruction, and its object shown: kept up to date as each of these
    // changes, so asking costs nothing.
    bool isActiveAndEnabled() const { return activeAndEnabled_; }
    bool started() const { return started_; }
    bool created() const { return created_; }
    bool destroyRequested() const { return destroyRequested_; }

    // Field and method description: one function per component type, used for loading, validation,
    // queries by name and calls by name. Call the base first in subclasses that extend another component.
    virtual void reflect(FieldVisitor& v) {}
    // Called after fields were written by name at run time (a scenario's set), for components whose
    // systems take their fields in on change rather than looking every frame.
    virtual void fieldsChanged() {}

    // Sequences owned by this component; they end when it is hidden, disabled or destroyed.
    void StartSequence(Sequence&& s);
    void StopAllSequences();
    size_t runningSequences() const { return sequences_.size(); }

    // Calls a method registered in reflect() by its name after `seconds` of scaled time.
    void Invoke(const std::string& method, float seconds);
    void CancelInvoke();
    // Calls a registered method now; false when this component has no method of that name.
    bool callMethod(const std::string& method);

    // Hooks
    virtual void onCreate() {}
    virtual void onEnable() {}
    virtual void onSceneLoaded() {}
    virtual void onFirstFrame() {}
    virtual void onPhysicsStep() {}
    virtual void onFrame() {}
    virtual void onAfterFrame() {}
    virtual void onDisable() {}
    virtual void onDestroy() {}
    virtual void onTriggerEnter(Collider& other) {}
    virtual void onTriggerStay(Collider& other) {}
    virtual void onTriggerExit(Collider& other) {}
    virtual void onCollisionEnter(Collider& other) {}

    // Which of onFrame / onPhysicsStep / onAfterFrame and the contact hooks a type overrides; set when the
    // component is added so the frame loop and the physics step only call components that do something then.
    // kPhysicsPart is no hook: the type is a collider or a rigid body (it says kJoinsPhysicsWorld), which the
    // physics world follows when its object moves.
    enum Hook : uint8_t {
        kFrame = 1, kPhysicsStep = 2, kAfterFrame = 4,
        kTriggerEnter = 8, kTriggerStay = 16, kTriggerExit = 32, kCollisionEnter = 64, kPhysicsPart = 128,
    };
    uint8_t hooks() const { return hooks_; }
    // Its place in the scene's order of creation (Scene::components() runs in this order).
    uint32_t creationOrder() const { return creationOrder_; }

private:
    friend class GameObject;
    friend class Scene;
    GameObject* gameObject_ = nullptr;
    const std::string* typeName_ = nullptr;
    uint64_t createdFrame_ = 0;
    uint32_t creationOrder_ = 0;
    uint8_t hooks_ = 0;
    uint32_t sceneSlots_[5] = {};  // where it stands in each of the scene's lists, so leaving is O(1)
    bool enabled_ = true;
    bool created_ = false;
    bool started_ = false;
    bool enabledNow_ = false;  // onEnable delivered and onDisable not yet
    bool destroyRequested_ = false;
    bool activeAndEnabled_ = false;
    void refreshActiveAndEnabled();
    void markDestroyRequested() {
        destroyRequested_ = true;
        activeAndEnabled_ = false;
    }
    SequenceSet sequences_;
};

// Detects, at compile time, which per-frame hooks a component type overrides.
template <class T>
constexpr uint8_t componentHooks() {
    uint8_t h = 0;
    if constexpr (!std::is_same_v<decltype(&T::onFrame), decltype(&Component::onFrame)>) h |= Component::kFrame;
    if constexpr (!std::is_same_v<decltype(&T::onPhysicsStep), decltype(&Component::onPhysicsStep)>)
        h |= Component::kPhysicsStep;
    if constexpr (!std::is_same_v<decltype(&T::onAfterFrame), decltype(&Component::onAfterFrame)>)
        h |= Component::kAfterFrame;
    if constexpr (!std::is_same_v<decltype(&T::onTriggerEnter), decltype(&Component::onTriggerEnter)>)
        h |= Component::kTriggerEnter;
    if constexpr (!std::is_same_v<decltype(&T::onTriggerStay), decltype(&Component::onTriggerStay)>)
        h |= Component::kTriggerStay;
    if constexpr (!std::is_same_v<decltype(&T::onTriggerExit), decltype(&Component::onTriggerExit)>)
        h |= Component::kTriggerExit;
    if constexpr (!std::is_same_v<decltype(&T::onCollisionEnter), decltype(&Component::onCollisionEnter)>)
        h |= Component::kCollisionEnter;
    if constexpr (requires { T::kJoinsPhysicsWorld; }) h |= Component::kPhysicsPart;
    return h;
}
