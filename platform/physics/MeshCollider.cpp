/*
 * Chooses how a shared mesh collides and keeps that choice in step with the mesh. makeShape tries
 * the plate for a ground with an opening first, then a convex hull, then a triangle tree. Changes
 * arrive through setMesh, which compares versions and notifies the world; a triangle tree whose
 * vertices merely moved can be updated in place by refitShape. The topology version decides
 * between the two: it feeds shapeKey, and refitShape refuses when it differs.
 */
#include "platform/physics/MeshCollider.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>

#include "platform/Fields.h"
#include "platform/GameObject.h"
#include "platform/physics/PhysicsWorld.h"

namespace {
// Thickness of the plate a ground with an opening collides as; its top is the ground's surface. Thick
// enough that nothing landing on it tunnels through in one step.
constexpr float kPlateThickness = 0.5f;

// The triangles a bounding-tree shape reads, owned next to it (Bullet's shape only points at them).
struct MeshTriangles {
    // verts and idx must stay declared before array: members are initialised in declaration order,
    // and array stores raw pointers into both. Resizing either vector later, or copying the
    // struct, would leave those pointers aimed at the wrong memory.
    std::vector<float> verts;
    std::vector<int> idx;
    uint64_t topology;
    btTriangleIndexVertexArray array;
    MeshTriangles(const Mesh& m, const glm::vec3& offset, const glm::vec3& scale)
        : verts(scaled(m, offset, scale)),
          idx(m.indices().begin(), m.indices().end()),
          topology(m.topologyVersion()),
          array(int(idx.size() / 3), idx.data(), 3 * int(sizeof(int)), int(verts.size() / 3), verts.data(),
                3 * int(sizeof(float))) {}
    static std::vector<float> scaled(const Mesh& m, const glm::vec3& offset, const glm::vec3& scale) {
        std::vector<float> out;
        out.reserve(m.vertices().size() * 3);
        for (const glm::vec3& v : m.vertices()) {
            glm::vec3 p = (v + offset) * scale;
            out.insert(out.end(), {p.x, p.y, p.z});
        }
        return out;
    }
};
// A base class rather than a member, so that the triangles exist before the btBvhTriangleMeshShape
// constructor reads them to build its tree, and outlive it on destruction.
struct TrianglesHolder {
    MeshTriangles tris;
};
class OwnedTriangleShape : private TrianglesHolder, public btBvhTriangleMeshShape {
public:
    OwnedTriangleShape(const Mesh& m, const glm::vec3& offset, const glm::vec3& scale)
        : TrianglesHolder{MeshTriangles(m, offset, scale)}, btBvhTriangleMeshShape(&tris.array, true, true) {}
    MeshTriangles& triangles() { return tris; }
};
}  // namespace

void MeshCollider::reflect(FieldVisitor& v) {
    Collider::reflect(v);
    v.field("convex", convex);
}

void MeshCollider::onEnable() {
    // A mesh set earlier wins over a provider's. The search ends at the first provider, even if
    // that one returns null.
    if (!mesh_)
        for (auto& c : gameObject()->components())
            if (auto* p = dynamic_cast<MeshProvider*>(c.get())) {
                mesh_ = p->sharedMesh();
                break;
            }
    // Mesh and version are settled before the base class registers the collider, so the world
    // meets it complete.
    appliedVersion_ = mesh_ ? mesh_->version() : 0;
    Collider::onEnable();
}

void MeshCollider::setMesh(std::shared_ptr<Mesh> mesh) {
    bool same = mesh == mesh_;
    mesh_ = std::move(mesh);
    uint64_t version = mesh_ ? mesh_->version() : 0;
    // Handing over the same pointer is the normal way to report moved vertices. Only an unchanged
    // version makes the call a no-op.
    if (same && version == appliedVersion_) return;
    appliedVersion_ = version;
    if (world()) world()->meshChanged(*this);
}

ShapeKey MeshCollider::shapeKey() const {
    // Uses the topology version, not version(), so moving vertices leaves the key equal and does
    // not call for a new shape.
    return {glm::vec4(convex ? 1.0f : 0.0f, 0.0f, 0.0f, 0.0f), mesh_.get(), mesh_ ? mesh_->topologyVersion() : 0};
}

