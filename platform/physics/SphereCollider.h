// SphereCollider: a ball around the collider's centre; its radius is scaled by the largest axis of the
// object's world scale, so it stays round.
#pragma once
#include "platform/physics/Collider.h"

class SphereCollider : public Collider {
public:
    float radius = 0.5f;

    void reflect(FieldVisitor& v) override;
    void appendTriangles(std::vector<glm::vec3>& verts, std::vector<int>& tris) const override;

protected:
    Shape makeShape(const glm::vec3& scale, bool forDynamicBody) const override;
    ShapeKey shapeKey() const override { return {glm::vec4{radius, 0.0f, 0.0f, 0.0f}}; }
};
