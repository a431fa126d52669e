// Animator: drives the pose of a character model from named parameters.
//
// Game code sets float and bool parameters ("x" and "y" for the run blend, "working", "carrying") and a
// playback speed; once per frame, after all game work, the animator blends a simple procedural pose from
// them onto the model's parts: a run cycle whose strength is the length of (x, y) and whose lean follows x,
// a breathing idle, a hammering "working" pose and a "carrying" pose with the arms reaching back to hold
// the load. Parts are children (at any depth) of `model` named "Body", "LegL", "LegR", "ArmL" and "ArmR";
// a model without some of them simply poses the others.
#pragma once
#include <map>
#include <string>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/Component.h"
#include "platform/Fields.h"

class Transform;

class Animator : public Component {
public:
    Animator();

    float speed = 1.0f;      // playback speed: how fast every cycle of the pose runs
    Ref<Transform> model;    // whose parts are posed; this object when unset

    // Pose tuning, in degrees and cycles per second at playback speed 1.
    float strideRate = 1.6f;   // run steps per second at full blend
    float legSwing = 35.0f;    // legs' swing at full run
    float armSwing = 30.0f;    // arms' swing at full run
    float leanAngle = 10.0f;   // body roll at a full sideways blend
    float blendRate = 8.0f;    // how quickly the pose follows a change of parameters (per second)

    // Parameters. Setting one the animator has not seen adds it.
    void SetFloat(const std::string& name, float value) { floats_[name] = value; }
    float GetFloat(const std::string& name) const;
    void SetBool(const std::string& name, bool value) { bools_[name] = value; }
    bool GetBool(const std::string& name) const;

    void reflect(FieldVisitor& v) override;
    void onAfterFrame() override;

    // How far each pose is blended in now, 0 to 1 (the window's debug overlay and tests read these).
    float runWeight() const { return run_; }
    float workWeight() const { return work_; }
    float carryWeight() const { return carry_; }

private:
    enum Part { Body, LegL, LegR, ArmL, ArmR, PartCount };
    struct Bone {
        Ref<Transform> t;
        glm::vec3 restPosition{0.0f};
        glm::quat restRotation{1.0f, 0.0f, 0.0f, 0.0f};
    };
    void findParts();
    void pose(Part p, float pitch, float roll, float lift);

    std::map<std::string, float> floats_;
    std::map<std::string, bool> bools_;
    Bone bones_[PartCount];
    Ref<Transform> posedModel_;  // the model the bones were found under
    bool partsFound_ = false;
    float run_ = 0, lean_ = 0, work_ = 0, carry_ = 0;
    float runPhase_ = 0, idlePhase_ = 0, workPhase_ = 0;
};
