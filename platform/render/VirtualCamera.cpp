#include "platform/render/VirtualCamera.h"

#include <algorithm>
#include <cmath>

#include "platform/Engine.h"
#include "platform/Fields.h"
#include "platform/GameObject.h"
#include "platform/Scene.h"
#include "platform/render/CameraBrain.h"

void VirtualCamera::reflect(FieldVisitor& v) {
    v.field("priority", priority);
    v.field("follow", follow);
    v.field("followOffset", followOffset);
    v.field("followDamping", followDamping, Range{0, 100});
    v.field("lookAt", lookAt);
    v.field("fieldOfView", fieldOfView, Range{1, 179});
    v.field("confine", confine);
    v.field("confineMin", confineMin);
    v.field("confineMax", confineMax);
    v.field("confineGroundY", confineGroundY);
    v.field("confineOverflow", confineOverflow, Range{0, 0.5});
    v.field("keepInView", keepInView);
    v.field("keepSide", keepSide, Range{0, 1});
    v.field("keepBottom", keepBottom, Range{-1, 1});
    v.field("keepTop", keepTop, Range{-1, 1});
    v.field("frameHeight", frameHeight, Range{0, 1000});
    v.field("frameTop", frameTop, Range{-1, 1});
}

namespace {
// The rotation of a camera looking along `dir` with the world's up (left-handed, as Transform::lookAt).
glm::quat lookRotation(glm::vec3 dir) {
    dir = glm::normalize(dir);
    glm::vec3 up(0, 1, 0);
    if (std::abs(dir.y) > 0.9999f) up = glm::vec3(0, 0, 1);
    glm::vec3 right = glm::normalize(glm::cross(up, dir));
    return glm::quat_cast(glm::mat3(right, glm::cross(dir, right), dir));
}

// Where the ray from `eye` through the screen point (nx, ny) (-1..1 each) meets the plane y = groundY,
// or false when it looks at or above the horizon.
bool groundPoint(glm::vec3 eye, glm::quat rot, float tanHalf, float aspect, float nx, float ny, float groundY,
                 glm::vec3& out) {
    glm::vec3 d = rot * glm::vec3(nx * tanHalf * aspect, ny * tanHalf, 1.0f);
    if (d.y > -1e-4f) return false;
    out = eye + d * ((groundY - eye.y) / d.y);
    return true;
}
}  // namespace

