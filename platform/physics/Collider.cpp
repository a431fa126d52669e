/*
 * Keeps a collider registered with its scene's PhysicsWorld and tells that world when fields
 * change. Enabling looks the world up through the scene; the later calls go through world_, which
 * nothing in this class assigns: PhysicsWorld, a friend, manages it. While it is null, edits just
 * change the fields.
 */
#include "platform/physics/Collider.h"

#include "platform/Fields.h"
#include "platform/GameObject.h"
#include "platform/Scene.h"
#include "platform/physics/PhysicsWorld.h"

void Collider::reflect(FieldVisitor& v) {
    v.field("isTrigger", trigger_);
    v.field("center", center_);
}

void Collider::fieldsChanged() {
    if (world_) world_->colliderChanged(*this);
}

void Collider::setTrigger(bool t) {
    // Setting the value it already has returns early, so the world is not notified for nothing.
    if (t == trigger_) return;
    trigger_ = t;
    fieldsChanged();
}

void Collider::setCenter(const glm::vec3& c) {
    if (c == center_) return;
    center_ = c;
    fieldsChanged();
}

void Collider::onEnable() { gameObject()->scene()->system<PhysicsWorld>().addCollider(*this); }

void Collider::onDisable() {
    if (world_) world_->removeCollider(*this);
}

// Covers a collider destroyed while still registered; the world was given a reference to it, not
// ownership.
Collider::~Collider() {
    if (world_) world_->removeCollider(*this);
}

Rigidbody* Collider::attachedRigidbody() const { return world_ ? world_->bodyOf(*this) : nullptr; }

void Collider::appendBox(const glm::vec3& half, std::vector<glm::vec3>& verts, std::vector<int>& tris) const {
    const glm::mat4 m = transform().localToWorld();
    // Each face as a quad around its outward normal, wound so that cross(b - a, c - a) points outwards.
    for (int axis = 0; axis < 3; ++axis)
        for (int sign = -1; sign <= 1; sign += 2) {
            // Taking u and w in cyclic order makes cross(u, w) point along +axis, so for a box
            // with real extents the flip below happens on the negative faces.
            int u = (axis + 1) % 3, w = (axis + 2) % 3;
            glm::vec3 q[4];
            const float su[4] = {-1, 1, 1, -1}, sw[4] = {-1, -1, 1, 1};
            for (int k = 0; k < 4; ++k) {
                glm::vec3 p(0.0f);
                p[axis] = float(sign) * half[axis];
                p[u] = su[k] * half[u];
                p[w] = sw[k] * half[w];
                q[k] = p;
            }
            glm::vec3 n(0.0f);
            n[axis] = float(sign);
            bool flip = glm::dot(glm::cross(q[1] - q[0], q[2] - q[0]), n) < 0.0f;
            // Read before the corners are pushed, so the indices stay right when verts already
            // holds other colliders' geometry.
            int base = int(verts.size());
            // The centre is added before the matrix, so it is rotated and scaled with the object.
            for (const glm::vec3& p : q) verts.push_back(glm::vec3(m * glm::vec4(center_ + p, 1.0f)));
            if (flip) tris.insert(tris.end(), {base, base + 2, base + 1, base, base + 3, base + 2});
            else tris.insert(tris.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
        }
}
