/*
 * Draws helper shapes over the game's picture through an ImGui draw list, and answers geometric
 * questions about screen points. All of it rests on the main camera's view-projection matrix: the
 * drawing side projects world points to pixels with it, and the picking side inverts it to turn a
 * screen point into a ray. Without a main camera nothing is drawn, and picking reports no result.
 * Picking tests world boxes first and the mesh's triangles after, while framing and selection
 * outlines share the boxes of the shown meshes.
 */
#include "app/inspector/DebugDraw.h"

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <imgui.h>
#include <limits>
#include <vector>

#include "app/inspector/Gizmo.h"
#include "platform/Scene.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/MeshCollider.h"
#include "platform/physics/NavMeshAgent.h"
#include "platform/physics/NavigationSystem.h"
#include "platform/physics/SphereCollider.h"
#include "platform/render/Camera.h"
#include "platform/render/FramePrep.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/VirtualCamera.h"

namespace {
const ImU32 kCollider = IM_COL32(80, 230, 120, 220);
const ImU32 kTrigger = IM_COL32(255, 160, 40, 220);
// The low alpha lets the scene show through the filled triangles.
const ImU32 kNavFill = IM_COL32(60, 140, 255, 50);
const ImU32 kNavEdge = IM_COL32(60, 140, 255, 140);
const ImU32 kPath = IM_COL32(255, 240, 60, 255);
const ImU32 kFrustum = IM_COL32(240, 90, 240, 230);
// 24 chords make steps of 15 degrees.
constexpr int kCircleSegments = 24;
constexpr float kFrustumLength = 6.0f;  // how far a virtual camera's frustum is drawn, in metres

// Carries one drawing pass's matrix, screen size and target list. viewProj must be filled in
// before the first shape, and the list is borrowed from the caller.
struct Projector {
    glm::mat4 viewProj{1.0f};
    glm::vec2 screen{0.0f};
    ImDrawList* list = nullptr;
    // False behind the camera (or too near it to draw a line to).
    bool project(const glm::vec3& p, ImVec2& out) const {
        glm::vec4 c = viewProj * glm::vec4(p, 1.0f);
        // w must be clearly positive before the divide: a point behind the camera would otherwise
        // land mirrored on the screen.
        if (c.w < 0.05f) return false;
        // Clip space has y upwards and the screen has y downwards, hence the minus. On a 1280 by
        // 720 screen, (0.5, 0.5) after the divide lands at pixel (960, 180).
        out = ImVec2((c.x / c.w * 0.5f + 0.5f) * screen.x, (0.5f - c.y / c.w * 0.5f) * screen.y);
        return true;
    }
    void line(const glm::vec3& a, const glm::vec3& b, ImU32 colour, float width = 1.5f) const {
        ImVec2 pa, pb;
        // A line is not clipped at the camera: with one end behind it, the whole line is left out.
        if (project(a, pa) && project(b, pb)) list->AddLine(pa, pb, colour, width);
    }
    // u and v should be perpendicular and of length 1; otherwise the ring comes out as an ellipse.
    void circle(const glm::vec3& centre, const glm::vec3& u, const glm::vec3& v, float r, ImU32 colour) const {
        for (int i = 0; i < kCircleSegments; ++i) {
            float a0 = 6.2831853f * float(i) / kCircleSegments, a1 = 6.2831853f * float(i + 1) / kCircleSegments;
            line(centre + r * (std::cos(a0) * u + std::sin(a0) * v), centre + r * (std::cos(a1) * u + std::sin(a1) * v), colour);
        }
    }
    void box(const glm::mat4& m, glm::vec3 lo, glm::vec3 hi, ImU32 colour, float width = 1.5f) const {
        glm::vec3 c[8];
        // The bits of i choose low or high for x, y and z: corner 5 is binary 101, so high x, low
        // y, high z. The edge table relies on this numbering, as the two ends of an edge differ in
        // exactly one bit.
        for (int i = 0; i < 8; ++i)
            c[i] = glm::vec3(m * glm::vec4(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z, 1.0f));
        static const int edges[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3}, {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
        for (auto& e : edges) line(c[e[0]], c[e[1]], colour, width);
    }
};

bool viewOf(Scene& scene, float aspect, glm::mat4& viewProj) {
    Camera* cam = mainCamera(scene);
    if (!cam) return false;
    viewProj = cam->projectionMatrix(aspect) * cam->viewMatrix();
    return true;
}

void drawCollider(const Projector& p, Collider& c, ImU32 colour) {
    Transform& t = c.transform();
    glm::mat4 m = t.localToWorld();
    // The length of a matrix column is the world scale along that local axis, whatever the
    // rotation.
    glm::vec3 scale(glm::length(glm::vec3(m[0])), glm::length(glm::vec3(m[1])), glm::length(glm::vec3(m[2])));
    if (auto* box = dynamic_cast<BoxCollider*>(&c)) {
        // The corners are built in local space and go through the matrix, so the box turns and
        // stretches with its object.
        p.box(m, c.center() - box->size * 0.5f, c.center() + box->size * 0.5f, colour);
    } else if (auto* s = dynamic_cast<SphereCollider*>(&c)) {
        glm::vec3 centre = t.transformPoint(c.center());
        // The largest axis scale sets the radius, so the sphere stays round: radius 0.5 under
        // scale (1, 2, 1) is drawn with radius 1.
        float r = s->radius * std::max({scale.x, scale.y, scale.z});
        p.circle(centre, {1, 0, 0}, {0, 1, 0}, r, colour);
        p.circle(centre, {1, 0, 0}, {0, 0, 1}, r, colour);
        p.circle(centre, {0, 1, 0}, {0, 0, 1}, r, colour);
    } else if (auto* k = dynamic_cast<CapsuleCollider*>(&c)) {
        float r = 0, halfSpine = 0;
        k->scaledDimensions(scale, r, halfSpine);
        glm::vec3 axis = k->direction == 0 ? t.right() : k->direction == 2 ? t.forward() : t.up();
        // u and v are the two axes across the spine: up and forward for direction 0, right and up
        // for direction 2, right and forward otherwise.
        glm::vec3 u = k->direction == 0 ? t.up() : t.right(), v = k->direction == 2 ? t.up() : t.forward();
        glm::vec3 centre = t.transformPoint(c.center()), a = centre + axis * halfSpine, b = centre - axis * halfSpine;
        // A ring at either end of the spine and four lines along the sides stand for the capsule;
        // the round caps are not drawn.
        p.circle(a, u, v, r, colour);
        p.circle(b, u, v, r, colour);
        p.line(a + u * r, b + u * r, colour);
        p.line(a - u * r, b - u * r, colour);
        p.line(a + v * r, b + v * r, colour);
        p.line(a - v * r, b - v * r, colour);
    } else if (dynamic_cast<MeshCollider*>(&c)) {
        if (auto* r = c.gameObject()->GetComponent<MeshRenderer>())
            if (auto mesh = r->sharedMesh()) {
                // A mesh collider is shown as the box of the renderer's mesh, turned with the
                // object. With no renderer or no mesh, nothing is drawn.
                Aabb b = meshBounds(*mesh);
                p.box(m, b.lo, b.hi, colour);
            }
    }
}

void drawFrustum(const Projector& p, const Transform& t, float fovDegrees, float aspect) {
    glm::vec3 o = t.position(), f = t.forward(), u = t.up(), r = t.right();
    // The field of view is the vertical one: 60 degrees gives a half height of tan(30) * 6, about
    // 3.46, and at 16:9 a half width of about 6.16.
    float h = std::tan(glm::radians(fovDegrees) * 0.5f) * kFrustumLength, w = h * aspect;
    glm::vec3 c = o + f * kFrustumLength;
    // The corners go round the rectangle in order, so joining i to (i + 1) % 4 closes it without
    // crossing lines.
    glm::vec3 corners[4] = {c + u * h + r * w, c + u * h - r * w, c - u * h - r * w, c - u * h + r * w};
    for (int i = 0; i < 4; ++i) {
        p.line(o, corners[i], kFrustum);
        p.line(corners[i], corners[(i + 1) % 4], kFrustum);
    }
}
}  // namespace

void drawDebugShapes(Scene& scene, const DebugDrawOptions& options, ImDrawList& list, glm::vec2 screen) {
    Projector p;
    p.screen = screen;
    p.list = &list;
    float aspect = screen.y > 0 ? screen.x / screen.y : 1.0f;
    // viewOf() fills the projector's matrix here, so no shape may be drawn above this line.
    if (!options.any() || !viewOf(scene, aspect, p.viewProj)) return;
    NavigationSystem* nav = scene.findSystem<NavigationSystem>();
    if (options.navMesh && nav) {
        std::vector<glm::vec3> tris;
        nav->triangles(tris);
        // Three points in a row make one triangle; the bound drops an incomplete group at the end.
        for (size_t i = 0; i + 2 < tris.size(); i += 3) {
            ImVec2 a, b, c;
            // A triangle with even one corner behind the camera is skipped whole, as there is no
            // clipping.
            if (!p.project(tris[i], a) || !p.project(tris[i + 1], b) || !p.project(tris[i + 2], c)) continue;
            list.AddTriangleFilled(a, b, c, kNavFill);
            list.AddTriangle(a, b, c, kNavEdge);
        }
    }
    for (Component* c : scene.components()) {
        if (!c || !c->isActiveAndEnabled()) continue;
        if (auto* col = dynamic_cast<Collider*>(c)) {
            // The trigger flag picks both the option that applies and the colour, so triggers can
            // be shown without the solid colliders.
            if (col->isTrigger() ? options.triggers : options.colliders) drawCollider(p, *col, col->isTrigger() ? kTrigger : kCollider);
        } else if (auto* agent = dynamic_cast<NavMeshAgent*>(c); agent && options.agentPaths && nav && agent->hasPath()) {
            std::vector<glm::vec3> corners;
            // The path is asked for anew at each drawing, from where the agent stands now to its
            // destination.
            if (nav->findPath(agent->transform().position(), agent->destination(), corners))
                for (size_t i = 1; i < corners.size(); ++i) p.line(corners[i - 1], corners[i], kPath, 2.5f);
        } else if (auto* vc = dynamic_cast<VirtualCamera*>(c); vc && options.cameras) {
            // The frustum takes the screen's own aspect, so it shows what this window would see
            // from there.
            drawFrustum(p, vc->transform(), vc->fieldOfView, aspect);
        }
    }
}

namespace {
// Where the ray first meets one of the mesh's triangles (in the mesh's own space), as a fraction of `dir`;
// false when it misses them all.
bool rayMesh(const Mesh& mesh, const glm::vec3& from, const glm::vec3& dir, float& t) {
    // Solves for the two edge weights u and w and the distance along the ray, triangle by
    // triangle. dir need not have length 1, and t is written only on a hit.
    const auto& v = mesh.vertices();
    const auto& idx = mesh.indices();
    bool hit = false;
    for (size_t i = 0; i + 2 < idx.size(); i += 3) {
        if (idx[i] >= v.size() || idx[i + 1] >= v.size() || idx[i + 2] >= v.size()) continue;
        const glm::vec3 a = v[idx[i]], e1 = v[idx[i + 1]] - a, e2 = v[idx[i + 2]] - a;
        const glm::vec3 p = glm::cross(dir, e2);
        const float det = glm::dot(e1, p);
        // A determinant near zero means the ray runs along the triangle's plane or the triangle
        // has no area, and the divisions below would blow up.
        if (std::abs(det) < 1e-12f) continue;  // both faces count: a plane is picked from either side
        const glm::vec3 s = from - a;
        const float u = glm::dot(s, p) / det;
        if (u < 0 || u > 1) continue;
        const glm::vec3 q = glm::cross(s, e1);
        const float w = glm::dot(dir, q) / det;
        // Inside means both weights are at least 0 and their sum at most 1: u = 0.7 with w = 0.5
        // adds up to 1.2 and lies beyond the third edge.
        if (w < 0 || u + w > 1) continue;
        const float at = glm::dot(e2, q) / det;
        if (at >= 0 && (!hit || at < t)) {
            t = at;
            hit = true;
        }
    }
    return hit;
}
}  // namespace

// at is in fractions of the screen from the bottom left. Returns the object whose mesh the ray
// meets first, or null when it meets none.
GameObject* pickObject(Scene& scene, glm::vec2 at, float aspect) {
    glm::mat4 viewProj;
    if (!viewOf(scene, aspect, viewProj)) return nullptr;
    glm::mat4 inverse = glm::inverse(viewProj);
    glm::vec2 ndc = at * 2.0f - 1.0f;
    // The same screen point at two depths gives two world points once divided by w, and the ray
    // runs from the nearer through the farther.
    glm::vec4 n = inverse * glm::vec4(ndc, -1, 1), f = inverse * glm::vec4(ndc, 1, 1);
    glm::vec3 from = glm::vec3(n) / n.w, dir = glm::normalize(glm::vec3(f) / f.w - from);
    GameObject* best = nullptr;
    float nearest = std::numeric_limits<float>::infinity();
    for (Component* c : scene.components()) {
        auto* r = dynamic_cast<MeshRenderer*>(c);
        if (!r || !r->isActiveAndEnabled()) continue;
        auto mesh = r->sharedMesh();
        if (!mesh) continue;
        Aabb local = meshBounds(*mesh);
        Aabb b = transformBounds(r->transform().localToWorld(), local.lo, local.hi);
        // The slab test: where the ray enters and leaves the box.
        float t0 = 0, t1 = nearest;
        bool hit = true;
        for (int k = 0; k < 3 && hit; ++k) {
            // A ray parallel to this pair of faces never crosses them, so it can hit only if it
            // starts between them; dividing by dir[k] would be useless here.
            if (std::abs(dir[k]) < 1e-8f) {
                hit = from[k] >= b.lo[k] && from[k] <= b.hi[k];
                continue;
            }
            float a = (b.lo[k] - from[k]) / dir[k], z = (b.hi[k] - from[k]) / dir[k];
            // Going in the negative direction meets the high face first: from 10 with direction
            // -1, a box from 2 to 4 gives 8 and 6, swapped to enter at 6 and leave at 8.
            if (a > z) std::swap(a, z);
            t0 = std::max(t0, a);
            t1 = std::min(t1, z);
            hit = t0 <= t1;
        }
        // Since t1 began at nearest, a box that starts beyond the best hit so far is dropped
        // before its triangles are tested.
        if (!hit || t0 >= nearest) continue;
        // The box only says it may be under the point: the nearest of the mesh's own triangles there
        // decides (a street's box would otherwise take the small props standing on it).
        const glm::mat4 toLocal = glm::inverse(r->transform().localToWorld());
        // The start is a point (w = 1) and takes the translation; the direction (w = 0) must not.
        // It keeps the length the inverse gives it, as rayMesh() allows.
        const glm::vec3 localFrom = glm::vec3(toLocal * glm::vec4(from, 1.0f)), localDir = glm::vec3(toLocal * glm::vec4(dir, 0.0f));
        float t = 0;
        if (!rayMesh(*mesh, localFrom, localDir, t)) continue;
        // Back in world space, the distance can be compared between objects of different scale and
        // with the box's t0, because dir has length 1.
        const float distance = glm::distance(from, glm::vec3(r->transform().localToWorld() * glm::vec4(localFrom + localDir * t, 1.0f)));
        if (distance < nearest) {
            nearest = distance;
            best = r->gameObject();
        }
    }
    return best;
}

namespace {
// The ray under a point of the screen (fractions from the bottom left), through the main camera.
bool rayAt(Scene& scene, glm::vec2 at, float aspect, glm::vec3& from, glm::vec3& dir) {
    glm::mat4 viewProj;
    if (!viewOf(scene, aspect, viewProj)) return false;
    glm::mat4 inverse = glm::inverse(viewProj);
    glm::vec2 ndc = at * 2.0f - 1.0f;
    glm::vec4 n = inverse * glm::vec4(ndc, -1, 1), f = inverse * glm::vec4(ndc, 1, 1);
    // The ray starts on the near plane rather than at the camera's own position.
    from = glm::vec3(n) / n.w;
    dir = glm::normalize(glm::vec3(f) / f.w - from);
    return true;
}

// Every shown mesh of the object and its children, as one box in the world.
bool boundsOf(GameObject& o, Aabb& out) {
    bool any = false;
    std::vector<MeshRenderer*> renderers;
    o.GetComponentsInChildren(renderers);
    for (MeshRenderer* r : renderers) {
        auto mesh = r->sharedMesh();
        if (!mesh) continue;
        Aabb local = meshBounds(*mesh);
        Aabb b = transformBounds(r->transform().localToWorld(), local.lo, local.hi);
        // The first box replaces whatever out held, so the caller's old values cannot widen the
        // result. With no mesh at all, out is left alone.
        if (!any) out = b;
        out.lo = glm::min(out.lo, b.lo);
        out.hi = glm::max(out.hi, b.hi);
        any = true;
    }
    return any;
}
}  // namespace

// Finds where a camera with this rotation must stand to see all the objects; the rotation itself
// is not changed. False when the list holds no object.
bool framingPosition(const std::vector<GameObject*>& objects, const glm::quat& rotation, float fovDegrees, float aspect,
                     glm::vec3& out) {
    bool any = false;
    Aabb all{};
    for (GameObject* o : objects) {
        if (!o) continue;
        Aabb b;
        // An object with no mesh still counts, as a single point at its position.
        if (!boundsOf(*o, b)) b = {o->transform.position(), o->transform.position()};
        if (!any) all = b;
        all.lo = glm::min(all.lo, b.lo);
        all.hi = glm::max(all.hi, b.hi);
        any = true;
    }
    if (!any) return false;
    // The box's sphere fits the narrower of the two fields of view, with a little room round it.
    const glm::vec3 centre = 0.5f * (all.lo + all.hi);
    // The minimum keeps the camera at a distance when the box has shrunk to a point.
    const float radius = std::max(0.5f, 0.5f * glm::length(all.hi - all.lo));
    const float vertical = glm::radians(std::clamp(fovDegrees, 5.0f, 170.0f));
    // The horizontal angle follows from the vertical one through the tangent: 60 degrees at 16:9
    // gives about 91.5, so the vertical one limits there; in a tall window the horizontal one
    // does.
    const float horizontal = 2.0f * std::atan(std::tan(vertical * 0.5f) * std::max(aspect, 0.05f));
    // The sine is used because the edge of the view touches the sphere's side: radius 1 at 60
    // degrees needs 1 / sin(30) = 2, and 2.3 with the margin.
    const float distance = 1.15f * radius / std::sin(0.5f * std::min(vertical, horizontal));
    // The rotation's +Z is the viewing direction, so the camera steps back against it from the
    // centre.
    out = centre - (rotation * glm::vec3(0, 0, 1)) * distance;
    return true;
}

// Meets the ray with the level plane at the given height, not with any scene geometry. A ray
// almost level with the plane gives false.
bool groundPoint(Scene& scene, glm::vec2 at, float aspect, float height, glm::vec3& out) {
    glm::vec3 from, dir;
    if (!rayAt(scene, at, aspect, from, dir) || std::abs(dir.y) < 1e-6f) return false;
    // From y = 10 with dir.y = -0.5 down to height 0, t is 20. A negative t would put the plane
    // behind the ray's start.
    float t = (height - from.y) / dir.y;
    if (t < 0) return false;
    out = from + dir * t;
    return true;
}

// Gives other code the bounds as two plain vectors; lo and hi keep their values when the object
// shows no mesh.
bool shownBounds(GameObject& o, glm::vec3& lo, glm::vec3& hi) {
    Aabb b;
    if (!boundsOf(o, b)) return false;
    lo = b.lo;
    hi = b.hi;
    return true;
}

void drawSelection(Scene& scene, const std::vector<GameObject*>& selected, ImDrawList& list, glm::vec2 screen, int lit) {
    Projector p;
    p.screen = screen;
    p.list = &list;
    float aspect = screen.y > 0 ? screen.x / screen.y : 1.0f;
    if (selected.empty() || !viewOf(scene, aspect, p.viewProj)) return;
    const ImU32 outline = IM_COL32(255, 120, 20, 255);
    for (GameObject* o : selected) {
        Aabb b;
        // The bounds are already in world space, hence the identity matrix. The 0.05 margin keeps
        // the outline off the object's own surfaces.
        if (boundsOf(*o, b)) p.box(glm::mat4(1.0f), b.lo - 0.05f, b.hi + 0.05f, outline, 2.5f);
    }
    // Only the first selected object gets the gizmo, and it is drawn last so that it lies over the
    // outlines.
    drawGizmo(scene, gizmoOf(*selected.front()), GizmoHandle(lit), list, screen);
}
