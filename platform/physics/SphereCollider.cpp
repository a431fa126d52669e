/*
 * Builds a Bullet sphere from the radius and the object's scale, and stands in a box for it where
 * triangles are wanted.
 */
#include "platform/physics/SphereCollider.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>

#include "platform/Fields.h"

void SphereCollider::reflect(FieldVisitor& v) {
    Collider::reflect(v);
    v.field("radius", radius, Range{0.0, 1e6});
}

Collider::Shape SphereCollider::makeShape(const glm::vec3& scale, bool) const {
    glm::vec3 s = glm::abs(scale);
    // Radius 0.5 at scale (1, -3, 2) gives 1.5; the floor keeps a zero radius or scale from making
    // an empty shape.
    return {std::make_unique<btSphereShape>(std::max(radius * std::max({s.x, s.y, s.z}), 1e-3f))};
}

void SphereCollider::appendTriangles(std::vector<glm::vec3>& verts, std::vector<int>& tris) const {
    appendBox(glm::vec3(radius), verts, tris);  // navigation only needs the space it takes
}
