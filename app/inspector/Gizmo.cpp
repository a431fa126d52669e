/*
 * Works out where a selection's handles stand in the world, finds and draws them in window pixels,
 * and turns a pointer drag into changed transforms. gizmoHandleAt() and drawGizmo() project the
 * same points through screenPoint(), so handles are grabbed where they are seen.
 * GizmoDrag::start() stores the pointer and each object's transform; to() computes the new
 * transforms from those stored values, not from the last frame's, so rounding and snapping don't
 * add up. Either finish(), which hands the result to EditCommands, or cancel(), which restores the
 * start, ends the drag.
 */
#include "app/inspector/Gizmo.h"

#include <algorithm>
#include <cmath>
#include <imgui.h>

#include "app/inspector/DebugDraw.h"
#include "app/inspector/EditCommands.h"
#include "platform/GameObject.h"
#include "platform/Scene.h"
#include "platform/render/Camera.h"

namespace {
constexpr float kGrabPixels = 12.0f;  // how near a point handle a press takes it
constexpr float kRingPixels = 8.0f;   // and the ring
constexpr float kOnObjectGrabPixels = 5.0f;  // over the selected object itself, a handle takes only a press this near
// Drawing and hit testing use the same 48 pieces of 7.5 degrees each, so the ring is grabbed where
// it is drawn.
constexpr int kRingSegments = 48;

// Snaps to multiples of the step counted from zero, not from where the drag began: 1.3 with a step
// of 0.5 gives round(2.6) = 3, so 1.5. A step of zero or less leaves v alone and avoids the
// division.
float snapped(float v, bool on, float step) { return on && step > 0 ? std::round(v / step) * step : v; }

// The angle a direction on the ground has as a turn about the vertical (the one that takes +x to it).
float turnOf(const glm::vec3& d) { return glm::degrees(std::atan2(-d.z, d.x)); }

float segmentDistance(glm::vec2 p, glm::vec2 a, glm::vec2 b) {
    const glm::vec2 ab = b - a;
    // t is the nearest point's place along the segment, held to 0..1 so it can't run past the
    // ends: for p (5, 3) between (0, 0) and (10, 0) it is 50 / 100 = 0.5, and the distance is 3.
    // Equal ends give t = 0 instead of a division by zero.
    const float t = glm::dot(ab, ab) > 0 ? std::clamp(glm::dot(p - a, ab) / glm::dot(ab, ab), 0.0f, 1.0f) : 0.0f;
    return glm::distance(p, a + t * ab);
}

bool isScale(GizmoHandle h) {
    return h == GizmoHandle::ScaleX || h == GizmoHandle::ScaleY || h == GizmoHandle::ScaleZ || h == GizmoHandle::ScaleAll;
}

constexpr GizmoHandle kPointHandles[] = {GizmoHandle::MoveX, GizmoHandle::MoveZ, GizmoHandle::ScaleX,
                                         GizmoHandle::ScaleY, GizmoHandle::ScaleZ, GizmoHandle::ScaleAll};
}  // namespace

glm::vec3 Gizmo::point(GizmoHandle h) const {
    switch (h) {
        case GizmoHandle::MoveX: return at + glm::vec3(1.4f * size, 0, 0);
        case GizmoHandle::MoveZ: return at + glm::vec3(0, 0, -1.4f * size);
        case GizmoHandle::ScaleX: return at + glm::vec3(0.6f * size, 0, 0);
        case GizmoHandle::ScaleZ: return at + glm::vec3(0, 0, -0.6f * size);
        case GizmoHandle::ScaleY: return at + glm::vec3(0, std::max(0.0f, top) + 0.6f * size, 0);
        case GizmoHandle::ScaleAll: return at + glm::vec3(0.85f * size, 0, -0.85f * size);
        default: return at;
    }
}

Gizmo gizmoOf(GameObject& o) {
    Gizmo g;
    g.at = o.transform.position();
    glm::vec3 lo, hi;
    if (shownBounds(o, lo, hi)) {
        // The ring reaches a little past the footprint's half diagonal: a footprint of 4 by 3 has
        // a diagonal of 5, so size is 3 against 2.5. Small objects keep size 1, so their handles
        // don't crowd together; without shown bounds the defaults stay.
        g.size = std::max(1.0f, 0.6f * glm::length(glm::vec2(hi.x - lo.x, hi.z - lo.z)));
        g.top = hi.y - g.at.y;
    }
    return g;
}

