/*
 * Sizes a capsule from its fields and the world scale, then picks the Bullet capsule class that
 * matches its axis. Navigation triangles take a simpler route, a box around the unscaled capsule.
 */
#include "platform/physics/CapsuleCollider.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>

#include "platform/Fields.h"

void CapsuleCollider::reflect(FieldVisitor& v) {
    Collider::reflect(v);
    v.field("radius", radius, Range{0.0, 1e6});
    v.field("height", height, Range{0.0, 1e6});
    v.field("direction", direction, Range{0, 2});
}

void CapsuleCollider::scaledDimensions(const glm::vec3& scale, float& r, float& halfSpine) const {
    int axis = std::clamp(direction, 0, 2);
    glm::vec3 s = glm::abs(scale);
    float across = std::max(s[(axis + 1) % 3], s[(axis + 2) % 3]);
    r = std::max(radius * across, 1e-3f);
    // Bullet wants the distance between cap centres, so both caps come off the height: radius 0.5
    // and height 2 at scale 1 give 0.5 here, and makeShape passes 1.
    halfSpine = std::max(0.5f * height * s[axis] - r, 0.0f);  // shorter than its width: a ball
}

Collider::Shape CapsuleCollider::makeShape(const glm::vec3& scale, bool) const {
    float r, halfSpine;
    scaledDimensions(scale, r, halfSpine);
    switch (std::clamp(direction, 0, 2)) {
        case 0: return {std::make_unique<btCapsuleShapeX>(r, 2.0f * halfSpine)};
        case 2: return {std::make_unique<btCapsuleShapeZ>(r, 2.0f * halfSpine)};
        default: return {std::make_unique<btCapsuleShape>(r, 2.0f * halfSpine)};
    }
}

void CapsuleCollider::appendTriangles(std::vector<glm::vec3>& verts, std::vector<int>& tris) const {
    // No scale is applied here because appendBox puts the corners through the object's matrix. A
    // height below the diameter is raised to it, matching the ball that scaledDimensions yields.
    glm::vec3 half(radius);
    half[std::clamp(direction, 0, 2)] = std::max(0.5f * height, radius);
    appendBox(half, verts, tris);
}
