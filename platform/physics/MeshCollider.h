// MeshCollider: collides with a shared Mesh. Handing the mesh over again with setMesh after changing its
// vertices updates the collisions at once (the hole manager does so every frame for the upper ground).
//
// How it collides depends on the mesh:
//   - a ground with an opening (Mesh::groundWithOpening) collides as a flat plate under the ground's surface
//     with the opening cut out of its contacts: a contact inside the opening's circle is dropped before the
//     solver sees it. Anything that fits through the opening falls; anything wider than the opening rests on
//     the plate as it would on the rim. Moving the opening costs next to nothing, and sleeping bodies around
//     the opening are woken whenever it moves;
//   - any other mesh on a static or kinematic object collides as its triangles (bounding tree refitted when
//     only the vertices moved, rebuilt when the triangles changed);
//   - on a simulated body, or with `convex` set, it collides as the convex hull of its vertices.
// With no mesh handed over, it takes the mesh of a MeshProvider component on the same object when enabled.
#pragma once
#include <memory>

#include "platform/physics/Collider.h"
#include "platform/physics/Mesh.h"

class MeshCollider : public Collider {
public:
    bool convex = false;

    void reflect(FieldVisitor& v) override;
    void onEnable() override;
    void appendTriangles(std::vector<glm::vec3>& verts, std::vector<int>& tris) const override;

    void setMesh(std::shared_ptr<Mesh> mesh);
    const std::shared_ptr<Mesh>& sharedMesh() const { return mesh_; }

    // The opening's circle in world space and the ground's surface height, for a ground with an opening.
    bool openingInWorld(glm::vec3& centre, float& radius, float& surfaceY) const;

protected:
    Shape makeShape(const glm::vec3& scale, bool forDynamicBody) const override;
    ShapeKey shapeKey() const override;

private:
    friend class PhysicsWorld;
    // Brings a triangle shape made by makeShape up to the mesh's current vertices without rebuilding it;
    // false when it cannot (the triangles changed, or the shape is not a triangle shape).
    bool refitShape(btCollisionShape& shape, const glm::vec3& scale) const;
    bool collidesAsOpening(bool forDynamicBody) const { return mesh_ && mesh_->hasOpening() && !convex && !forDynamicBody; }

    std::shared_ptr<Mesh> mesh_;
    uint64_t appliedVersion_ = 0;
};
