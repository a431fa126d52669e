// CapsuleCollider: a capsule along one of the object's axes (the character's body). The height is scaled by
// the world scale along that axis, the radius by the larger of the two others.
#pragma once
#include "platform/physics/Collider.h"

class CapsuleCollider : public Collider {
public:
    float radius = 0.5f;
    float height = 2.0f;  // end to end, caps included
    int direction = 1;    // the capsule's axis: 0 = x, 1 = y, 2 = z

    void reflect(FieldVisitor& v) override;
    void appendTriangles(std::vector<glm::vec3>& verts, std::vector<int>& tris) const override;

    // Radius and half the distance between the cap centres at a world scale.
    void scaledDimensions(const glm::vec3& scale, float& radius, float& halfSpine) const;

protected:
    Shape makeShape(const glm::vec3& scale, bool forDynamicBody) const override;
    ShapeKey shapeKey() const override { return {glm::vec4{radius, height, float(direction), 0.0f}}; }
};