void VirtualCamera::frame(glm::vec3& anchor, glm::vec3& offset, float aspect, glm::vec3 kept) const {
    const glm::quat rot = lookAt ? lookRotation(-offset) : transform().rotation();
    const float tanHalf = std::tan(glm::radians(fieldOfView) * 0.5f);
    const glm::vec3 followed = kept;
    float heightSpan = 0.0f;  // how much of the screen's height the framed height takes
    if (frameHeight > 0 && lookAt) {
        // The top of the height seen from distance D along the offset: its screen height is
        // H cos(pitch) / ((D - H sin(pitch)) tan(fov / 2)); the least D that keeps it at frameTop.
        const float distance = glm::length(offset);
        const glm::vec3 forward = -offset / distance;
        const float sinPitch = -forward.y, cosPitch = std::sqrt(std::max(0.0f, 1.0f - sinPitch * sinPitch));
        const float top = std::max(0.05f, frameTop) * tanHalf;
        const float needed = frameHeight * cosPitch / top + frameHeight * sinPitch;
        if (needed > distance) offset *= needed / distance;
        const float d = std::max(distance, needed);
        heightSpan = frameHeight * cosPitch / ((d - frameHeight * sinPitch) * tanHalf);
    }
    if (!confine) return;
    // The view's footprint on the ground relative to the followed point: the screen's left and right edges
    // at mid height, and the rows confineOverflow in from the bottom and the top.
    const glm::vec3 eye = anchor + offset;
    const float inner = 1.0f - 2.0f * confineOverflow;
    glm::vec3 left, right, near, far;
    const bool haveSides = groundPoint(eye, rot, tanHalf, aspect, -inner, 0.5f * inner, confineGroundY, left) &&
                           groundPoint(eye, rot, tanHalf, aspect, inner, 0.5f * inner, confineGroundY, right);
    // `below` and `above`: how far the footprint reaches either side of the point along an axis. A footprint
    // wider than the box is centred on it; one deeper than the box (a wide lens looking far ahead) keeps its
    // far row on the box's far edge, so the top of the screen shows ground, not sky.
    auto axis = [](float at, float lo, float hi, float below, float above, bool farWins) {
        float min = lo + below, max = hi - above;
        return min <= max ? std::clamp(at, min, max) : farWins ? max : (min + max) * 0.5f;
    };
    if (haveSides) anchor.x = axis(anchor.x, confineMin.x, confineMax.x, anchor.x - left.x, right.x - anchor.x, false);
    const bool haveNear = groundPoint(eye, rot, tanHalf, aspect, 0.0f, -inner, confineGroundY, near);
    const bool haveFar = groundPoint(eye, rot, tanHalf, aspect, 0.0f, inner, confineGroundY, far);
    if (haveNear && haveFar)
        anchor.z = axis(anchor.z, confineMin.y, confineMax.y, anchor.z - near.z, far.z - anchor.z, true);
    else if (haveNear)
        anchor.z = std::max(anchor.z, confineMin.y + (anchor.z - near.z));

    // Near an edge the followed point moves off the screen's middle; it never goes under the top bar or
    // the bottom's buttons, nor out at the sides, and the framed height's top stays under frameTop. This
    // wins over the ground: at the back edge a strip beyond it shows rather than the character being lost.
    const float topRow = std::clamp(frameTop - heightSpan, -0.2f, keepTop);
    glm::vec3 p;
    if (groundPoint(anchor + offset, rot, tanHalf, aspect, 0.0f, -keepBottom, followed.y, p))
        anchor.z = std::min(anchor.z, followed.z + (anchor.z - p.z));
    if (groundPoint(anchor + offset, rot, tanHalf, aspect, 0.0f, topRow, followed.y, p))
        anchor.z = std::max(anchor.z, followed.z - (p.z - anchor.z));
    // Sideways at the row the followed point now sits on (the view is narrower near its bottom).
    const glm::vec3 screenRight = rot * glm::vec3(1, 0, 0);
    const glm::vec3 v = glm::inverse(rot) * (followed - (anchor + offset));
    if (v.z > 1e-3f) {
        const float limit = keepSide * v.z * tanHalf * aspect;
        if (std::abs(v.x) > limit) anchor += screenRight * (v.x - std::copysign(limit, v.x));
    }
}

bool VirtualCamera::frameAlsoShown(glm::vec3& anchor, glm::vec3& offset, float aspect) const {
    const float w = glm::smoothstep(0.0f, 1.0f, std::clamp(alsoShowWeight, 0.0f, 1.0f));
    if (w <= 0.0f) return true;
    const glm::quat rot = lookAt ? lookRotation(-offset) : transform().rotation();
    const glm::quat inverse = glm::inverse(rot);
    const float tanHalf = std::tan(glm::radians(fieldOfView) * 0.5f);
    const glm::vec3 a = anchor, s = alsoShow, up(0.0f, 1.0f, 0.0f);
    const glm::vec3 points[] = {a, a + up * std::max(frameHeight, 1.0f), s + glm::vec3(alsoShowRadius, 0, 0),
                                s - glm::vec3(alsoShowRadius, 0, 0), s + glm::vec3(0, 0, alsoShowRadius),
                                s - glm::vec3(0, 0, alsoShowRadius), s + up * alsoShowHeight};
    // Every point inside the keep rows and columns, seen from `at` + `scale` x the offset.
    auto fits = [&](glm::vec3 at, float scale) {
        const glm::vec3 eye = at + offset * scale;
        for (const glm::vec3& p : points) {
            const glm::vec3 v = inverse * (p - eye);
            if (v.z <= 1e-3f) return false;
            const float h = v.z * tanHalf;
            if (std::abs(v.x) > keepSide * h * aspect || v.y > keepTop * h || v.y < -keepBottom * h) return false;
        }
        return true;
    };
    if (fits(a, 1.0f)) return true;  // both in view already: the plain follow
    const glm::vec3 middle((a.x + s.x) * 0.5f, a.y, (a.z + s.z) * 0.5f);
    const float most = std::max(1.0f, alsoShowMaxBackOff);
    float scale = most;
    bool both = true;
    if (fits(middle, 1.0f)) {
        scale = 1.0f;
    } else if (fits(middle, most)) {
        float lo = 1.0f, hi = most;  // lo does not fit, hi does
        for (int i = 0; i < 16; ++i) {
            const float m = 0.5f * (lo + hi);
            (fits(middle, m) ? hi : lo) = m;
        }
        scale = hi;
    } else {
        both = false;
    }
    anchor = glm::mix(a, middle, w);
    offset *= 1.0f + (scale - 1.0f) * w;
    return both;
}

