#include "platform/anim/Animator.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/constants.hpp>

#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/Transform.h"

namespace {
const char* const kPartNames[] = {"Body", "LegL", "LegR", "ArmL", "ArmR"};
constexpr float kTwoPi = glm::two_pi<float>();
constexpr float kBreathRate = 0.5f;    // idle breaths per second
constexpr float kHammerRate = 2.0f;    // working strokes per second
constexpr float kRunBob = 0.06f;       // body lift at each step of a full run
constexpr float kBreathLift = 0.01f;
constexpr float kRunPitch = 8.0f;      // forward lean of a full run
constexpr float kHammerRaise = 70.0f;  // working arm raised forward, and its stroke either side
constexpr float kHammerStroke = 35.0f;
constexpr float kCarryReach = 50.0f;   // arms reach back to hold the load on the back

Transform* findByName(Transform* root, const std::string& name) {
    for (Transform* c : root->children()) {
        if (c->gameObject()->name == name) return c;
        if (Transform* t = findByName(c, name)) return t;
    }
    return nullptr;
}

float approach(float current, float target, float rate, float dt) {
    return current + (target - current) * std::clamp(rate * dt, 0.0f, 1.0f);
}
}  // namespace

Animator::Animator() {
    // The parameters the character's pose reads exist from the start, so data and queries can name them.
    floats_["x"] = 0.0f;
    floats_["y"] = 0.0f;
    bools_["working"] = false;
    bools_["carrying"] = false;
}

float Animator::GetFloat(const std::string& name) const {
    auto it = floats_.find(name);
    return it == floats_.end() ? 0.0f : it->second;
}

bool Animator::GetBool(const std::string& name) const {
    auto it = bools_.find(name);
    return it != bools_.end() && it->second;
}

void Animator::reflect(FieldVisitor& v) {
    v.field("speed", speed, Range{0, 100});
    v.field("model", model);
    v.field("strideRate", strideRate, Range{0, 10});
    v.field("legSwing", legSwing, Range{0, 90});
    v.field("armSwing", armSwing, Range{0, 90});
    v.field("leanAngle", leanAngle, Range{0, 45});
    v.field("blendRate", blendRate, Range{0, 100});
    // The parameters, by their own names (map keys are stable, so their texts outlive this call).
    for (auto& [name, value] : floats_) v.field(name.c_str(), value);
    for (auto& [name, value] : bools_) v.field(name.c_str(), value);
}

void Animator::findParts() {
    Transform* root = model ? model.get() : &transform();
    posedModel_ = root;
    for (int p = 0; p < PartCount; ++p) {
        Bone& b = bones_[p];
        Transform* t = findByName(root, kPartNames[p]);
        b.t = t;
        if (t) {
            b.restPosition = t->localPosition();
            b.restRotation = t->localRotation();
        }
    }
    partsFound_ = true;
}

void Animator::pose(Part p, float pitch, float roll, float lift) {
    Bone& b = bones_[p];
    Transform* t = b.t.get();
    if (!t) return;
    t->setLocalRotation(b.restRotation * quatFromEuler(glm::vec3(pitch, 0.0f, roll)));
    t->setLocalPosition(b.restPosition + glm::vec3(0.0f, lift, 0.0f));
}

void Animator::onAfterFrame() {
    Transform* root = model ? model.get() : &transform();
    if (!partsFound_ || !posedModel_.sameTarget(Ref<Transform>(root))) findParts();

    const float dt = Time::deltaTime();
    const float x = GetFloat("x"), y = GetFloat("y");
    run_ = approach(run_, std::clamp(std::sqrt(x * x + y * y), 0.0f, 1.0f), blendRate, dt);
    lean_ = approach(lean_, std::clamp(x, -1.0f, 1.0f), blendRate, dt);
    work_ = approach(work_, GetBool("working") ? 1.0f : 0.0f, blendRate, dt);
    carry_ = approach(carry_, GetBool("carrying") ? 1.0f : 0.0f, blendRate, dt);

    const float s = std::max(speed, 0.0f) * dt * kTwoPi;
    runPhase_ = std::fmod(runPhase_ + s * strideRate, kTwoPi);
    idlePhase_ = std::fmod(idlePhase_ + s * kBreathRate, kTwoPi);
    workPhase_ = std::fmod(workPhase_ + s * kHammerRate, kTwoPi);

    const float stride = std::sin(runPhase_);
    const float legs = legSwing * run_ * stride;
    pose(LegL, legs, 0.0f, 0.0f);
    pose(LegR, -legs, 0.0f, 0.0f);

    // Arms swing against the legs while running; working raises the right arm into a hammering stroke;
    // carrying overrides both and holds the load behind.
    const float swing = -armSwing * run_ * stride;
    const float hammer = -(kHammerRaise + kHammerStroke * std::sin(workPhase_)) * work_;
    const float armL = swing * (1.0f - carry_) + kCarryReach * carry_;
    const float armR = (swing * (1.0f - work_) + hammer) * (1.0f - carry_) + kCarryReach * carry_;
    pose(ArmL, armL, 0.0f, 0.0f);
    pose(ArmR, armR, 0.0f, 0.0f);

    const float lift = kRunBob * run_ * std::abs(stride) + kBreathLift * (1.0f - run_) * std::sin(idlePhase_);
    pose(Body, kRunPitch * run_, -leanAngle * lean_ * run_, lift);
}
