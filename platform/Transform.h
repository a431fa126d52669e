// Transform: where a game object stands. Local position, rotation and scale relative to the parent, ordered
// children, and world-space getters and setters computed through the parent chain.
//
// Every change goes through a setter, so a transform knows when it moved: its world matrix, position,
// rotation and scale are worked out once after a change of it or of anything above it, and kept until the
// next. Systems that follow moving things (the physics world, the renderer's index of resting meshes) ask to
// be told: a watched transform that moves, or whose parent chain moves, is put once on the scene's list for
// that system until the system takes it off (see Scene::moved).
//
// The world is left-handed like the game's designers think of it: x to the right, y up, z forward. Euler
// angles are in degrees and applied z, then x, then y (roll, pitch, yaw), so a yaw of 90 turns forward (+z)
// towards +x.
#pragma once
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <string>
#include <vector>

#include "platform/Object.h"

class GameObject;

class Transform : public Object {
public:
    explicit Transform(GameObject* owner) : gameObject_(owner) {}
    ~Transform() override;

    GameObject* gameObject() const { return gameObject_; }

    // Local space
    const glm::vec3& localPosition() const { return localPosition_; }
    const glm::quat& localRotation() const { return localRotation_; }
    const glm::vec3& localScale() const { return localScale_; }
    void setLocalPosition(const glm::vec3& p);
    void setLocalRotation(const glm::quat& q);
    void setLocalScale(const glm::vec3& s);

    glm::vec3 localEulerAngles() const;
    void setLocalEulerAngles(const glm::vec3& degrees);

    // World space
    glm::vec3 position() const { return world().position; }
    void setPosition(const glm::vec3& p);
    glm::quat rotation() const { return world().rotation; }
    void setRotation(const glm::quat& q);
    glm::vec3 eulerAngles() const;
    void setEulerAngles(const glm::vec3& degrees);
    glm::vec3 lossyScale() const { return world().scale; }
    const glm::mat4& localToWorld() const { return world().matrix; }
    glm::mat4 worldToLocal() const { return glm::inverse(localToWorld()); }

    glm::vec3 forward() const { return rotation() * glm::vec3(0, 0, 1); }
    glm::vec3 right() const { return rotation() * glm::vec3(1, 0, 0); }
    glm::vec3 up() const { return rotation() * glm::vec3(0, 1, 0); }
    glm::vec3 transformPoint(const glm::vec3& local) const { return glm::vec3(localToWorld() * glm::vec4(local, 1)); }
    glm::vec3 inverseTransformPoint(const glm::vec3& world) const {
        return glm::vec3(worldToLocal() * glm::vec4(world, 1));
    }

    // Turns so that forward points at the target, keeping world up as up.
    void lookAt(const glm::vec3& target, const glm::vec3& worldUp = glm::vec3(0, 1, 0));
    // Moves along the object's own axes (local space) or the world's.
    void translate(const glm::vec3& delta, bool worldSpace = false);
    void rotate(const glm::vec3& eulerDegrees);  // in local axes

    // Hierarchy
    Transform* parent() const { return parent_; }
    // Re-parents; with keepWorld the world position, rotation and scale stay as they were.
    void setParent(Transform* newParent, bool keepWorld = true);
    size_t childCount() const { return children_.size(); }
    Transform* child(size_t i) const { return i < children_.size() ? children_[i] : nullptr; }
    const std::vector<Transform*>& children() const { return children_; }
    Transform* find(const std::string& path) const;  // "Child/Grandchild", "Name#2" = third sibling of that name
    bool isChildOf(const Transform* other) const;
    size_t siblingIndex() const;

    // Raised by every change of this transform's own position, rotation, scale or parent.
    uint32_t changeVersion() const { return version_; }

    // Systems that are told when this transform's world pose changes (see the top of this file).
    enum Watcher : uint8_t { kWatchPhysics = 1, kWatchRender = 2, kWatchUI = 4, kWatcherCount = 3 };
    void watch(Watcher w);
    // The system took this transform off its list; it is put on again at its next move.
    void takenOff(Watcher w);
    // A number the renderer's index keeps on the transform (the first of its renderers on this object), so
    // that a move finds them without a look-up. The index checks it before it trusts it.
    uint32_t renderTag() const { return renderTag_; }
    void setRenderTag(uint32_t tag) { renderTag_ = tag; }

private:
    struct World {
        glm::mat4 matrix{1.0f};
        glm::vec3 position{0.0f};
        glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
        glm::vec3 scale{1.0f};
    };
    const World& world() const {
        if (stale_) refresh();
        return world_;
    }
    void refresh() const;
    void changed();
    void moved();

    GameObject* gameObject_;
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
    glm::vec3 localPosition_{0.0f};
    glm::quat localRotation_{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 localScale_{1.0f};
    uint32_t version_ = 0;
    // A stale transform's world is worked out again when read. Reading it reads the parent's first, so a
    // fresh transform never stands under a stale one: below a stale transform, everything is stale.
    mutable bool stale_ = true;
    uint8_t watchers_ = 0;
    uint8_t listed_ = 0;  // the watchers whose scene list holds this transform now
    uint32_t renderTag_ = ~uint32_t(0);
    mutable World world_;
};

// Unity-free helpers for Euler angles in the game's convention (degrees; applied z, x, y).
glm::quat quatFromEuler(const glm::vec3& degrees);
glm::vec3 eulerFromQuat(const glm::quat& q);
