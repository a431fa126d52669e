/*
 * Turns `size` and the world scale into a Bullet box, and hands out the same box as world-space
 * triangles through appendBox.
 */
#include "platform/physics/BoxCollider.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>

#include "platform/Fields.h"

namespace {
constexpr float kDefaultMargin = 0.04f;  // Bullet's; smaller boxes get a margin in proportion
}

void BoxCollider::reflect(FieldVisitor& v) {
    Collider::reflect(v);
    v.field("size", size, Range{1e-4, 1e5});  // metres, each side above zero
}

Collider::Shape BoxCollider::makeShape(const glm::vec3& scale, bool) const {
    // Bullet takes half extents. The absolute value copes with mirrored scales, and the 1 mm floor
    // keeps a flattened box from losing its thickness.
    glm::vec3 half = glm::max(glm::abs(size * scale) * 0.5f, glm::vec3(1e-3f));
    auto box = std::make_unique<btBoxShape>(btVector3(half.x, half.y, half.z));
    // A box 0.1 m thick has a half of 0.05, so its margin is 0.01; from a half of 0.2 upwards the
    // default applies.
    box->setMargin(std::min(kDefaultMargin, 0.2f * std::min({half.x, half.y, half.z})));
    return {std::move(box)};
}

void BoxCollider::appendTriangles(std::vector<glm::vec3>& verts, std::vector<int>& tris) const {
    appendBox(size * 0.5f, verts, tris);
}