bool VirtualCamera::showsAlso(glm::vec3 followed, float aspect) const {
    glm::vec3 anchor = followed, offset = followOffset;
    if (!frameAlsoShown(anchor, offset, aspect)) return false;
    const Transform* k = keepInView.get();
    if (confine || frameHeight > 0) frame(anchor, offset, aspect, k ? k->position() : followed);
    const glm::quat inverse = glm::inverse(lookAt ? lookRotation(-offset) : transform().rotation());
    const float tanHalf = std::tan(glm::radians(fieldOfView) * 0.5f);
    const glm::vec3 s = alsoShow, eye = anchor + offset;
    for (glm::vec3 p : {s, s + glm::vec3(alsoShowRadius, 0, 0), s - glm::vec3(alsoShowRadius, 0, 0),
                        s + glm::vec3(0, 0, alsoShowRadius), s - glm::vec3(0, 0, alsoShowRadius),
                        s + glm::vec3(0, alsoShowHeight, 0)}) {
        const glm::vec3 v = inverse * (p - eye);
        const float h = v.z * tanHalf;
        if (v.z <= 1e-3f || std::abs(v.x) > h * aspect || std::abs(v.y) > h) return false;  // off the screen
    }
    return true;
}

void VirtualCamera::onEnable() { gameObject()->scene()->system<CameraRig>().add(this); }
void VirtualCamera::onDisable() { gameObject()->scene()->system<CameraRig>().remove(this); }

CameraPose VirtualCamera::updatePose(float dt, bool snap) {
    Transform& t = transform();
    glm::vec3 shift(0.0f);  // how far the confinement moved the followed point; the look-at point moves too
    glm::vec3 lag(0.0f);    // how far the damped position trails where the targets put the camera
    if (Transform* f = follow.get()) {
        glm::vec3 anchor = f->position(), offset = followOffset;
        const glm::ivec2 screen = Engine::get().screen;
        const float aspect = screen.y > 0 ? float(screen.x) / float(screen.y) : 1.0f;
        const Transform* k = keepInView.get();
        const glm::vec3 kept = k ? k->position() : anchor;
        frameAlsoShown(anchor, offset, aspect);
        if (confine || frameHeight > 0) frame(anchor, offset, aspect, kept);
        shift = anchor - f->position();
        glm::vec3 target = anchor + offset;
        glm::vec3 p = target;
        if (followDamping > 0 && !snap && placed_) {
            // Frame-rate independent: the same share of the gap closes per second at any frame time.
            float keep = std::exp(-dt * 3.0f / followDamping);
            p = target + (t.position() - target) * keep;
        }
        t.setPosition(p);
        lag = p - target;
    }
    if (Transform* l = lookAt.get()) {
        // The look-at point trails as the position does, so a camera that follows what it looks at keeps
        // its direction while it catches up: the view pans after the character, it never turns with it.
        const glm::vec3 at = l->position() + shift + lag;
        glm::vec3 to = at - t.position();
        if (glm::dot(to, to) > 1e-10f) t.lookAt(at);
    }
    placed_ = true;
    return pose();
}

CameraPose VirtualCamera::pose() const {
    const Transform& t = transform();
    return {t.position(), t.rotation(), fieldOfView};
}
