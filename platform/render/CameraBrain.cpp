/*
 * Chooses the live virtual camera each frame and moves the real camera to it, blending when the
 * choice changes. The rig first updates the pose of every registered virtual camera, then picks
 * one and hands it to each brain. That order matters, because a brain reads finished poses and
 * writes the result to its own transform and Camera. Components register while enabled, and the
 * lists hold Refs, so entries whose object is gone are swept out or skipped.
 */
#include "platform/render/CameraBrain.h"

#include <algorithm>
#include <cmath>

#include "platform/Engine.h"
#include "platform/Fields.h"
#include "platform/GameObject.h"
#include "platform/render/Camera.h"

namespace {
const EnumNames kBlendStyleNames{{"Cut", "EaseInOut", "EaseIn", "EaseOut", "HardIn", "HardOut", "Linear", "Custom"}};

CameraPose mixPoses(const CameraPose& a, const CameraPose& b, float w) {
    return {glm::mix(a.position, b.position, w), glm::slerp(a.rotation, b.rotation, w),
            a.fieldOfView + (b.fieldOfView - a.fieldOfView) * w};
}

template <class T>
void addOnce(std::vector<Ref<T>>& list, T* item) {
    // Adding an item twice keeps its first place, which matters where the first match wins.
    for (const Ref<T>& r : list)
        if (r == item) return;
    list.emplace_back(item);
}
template <class T>
void removeItem(std::vector<Ref<T>>& list, T* item) {
    // Dead entries go out along with the item.
    std::erase_if(list, [item](const Ref<T>& r) { return !r || r == item; });
}
}  // namespace

float blendWeight(BlendStyle style, float t, const std::vector<float>& custom) {
    t = std::clamp(t, 0.0f, 1.0f);
    switch (style) {
        case BlendStyle::Cut: return 1.0f;
        // Smoothstep, with no speed at either end: t = 0.25 gives 0.0625 x 2.5 = 0.156.
        case BlendStyle::EaseInOut: return t * t * (3.0f - 2.0f * t);
        case BlendStyle::EaseIn: return t * t;
        case BlendStyle::EaseOut: return 1.0f - (1.0f - t) * (1.0f - t);
        case BlendStyle::HardIn: return t * t * t;
        case BlendStyle::HardOut: return 1.0f - (1.0f - t) * (1.0f - t) * (1.0f - t);
        case BlendStyle::Linear: return t;
        case BlendStyle::Custom: {
            // The end is exactly 1 whatever the last sample holds, so a finished blend lands on
            // its target.
            if (t >= 1.0f) return 1.0f;
            // Fewer than two samples leave nothing to interpolate between.
            if (custom.size() < 2) return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f);
            float x = t * float(custom.size() - 1);
            // With 5 samples, t = 0.6 gives x = 2.4, so i = 2 and f = 0.4: 40% of the way from
            // custom[2] to custom[3]. The cap keeps i + 1 inside the list if rounding lifts x to
            // the last index.
            size_t i = std::min(size_t(x), custom.size() - 2);
            float f = x - float(i);
            return custom[i] + (custom[i + 1] - custom[i]) * f;
        }
    }
    return t;
}

// ---------------------------------------------------------------------------------------------------------
// CameraBrain
void CameraBrain::reflect(FieldVisitor& v) {
    v.field("defaultBlendStyle", defaultBlendStyle, kBlendStyleNames);
    v.field("defaultBlendTime", defaultBlendTime, Range{0, 60});
    v.field("customBlendCurve", customBlendCurve);
    v.field("liveCamera", liveCamera);
}

void CameraBrain::onEnable() { gameObject()->scene()->system<CameraRig>().add(this); }
void CameraBrain::onDisable() { gameObject()->scene()->system<CameraRig>().remove(this); }