bool screenPoint(Scene& scene, const glm::vec3& world, glm::vec2 screen, glm::vec2& out) {
    Camera* cam = mainCamera(scene);
    if (!cam || screen.x <= 0 || screen.y <= 0) return false;
    const glm::vec4 c = cam->projectionMatrix(screen.x / screen.y) * cam->viewMatrix() * glm::vec4(world, 1.0f);
    if (c.w < 0.05f) return false;
    // From -1..1 to pixels, with y turned to run downwards: (0.5, 0.5) in an 800 by 600 window
    // becomes (600, 150). Points outside the window still succeed.
    out = {(c.x / c.w * 0.5f + 0.5f) * screen.x, (0.5f - c.y / c.w * 0.5f) * screen.y};
    return true;
}

GizmoHandle gizmoHandleAt(Scene& scene, const Gizmo& g, glm::vec2 pointer, glm::vec2 screen, float* distance) {
    GizmoHandle best = GizmoHandle::None;
    float nearest = kGrabPixels;
    for (GizmoHandle h : kPointHandles) {
        glm::vec2 p;
        if (screenPoint(scene, g.point(h), screen, p) && glm::distance(p, pointer) < nearest) {
            nearest = glm::distance(p, pointer);
            best = h;
        }
    }
    if (distance) *distance = nearest;
    if (best != GizmoHandle::None) return best;
    glm::vec2 last{0.0f};
    bool had = false;
    for (int i = 0; i <= kRingSegments; ++i) {
        const float a = 6.2831853f * float(i) / kRingSegments;
        glm::vec2 p{0.0f};
        const bool seen = screenPoint(scene, g.at + g.size * glm::vec3(std::cos(a), 0, std::sin(a)), screen, p);
        if (seen && had && segmentDistance(pointer, last, p) < kRingPixels) {
            if (distance) *distance = segmentDistance(pointer, last, p);
            return GizmoHandle::Turn;
        }
        // A point that can't be projected breaks the chain, so no segment is tested across the
        // gap.
        had = seen;
        last = p;
    }
    return GizmoHandle::None;
}

void drawGizmo(Scene& scene, const Gizmo& g, GizmoHandle lit, ImDrawList& list, glm::vec2 screen) {
    auto colour = [&](GizmoHandle h, ImU32 c) { return h == lit ? IM_COL32(255, 255, 255, 255) : c; };
    auto line = [&](const glm::vec3& a, const glm::vec3& b, ImU32 c, float width) {
        glm::vec2 pa, pb;
        if (screenPoint(scene, a, screen, pa) && screenPoint(scene, b, screen, pb)) list.AddLine({pa.x, pa.y}, {pb.x, pb.y}, c, width);
    };
    const ImU32 red = IM_COL32(240, 70, 70, 255), blue = IM_COL32(70, 120, 255, 255), green = IM_COL32(90, 220, 110, 255),
                ring = IM_COL32(250, 210, 60, 230), white = IM_COL32(235, 235, 235, 255);
    line(g.at, g.point(GizmoHandle::MoveX), red, 3.0f);
    line(g.at, g.point(GizmoHandle::MoveZ), blue, 3.0f);
    line(g.at, g.point(GizmoHandle::ScaleY), green, 2.0f);
    for (int i = 0; i < kRingSegments; ++i) {
        const float a0 = 6.2831853f * float(i) / kRingSegments, a1 = 6.2831853f * float(i + 1) / kRingSegments;
        line(g.at + g.size * glm::vec3(std::cos(a0), 0, std::sin(a0)), g.at + g.size * glm::vec3(std::cos(a1), 0, std::sin(a1)),
             colour(GizmoHandle::Turn, ring), lit == GizmoHandle::Turn ? 3.5f : 2.0f);
    }
    // The arrows' tips as discs, the scale handles as squares.
    const struct {
        GizmoHandle h;
        ImU32 c;
    } handles[] = {{GizmoHandle::MoveX, red},    {GizmoHandle::MoveZ, blue},  {GizmoHandle::ScaleX, red},
                   {GizmoHandle::ScaleZ, blue},  {GizmoHandle::ScaleY, green}, {GizmoHandle::ScaleAll, white}};
    for (const auto& k : handles) {
        glm::vec2 p;
        if (!screenPoint(scene, g.point(k.h), screen, p)) continue;
        const float r = k.h == lit ? 8.0f : 6.0f;
        if (isScale(k.h)) list.AddRectFilled({p.x - r, p.y - r}, {p.x + r, p.y + r}, colour(k.h, k.c));
        else list.AddCircleFilled({p.x, p.y}, r + 1.0f, colour(k.h, k.c));
        // The outline's alpha is 0 for discs, so it shows only round the squares.
        list.AddRect({p.x - r - 1, p.y - r - 1}, {p.x + r + 1, p.y + r + 1}, IM_COL32(20, 20, 20, isScale(k.h) ? 200 : 0));
    }
}

