// Collider: the base of the shapes that make an object solid or turn it into a trigger volume.
// BoxCollider, SphereCollider, CapsuleCollider and MeshCollider derive from it.
//
// A collider is in the physics world while it is enabled and its object is shown. It takes its object's world
// position, rotation and scale. Which body it belongs to:
//   - a solid collider on an object with a Rigidbody is part of that body;
//   - every other collider (a trigger on a body's object, any collider on an object without a Rigidbody,
//     including children of a body's object) stands on its own: static until its object first moves, then
//     it follows its transform each physics step like a kinematic body. Colliders below a Rigidbody never
//     touch that body.
// Trigger and collision callbacks go to every component of the collider's own object (see PhysicsWorld.h).
#pragma once
#include <glm/glm.hpp>
#include <memory>
#include <vector>

#include "platform/Component.h"

class PhysicsWorld;
class Rigidbody;
class btCollisionShape;

// What a collider's shape is made from; when it differs from the one the world built the shape from (fields
// edited at run time, another mesh), the world builds the shape again.
struct ShapeKey {
    glm::vec4 fields{0.0f};
    const void* source = nullptr;
    uint64_t version = 0;
    bool operator==(const ShapeKey& o) const { return fields == o.fields && source == o.source && version == o.version; }
};

class Collider : public Component {
public:
    static constexpr bool kJoinsPhysicsWorld = true;
    // Both may change at run time; they take effect at the next physics step.
    bool isTrigger() const { return trigger_; }
    void setTrigger(bool t);
    const glm::vec3& center() const { return center_; }  // offset of the shape in the object's own space
    void setCenter(const glm::vec3& c);

    void reflect(FieldVisitor& v) override;
    // Code that edits a shape's own fields (a box's size...) at run time calls this; so does anything that
    // writes fields by name.
    void fieldsChanged() override;
    void onEnable() override;
    void onDisable() override;
    ~Collider() override;

    // The Rigidbody this collider is part of, or null when it stands on its own.
    Rigidbody* attachedRigidbody() const;
    bool inWorld() const { return world_ != nullptr; }

    // Triangles of the shape in world space, appended (navigation bakes from these).
    virtual void appendTriangles(std::vector<glm::vec3>& verts, std::vector<int>& tris) const = 0;

protected:
    // A Bullet shape and where its origin sits from the collider's centre (object axes, world scale).
    struct Shape {
        std::unique_ptr<btCollisionShape> shape;
        glm::vec3 offset{0.0f};
    };
    // The Bullet shape at a world scale. forDynamicBody: the shape goes on a simulated body (mesh colliders
    // then collide as their convex hull).
    virtual Shape makeShape(const glm::vec3& scale, bool forDynamicBody) const = 0;
    virtual ShapeKey shapeKey() const = 0;

    // Appends the box [-half, half] placed by this collider's centre and object, as outward-facing triangles.
    void appendBox(const glm::vec3& half, std::vector<glm::vec3>& verts, std::vector<int>& tris) const;
    PhysicsWorld* world() const { return world_; }
    bool trigger_ = false;
    glm::vec3 center_{0.0f};

private:
    friend class PhysicsWorld;
    PhysicsWorld* world_ = nullptr;
    int slot_ = -1;  // index of this collider's record in its world
};