Collider::Shape MeshCollider::makeShape(const glm::vec3& scale, bool forDynamicBody) const {
    if (!mesh_ || mesh_->triangleCount() == 0) return {};
    if (collidesAsOpening(forDynamicBody)) {
        glm::vec2 lo, hi;
        float height;
        mesh_->openingPlatform(lo, hi, height);
        glm::vec3 s = glm::abs(scale);
        // The plate's thickness ignores the scale. The default ground, -20 to 20 at height 0 and
        // scale 1, gives halves of 20, 0.25, 20 and a middle at y = -0.25, which puts the top at
        // 0.
        btVector3 half(0.5f * (hi.x - lo.x) * s.x, 0.5f * kPlateThickness, 0.5f * (hi.y - lo.y) * s.z);
        glm::vec3 mid(0.5f * (lo.x + hi.x) * scale.x, height * scale.y - 0.5f * kPlateThickness, 0.5f * (lo.y + hi.y) * scale.z);
        return {std::make_unique<btBoxShape>(half), mid};
    }
    if (convex || forDynamicBody) {
        auto hull = std::make_unique<btConvexHullShape>();
        // Passing false puts off the bounds update, which is then done once after the last point
        // instead of for every vertex.
        for (const glm::vec3& v : mesh_->vertices()) hull->addPoint(btVector3(v.x * scale.x, v.y * scale.y, v.z * scale.z), false);
        hull->recalcLocalAabb();
        return {std::move(hull)};
    }
    return {std::make_unique<OwnedTriangleShape>(*mesh_, glm::vec3(0.0f), scale)};
}

bool MeshCollider::refitShape(btCollisionShape& shape, const glm::vec3& scale) const {
    auto* s = dynamic_cast<OwnedTriangleShape*>(&shape);
    if (!s || !mesh_) return false;
    MeshTriangles& t = s->triangles();
    // The new positions overwrite the buffer Bullet already points at, so the vertex count has to
    // match exactly.
    if (t.topology != mesh_->topologyVersion() || t.verts.size() != mesh_->vertices().size() * 3) return false;
    glm::vec3 lo(1e30f), hi(-1e30f);
    float* out = t.verts.data();
    for (const glm::vec3& v : mesh_->vertices()) {
        glm::vec3 p = v * scale;
        *out++ = p.x;
        *out++ = p.y;
        *out++ = p.z;
        // These bounds go to refitTree, padded by 0.1 on each side; the tree's compressed nodes
        // are stored relative to them, so they must enclose the moved vertices.
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    // The whole tree, never a partial refit: that leaves stale nodes behind, and bodies fall through.
    s->refitTree(btVector3(lo.x, lo.y, lo.z) - btVector3(0.1f, 0.1f, 0.1f), btVector3(hi.x, hi.y, hi.z) + btVector3(0.1f, 0.1f, 0.1f));
    return true;
}

bool MeshCollider::openingInWorld(glm::vec3& centre, float& radius, float& surfaceY) const {
    glm::vec3 local;
    float r;
    if (!mesh_ || !mesh_->openingCircle(local, r)) return false;
    const Transform& t = transform();
    glm::vec3 s = glm::abs(t.lossyScale());
    centre = t.transformPoint(local + center_);
    // Uneven scale would make the circle an ellipse, so the larger horizontal factor is used:
    // radius 1 at scale (2, 1, 3) gives 3.
    radius = r * std::max(s.x, s.z);
    surfaceY = centre.y;
    return true;
}

void MeshCollider::appendTriangles(std::vector<glm::vec3>& verts, std::vector<int>& tris) const {
    if (!mesh_) return;
    const glm::mat4 m = transform().localToWorld();
    // Mesh indices start at 0, so they are shifted past the vertices already in the list. A ground
    // with an opening gives its real triangles here, hole included, not the plate.
    int base = int(verts.size());
    for (const glm::vec3& v : mesh_->vertices()) verts.push_back(glm::vec3(m * glm::vec4(v + center_, 1.0f)));
    for (uint32_t i : mesh_->indices()) tris.push_back(base + int(i));
}