// ---------------------------------------------------------------------------------------------------------

bool GizmoDrag::groundAt(glm::vec2 pointer, float height, glm::vec3& out) const {
    // groundPoint() is given fractions of the window with y counted from the bottom, so the pixel
    // row is flipped: row 150 of 600 becomes 0.75. This reads scene_ and screen_, which start()
    // sets before its first call here.
    return groundPoint(*scene_, {pointer.x / screen_.x, 1.0f - pointer.y / screen_.y}, screen_.x / screen_.y, height, out);
}

bool GizmoDrag::start(Scene& scene, const std::vector<GameObject*>& selection, glm::vec2 pointer, glm::vec2 screen,
                      const Snapping& snapping) {
    // A drag still under way is put back first, or its stored starting transforms would be lost
    // when objects_ is refilled.
    cancel();
    handle_ = GizmoHandle::None;
    if (selection.empty() || screen.x <= 0 || screen.y <= 0) return false;
    scene_ = &scene;
    screen_ = screen;
    snap_ = snapping;
    gizmo_ = gizmoOf(*selection.front());
    float off = kGrabPixels;
    GizmoHandle h = gizmoHandleAt(scene, gizmo_, pointer, screen, &off);
    // On a selected object (or a part of one): moved on the ground, unless a handle is right there (a
    // small prop lies under its own handles).
    if (h == GizmoHandle::None || off > kOnObjectGrabPixels) {
        GameObject* under = pickObject(scene, {pointer.x / screen.x, 1.0f - pointer.y / screen.y}, screen.x / screen.y);
        // A hit on a child counts for its selected ancestor. With a handle 9 pixels off, a press
        // on the selected object moves the object, while the same press beside it takes the
        // handle.
        for (GameObject* o = under; o; o = o->parentObject())
            if (std::find(selection.begin(), selection.end(), o) != selection.end()) {
                h = GizmoHandle::Body;
                break;
            }
    }
    if (h == GizmoHandle::None) return false;
    // Failing here or on the next check leaves handle_ at None, so active() stays false and no
    // object of the new selection has been moved.
    if (!isScale(h) && !groundAt(pointer, gizmo_.at.y, startGround_)) return false;
    if (isScale(h) && (!screenPoint(scene, gizmo_.at, screen, startScreenAt_) || !screenPoint(scene, gizmo_.point(h), screen, handleScreen_)))
        return false;
    startPointer_ = pointer;
    objects_.clear();
    for (GameObject* o : selection)
        objects_.push_back({Ref<GameObject>(o), o->transform.position(), o->transform.localEulerAngles(), o->transform.localScale()});
    handle_ = h;
    return true;
}

