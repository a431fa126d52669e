// BoxCollider: a box of `size` around the collider's centre, scaled by the object's world scale.
#pragma once
#include "platform/physics/Collider.h"

class BoxCollider : public Collider {
public:
    glm::vec3 size{1.0f};

    void reflect(FieldVisitor& v) override;
    void appendTriangles(std::vector<glm::vec3>& verts, std::vector<int>& tris) const override;

protected:
    Shape makeShape(const glm::vec3& scale, bool forDynamicBody) const override;
    ShapeKey shapeKey() const override { return {glm::vec4{size, 0.0f}}; }
};
