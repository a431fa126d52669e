// CameraBrain and CameraRig: the virtual-camera rig.
//
// A CameraBrain sits on the main camera's object. Every frame, after all game work (CameraRig is a scene
// system that runs in the after-frame phase, headless too), it finds the live virtual camera, the enabled
// one with the highest priority, a tie going to the one whose priority was raised (or which came on) last,
// and moves its own transform and its Camera's field of view there. A change of live camera blends over
// the default blend; game code may change its style and duration at run time (an area's end show switches
// to a 2 s custom blend). The scenario runner reads the live camera's name through liveCameraName().
#pragma once
#include <string>
#include <vector>

#include "platform/Component.h"
#include "platform/Scene.h"
#include "platform/render/VirtualCamera.h"

class Camera;

enum class BlendStyle : int { Cut, EaseInOut, EaseIn, EaseOut, HardIn, HardOut, Linear, Custom };

// The blend weight for t in [0, 1]; 0 at 0 and 1 at 1 for every style (Cut jumps to 1 at once).
// `custom` holds evenly spaced samples of a designer curve over [0, 1]; an empty one is a smooth S-curve.
float blendWeight(BlendStyle style, float t, const std::vector<float>& custom);

class CameraBrain : public Component {
public:
    BlendStyle defaultBlendStyle = BlendStyle::EaseInOut;
    float defaultBlendTime = 2.0f;
    std::vector<float> customBlendCurve;
    std::string liveCamera;  // the live virtual camera's object name, kept current for queries

    void reflect(FieldVisitor& v) override;
    void onEnable() override;
    void onDisable() override;

    void setDefaultBlend(BlendStyle style, float seconds) {
        defaultBlendStyle = style;
        defaultBlendTime = seconds;
    }
    VirtualCamera* liveVirtualCamera() const { return live_.get(); }
    bool isBlending() const { return blending_; }
    CameraPose output() const { return output_; }

    // One step of the rig for this brain; CameraRig calls it each frame.
    void step(VirtualCamera* best, float dt);

private:
    Ref<VirtualCamera> live_;
    Ref<VirtualCamera> from_;  // the outgoing camera of a blend, followed while it lives
    CameraPose fromPose_;      // its last pose, or the blend in progress when a new one cut in
    CameraPose output_;
    float blendElapsed_ = 0, blendDuration_ = 0;
    BlendStyle blendStyle_ = BlendStyle::Cut;
    bool blending_ = false;
    bool hasLive_ = false;
};

class CameraRig : public SceneSystem {
public:
    static constexpr SystemRank kRank = SystemRank::CameraRig;
    explicit CameraRig(Scene& scene) : scene_(scene) {}
    void afterFrame() override;
    // Runs the rig once with a given frame time (tests, the one-frame capture).
    void update(float dt);

    // The enabled virtual camera that should be live now, or null.
    VirtualCamera* best();
    CameraBrain* brain() const;
    Camera* mainCamera() const;

    void add(VirtualCamera* c);
    void remove(VirtualCamera* c);
    void add(CameraBrain* b);
    void remove(CameraBrain* b);
    void add(Camera* c);
    void remove(Camera* c);
    const std::vector<Ref<Camera>>& cameras() const { return cameras_; }

private:
    Scene& scene_;
    std::vector<Ref<VirtualCamera>> virtualCameras_;
    std::vector<Ref<CameraBrain>> brains_;
    std::vector<Ref<Camera>> cameras_;
    uint64_t stamp_ = 0;
};

// The name of the live virtual camera's object ("" when there is none).
std::string liveCameraName(Scene& scene);