void GizmoDrag::to(glm::vec2 pointer) {
    if (!active()) return;
    if (isScale(handle_)) {
        // How far along its own line on the screen the handle was taken, against where it started.
        glm::vec2 d = handleScreen_ - startScreenAt_;
        // An axis pointing nearly at the camera shrinks to a dot on the screen and gives no
        // direction to measure along.
        if (glm::length(d) < 1.0f) return;
        d = glm::normalize(d);
        const float from = glm::dot(startPointer_ - startScreenAt_, d);
        if (std::abs(from) < 4.0f) return;
        // Taken 60 pixels out and now at 90, the factor is 1.5. The clamp keeps it positive, so
        // pulling past the centre can't flip or flatten the object.
        const float f = std::clamp(glm::dot(pointer - startScreenAt_, d) / from, 0.05f, 20.0f);
        const glm::bvec3 axes{handle_ == GizmoHandle::ScaleX || handle_ == GizmoHandle::ScaleAll,
                              handle_ == GizmoHandle::ScaleY || handle_ == GizmoHandle::ScaleAll,
                              handle_ == GizmoHandle::ScaleZ || handle_ == GizmoHandle::ScaleAll};
        // Snapping could round a small scale to zero: 0.1 * 0.3 with a step of 0.1 gives 0, which
        // is lifted to 0.1.
        const float least = snap_.scale && snap_.scaleStep > 0 ? snap_.scaleStep : 0.01f;
        for (Start& s : objects_)
            if (GameObject* o = s.object.get()) {
                glm::vec3 v = s.scale;
                for (int k = 0; k < 3; ++k)
                    if (axes[k]) v[k] = std::max(least, snapped(s.scale[k] * f, snap_.scale, snap_.scaleStep));
                o->transform.setLocalScale(v);
            }
        return;
    }
    glm::vec3 at;
    if (!groundAt(pointer, gizmo_.at.y, at)) return;
    if (handle_ == GizmoHandle::Turn) {
        float delta = turnOf(at - gizmo_.at) - turnOf(startGround_ - gizmo_.at);
        // Crossing the half turn makes the raw difference jump: from 170 to -170 degrees is -340,
        // which this brings back to 20.
        delta = std::remainder(delta, 360.0f);
        for (Start& s : objects_)
            if (GameObject* o = s.object.get())
                o->transform.setLocalEulerAngles({s.euler.x, snapped(s.euler.y + delta, snap_.angle, snap_.angleStep), s.euler.z});
        return;
    }
    glm::vec3 delta = at - startGround_;
    if (handle_ == GizmoHandle::MoveX) delta.z = 0;
    if (handle_ == GizmoHandle::MoveZ) delta.x = 0;
    for (Start& s : objects_)
        if (GameObject* o = s.object.get()) {
            glm::vec3 p = s.position;
            // An arrow drag leaves the other axis unsnapped, so an object standing off the grid at
            // x = 1.3 keeps it when moved along z. A body drag snaps both.
            if (delta.x != 0 || handle_ == GizmoHandle::Body) p.x = snapped(s.position.x + delta.x, snap_.move, snap_.moveStep);
            if (delta.z != 0 || handle_ == GizmoHandle::Body) p.z = snapped(s.position.z + delta.z, snap_.move, snap_.moveStep);
            o->transform.setPosition(p);
        }
}

int GizmoDrag::finish(glm::vec2 pointer, EditCommands& commands, std::string& status) {
    if (!active()) return 0;
    // The release point may differ from the last motion, so it is applied before the end
    // transforms are read.
    to(pointer);
    int changed = 0;
    std::string why;
    for (Start& s : objects_) {
        GameObject* o = s.object.get();
        if (!o) continue;
        const glm::vec3 position = o->transform.position(), euler = o->transform.localEulerAngles(), scale = o->transform.localScale();
        // The command starts from where the object was.
        o->transform.setPosition(s.position);
        o->transform.setLocalEulerAngles(s.euler);
        o->transform.setLocalScale(s.scale);
        bool ok = true, any = false;
        if (isScale(handle_)) {
            if ((any = glm::distance(scale, s.scale) > 1e-5f)) ok = commands.scale(o, scale, why);
        } else if (handle_ == GizmoHandle::Turn) {
            // The remainder makes 0 and 360 the same heading, so a full turn makes no command.
            if ((any = std::abs(std::remainder(euler.y - s.euler.y, 360.0f)) > 1e-3f)) ok = commands.rotate(o, euler, why);
        } else if ((any = glm::distance(position, s.position) > 1e-5f)) {
            ok = commands.move(o, position, why);
        }
        if (!ok) status = why;
        changed += any && ok;
    }
    objects_.clear();
    handle_ = GizmoHandle::None;
    return changed;
}

void GizmoDrag::cancel() {
    // Objects destroyed during the drag give a null reference and are skipped; with no drag under
    // way the list is empty and nothing moves.
    for (Start& s : objects_)
        if (GameObject* o = s.object.get()) {
            o->transform.setPosition(s.position);
            o->transform.setLocalEulerAngles(s.euler);
            o->transform.setLocalScale(s.scale);
        }
    objects_.clear();
    handle_ = GizmoHandle::None;
}