void CameraBrain::step(VirtualCamera* best, float dt) {
    if (best != live_.get()) {
        // The first camera has no earlier picture to blend from, so it cuts. hasLive_ stays set
        // when the live camera is destroyed, so its successor can still blend from the last
        // output.
        bool cut = !hasLive_ || defaultBlendStyle == BlendStyle::Cut || defaultBlendTime <= 0 || !best;
        if (!cut) {
            // A blend that cuts into another starts from what is on screen now, held still.
            if (blending_ || !live_) from_.reset();
            else from_ = live_;
            fromPose_ = output_;
            blendElapsed_ = 0;
            blendDuration_ = defaultBlendTime;
            // Style and duration are copied, so changing the defaults during a blend affects only
            // the next one. The custom curve is not copied and is read afresh at each step.
            blendStyle_ = defaultBlendStyle;
        }
        blending_ = !cut;
        live_ = best;
        hasLive_ = best != nullptr;
        liveCamera = best ? best->gameObject()->name : std::string();
        if (best) best->updatePose(dt, true);
    }
    // With no virtual camera the transform and output_ stay where they were.
    if (!best) return;

    CameraPose target = best->pose();
    if (blending_) {
        // The outgoing camera is followed while it exists; once it is gone, its last pose stays in
        // fromPose_.
        if (VirtualCamera* f = from_.get()) fromPose_ = f->pose();
        blendElapsed_ += dt;
        // Time is added first, so the opening step already moves: a 2 s blend with dt 0.5 starts
        // at t = 0.25.
        float t = blendDuration_ > 0 ? blendElapsed_ / blendDuration_ : 1.0f;
        output_ = mixPoses(fromPose_, target, blendWeight(blendStyle_, t, customBlendCurve));
        if (t >= 1.0f) blending_ = false;
    } else {
        output_ = target;
    }

    Transform& t = transform();
    t.setPosition(output_.position);
    t.setRotation(output_.rotation);
    if (Camera* cam = gameObject()->GetComponent<Camera>()) cam->fieldOfView = output_.fieldOfView;
}

// ---------------------------------------------------------------------------------------------------------
// CameraRig
void CameraRig::afterFrame() { update(Engine::get().time.deltaTime); }

void CameraRig::update(float dt) {
    // The loop below uses each pointer untested, so dead entries must go first.
    std::erase_if(virtualCameras_, [](const Ref<VirtualCamera>& r) { return !r; });
    // Every enabled virtual camera follows its targets, so a blend's outgoing camera keeps moving.
    for (const Ref<VirtualCamera>& r : virtualCameras_) {
        VirtualCamera* c = r.get();
        // Any change of priority earns a new stamp, a lowering as well as a raise. Game code can
        // therefore write the field directly and the tie order still follows.
        if (c->priority != c->seenPriority_) {
            c->seenPriority_ = c->priority;
            c->raisedStamp_ = ++stamp_;
        }
        c->updatePose(dt, false);
    }
    VirtualCamera* chosen = best();
    for (const Ref<CameraBrain>& b : brains_)
        if (b) b->step(chosen, dt);
}

VirtualCamera* CameraRig::best() {
    VirtualCamera* chosen = nullptr;
    for (const Ref<VirtualCamera>& r : virtualCameras_) {
        VirtualCamera* c = r.get();
        if (!c || !c->isActiveAndEnabled()) continue;
        // Two cameras at priority 10 with stamps 3 and 5: the one with 5 wins, wherever it stands
        // in the list.
        if (!chosen || c->priority > chosen->priority ||
            (c->priority == chosen->priority && c->raisedStamp_ > chosen->raisedStamp_))
            chosen = c;
    }
    return chosen;
}

CameraBrain* CameraRig::brain() const {
    for (const Ref<CameraBrain>& b : brains_)
        if (b) return b.get();
    return nullptr;
}

Camera* CameraRig::mainCamera() const {
    // The brain's camera wins only while it is active; otherwise the search goes on through the
    // registered cameras.
    if (CameraBrain* b = brain())
        if (Camera* c = b->gameObject()->GetComponent<Camera>(); c && c->isActiveAndEnabled()) return c;
    Camera* first = nullptr;
    for (const Ref<Camera>& r : cameras_) {
        Camera* c = r.get();
        if (!c || !c->isActiveAndEnabled()) continue;
        if (c->gameObject()->tag == "MainCamera") return c;
        // Only remembered, since a tagged camera may still follow.
        if (!first) first = c;
    }
    return first;
}

void CameraRig::add(VirtualCamera* c) {
    // Recording the priority now keeps the next update from taking it for a change. The new stamp
    // puts a camera that has just come on ahead of its equals.
    c->seenPriority_ = c->priority;
    c->raisedStamp_ = ++stamp_;
    addOnce(virtualCameras_, c);
}
void CameraRig::remove(VirtualCamera* c) { removeItem(virtualCameras_, c); }
void CameraRig::add(CameraBrain* b) { addOnce(brains_, b); }
void CameraRig::remove(CameraBrain* b) { removeItem(brains_, b); }
void CameraRig::add(Camera* c) { addOnce(cameras_, c); }
void CameraRig::remove(Camera* c) { removeItem(cameras_, c); }

std::string liveCameraName(Scene& scene) {
    // The rig may be absent here, and that reads as having no live camera.
    CameraRig* rig = scene.findSystem<CameraRig>();
    CameraBrain* b = rig ? rig->brain() : nullptr;
    if (b && b->liveVirtualCamera()) return b->liveVirtualCamera()->gameObject()->name;
    // No brain (a scene without a main camera rig): the camera that would be live.
    VirtualCamera* c = rig ? rig->best() : nullptr;
    return c ? c->gameObject()->name : std::string();
}
