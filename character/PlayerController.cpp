#include "character/PlayerController.h"

#include <algorithm>
#include <cmath>

#include "carry/CollisionController.h"
#include "carry/StackCollect.h"
#include "character/CameraManager.h"
#include "character/CameraSettings.h"
#include "character/Motion.h"
#include "character/controlSettings.h"
#include "core/Globals.h"
#include "hole/Text3D.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/Transform.h"
#include "platform/Tween.h"
#include "platform/anim/Animator.h"
#include "platform/physics/NavMeshAgent.h"
#include "platform/render/VirtualCamera.h"
#include "upgrades/CharacterUpgradeSettings.h"
#include "upgrades/UpgradeRules.h"

namespace {
constexpr float kPixelsPerDragUnit = 10.0f;     // dX and dX_Sum count tens of pixels
constexpr float kRunnerGainDivisor = 25.0f;     // sideways step = controlSensivity x pixels / 250
constexpr float kAnimationRotDecay = 200.0f;    // runner blend angle's return, degrees per second
constexpr float kAnimationRotSnap = 5.0f;       // below this size it snaps to 0
constexpr float kJoystickTurnUnit = 100.0f;     // sensivity counts hundreds of degrees per second
constexpr float kCameraPullBack = 2.5f;         // follow point backs off 2.5 x VerticalDamping
constexpr float kCameraSettle = 0.1f;           // close enough to the follow point's target
constexpr float kArrival = 0.1f;                // the scripted walk is there within this distance
constexpr float kWalkTurnRate = 300.0f;         // degrees per second while walking
constexpr float kAlignSeconds = 1.0f;           // turning to face as the target does
constexpr float kPulseRate = 5.0f;              // phase per second of the scale pulse
constexpr float kPulseSize = 0.2f;
constexpr float kPi = 3.1415927f;
constexpr float kRadToDeg = 57.29578f;
constexpr float kTextHeight = 2.0f;             // upgrade text above the body

// The designer's tuning when set, else the assets' own defaults (a half-built scene still steers).
const controlSettings& steering(const controlSettings* s) {
    static const controlSettings defaults;
    return s ? *s : defaults;
}
const CameraSettings& lag(const CameraSettings* s) {
    static const CameraSettings defaults;
    return s ? *s : defaults;
}

float sign(float v) { return v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f); }

// A handler that calls `m` on the character while it lives, and does nothing once it is gone.
PlayerController::Handler bind(PlayerController* p, void (PlayerController::*m)()) { return {Ref<PlayerController>(p), m}; }

void runHandlers(const std::vector<PlayerController::Handler>& list) {
    // Index loop: a handler may empty the list (control switched off mid-frame); the copy (a handle and a
    // method) keeps the running one whole.
    for (size_t i = 0; i < list.size(); ++i) {
        PlayerController::Handler h = list[i];
        h();
    }
}
}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Fields and life cycle

void PlayerController::reflect(FieldVisitor& v) {
    v.field("ControlType", ControlType, kControlsNames);
    v.field("moveSelect", moveSelect, kMoveNames);
    v.field("character_Settings", character_Settings);
    v.field("_characterUpgradeSettings", _characterUpgradeSettings);
    v.field("camera_Settings", camera_Settings);
    v.field("cameraFollowPoint", cameraFollowPoint);
    v.field("PlayerCam", PlayerCam);
    v.field("animator", animator);
    v.field("navmeshAgent", navmeshAgent);
    v.field("playerFirstPos", playerFirstPos);
    v.field("camFirstPoint", camFirstPoint);
    v.field("firstPressPos", firstPressPos);
    v.field("secondPressPos", secondPressPos);
    v.field("direction", direction);
    v.field("Xmove", Xmove);
    v.field("preX", preX);
    v.field("dX", dX);
    v.field("dX_Sum", dX_Sum);
    v.field("pressJoystick", pressJoystick);
    v.field("animationRot", animationRot);
    v.field("magnet", magnet);
    v.field("_stackCollect", _stackCollect);
    v.field("pointText", pointText);
    v.method("GameStart", [this] { GameStart(); });
    v.method("PlayerControlDeActive", [this] { PlayerControlDeActive(); });
    v.method("CharacterScaling", [this] { CharacterScaling(); });
}

Transform& PlayerController::root() const {
    Transform* p = transform().parent();
    return p ? *p : transform();
}

void PlayerController::onCreate() {
    _instance = this;
    playerFirstPos = transform().position();
    if (Transform* fp = cameraFollowPoint.get()) camFirstPoint = fp->localPosition();
    Init();
}

void PlayerController::Init() {
    // The camera manager is created before the character; without one the designer's PlayerCam stands.
    if (CameraManager* cams = CameraManager::Instance()) PlayerCam = cams->vCamPlayer;
    direction = root().forward();

    OnControl.clear();
    OnControl.push_back(bind(this, moveSelect == Move::PressMove ? &PlayerController::pressMove
                                                                 : &PlayerController::autoMove));
    switch (ControlType) {
        case Controls::runner: OnControl.push_back(bind(this, &PlayerController::runnerControl)); break;
        case Controls::joystick:
            OnControl.push_back(bind(this, &PlayerController::joystickControl));
            if (VirtualCamera* cam = PlayerCam.get()) {
                cam->follow = &root();
                cam->lookAt = &root();
            }
            break;
        case Controls::swing: OnControl.push_back(bind(this, &PlayerController::swingControl)); break;
        case Controls::none: break;
    }
}

void PlayerController::onFrame() {
    // The list is class-wide: only the current character walks it, so one _Update runs per handler.
    if (_instance.get() != this) return;
    runHandlers(OnUpdate);
    // The character camera keeps the whole carried column in view, its top clear of the top bar.
    if (VirtualCamera* cam = PlayerCam.get(); cam && _stackCollect.get()) {
        const StackCollect& stack = *_stackCollect.get();
        const float carrierHeight = stack.transform().localPosition().y;
        cam->frameHeight = stack.currentStackCount > 0
                               ? carrierHeight + float(stack.currentStackCount) * stack.stackStepOffset
                               : 0.0f;
    }
}

void PlayerController::onDisable() {
    // Leaving the scene (or being switched off) ends control; a newer character's list is not ours.
    if (!_instance || _instance.get() == this) OnUpdate.clear();
}

// ---------------------------------------------------------------------------------------------------------
// Control

void PlayerController::GameStart() {
    OnUpdate.push_back(bind(this, &PlayerController::_Update));
    if (Animator* a = animator.get()) a->SetBool("working", false);
}

void PlayerController::PlayerControlDeActive() {
    OnUpdate.clear();
    pressJoystick = false;
    secondPressPos = Input::mousePosition();
    dX = 0.0f;
    dX_Sum = 0.0f;
    if (moveSelect == Move::PressMove) {
        StartSequence(smoothStop());
        StartSequence(CameraVerticalMove(0.0f, false));
        playerStop();
    }
}

void PlayerController::_Update() {
    generalControl();
    runHandlers(OnControl);
}

void PlayerController::generalControl() {
    const controlSettings& s = steering(character_Settings);
    const glm::vec2 pointer = Input::mousePosition();
    const float dt = Time::deltaTime();

    if (Input::GetMouseButtonDown(0)) {
        preX = pointer.x;
        dX = 0.0f;
        dX_Sum = 0.0f;
        firstPressPos = pointer;
        pressJoystick = true;
        if (moveSelect == Move::PressMove)
            StartSequence(CameraVerticalMove(lag(camera_Settings).VerticalDamping, true));
    }
    if (pressJoystick) {  // on the press frame itself this yields 0
        dX = (pointer.x - preX) / kPixelsPerDragUnit;
        dX_Sum += dX;
        secondPressPos = pointer;
        preX = pointer.x;
    }
    if (Input::GetMouseButtonUp(0)) {
        secondPressPos = pointer;
        dX = 0.0f;
        dX_Sum = 0.0f;
        pressJoystick = false;
        if (moveSelect == Move::PressMove) {
            StartSequence(smoothStop());
            StartSequence(CameraVerticalMove(0.0f, false));
            playerStop();
        }
    }
    // |swingSensivity x dX_Sum / 100| never exceeds 1 (a sensitivity of 0 leaves nothing to bound).
    if (s.swingSensivity > 0.0f) {
        float bound = 100.0f / s.swingSensivity;
        dX_Sum = std::clamp(dX_Sum, -bound, bound);
    }
    // Speed from this frame's step, so the step per frame is controlSensivity x pixels / 250 whatever
    // the frame rate. A paused frame (time scale 0) makes no step at all.
    Xmove = dt > 0.0f ? s.controlSensivity * dX / (dt * kRunnerGainDivisor) : 0.0f;
}

float PlayerController::currentSpeed() const {
    if (!_characterUpgradeSettings) return 0.0f;
    return UpgradeRules::ValueAt(_characterUpgradeSettings->characterSpeed, Globals::characterSpeedLevel);
}

void PlayerController::move() {
    // The vector is a world direction (the root's facing, or the steered one), so it is applied along the
    // world's axes: applied in the root's own axes it would be turned a second time by the root's yaw and
    // a root placed facing sideways would run off at an angle to where it looks.
    const glm::vec3 v = ControlType == Controls::runner ? root().forward() : direction;
    root().translate(v * Time::deltaTime() * currentSpeed(), true);
}

void PlayerController::autoMove() { move(); }

void PlayerController::pressMove() {
    if (pressJoystick) move();
}

// ---------------------------------------------------------------------------------------------------------
// Steering

void PlayerController::runnerControl() {
    const controlSettings& s = steering(character_Settings);
    const float dt = Time::deltaTime();
    Transform& body = transform();

    if (Xmove != 0.0f) {
        // Towards the band's edge on the side of the drag, never past it.
        glm::vec3 p = body.position();
        glm::vec3 edge(playerFirstPos.x + sign(Xmove) * s.HorizontalBounding, p.y, p.z);
        body.setPosition(Motion::MoveTowards(p, edge, dt * std::abs(Xmove)));
        animationRot = directionSet(1.0f);
        playerMovingDirection(animationRot);
    } else if (std::abs(animationRot) > kAnimationRotSnap) {
        // Back towards 0 at a fixed rate. A slow frame whose step is larger than the angle lands on 0
        // rather than overshooting to the other side (which could swing back and forth for ever).
        float step = kAnimationRotDecay * dt;
        if (animationRot > 0.0f) animationRot = std::max(0.0f, animationRot - step);
        else if (animationRot < 0.0f) animationRot = std::min(0.0f, animationRot + step);
        playerMovingDirection(animationRot);
    } else {
        animationRot = 0.0f;
        if (pressJoystick) playerMovingDirection(0.0f);
    }
    followPointTrackBody();
}

float PlayerController::directionSet(float GO) {
    const glm::vec2 pointer = Input::mousePosition();
    secondPressPos = pointer;
    glm::vec2 v = pointer - firstPressPos;
    float len = glm::length(v);
    v = len > 0.00001f ? v / len : glm::vec2(0.0f);
    direction = GO == 1.0f ? glm::vec3(v.x, 0.0f, 1.0f) : glm::vec3(v.x, 0.0f, v.y);
    return std::atan2(v.x, direction.z) * kRadToDeg;
}

void PlayerController::joystickControl() {
    const float RotY = directionSet(0.0f);
    if (!pressJoystick) return;
    Transform& body = transform();
    float maxTurn = steering(character_Settings).sensivity * kJoystickTurnUnit * Time::deltaTime();
    body.setRotation(Motion::RotateTowards(body.rotation(), quatFromEuler(glm::vec3(0.0f, RotY, 0.0f)), maxTurn));
    playerMovingDirection(RotY);
}

void PlayerController::swingControl() {
    const controlSettings& s = steering(character_Settings);
    Transform& r = root();
    const glm::vec3 e = r.eulerAngles();
    float roll = dX_Sum != 0.0f ? sign(dX_Sum) * s.maxTurnAngle * std::abs(s.swingSensivity * dX_Sum / 100.0f) : 0.0f;
    r.setRotation(Motion::RotateTowards(r.rotation(), quatFromEuler(glm::vec3(e.x, e.y, roll)),
                                        s.turnSmooth * Time::deltaTime()));
    followPointTrackBody();
}

void PlayerController::playerMovingDirection(float RotY) {
    Animator* a = animator.get();
    if (!a) return;
    a->speed = 1.0f + 0.1f * static_cast<float>(Globals::characterSpeedLevel);
    float yaw = transform().localEulerAngles().y;
    float angle = glm::radians(yaw - RotY + 90.0f);
    setBlend(std::cos(angle), std::sin(angle));
}

void PlayerController::setBlend(float x, float y) {
    if (Animator* a = animator.get()) {
        a->SetFloat("x", x);
        a->SetFloat("y", y);
    }
}

void PlayerController::followPointTrackBody() {
    Transform* fp = cameraFollowPoint.get();
    if (!fp) return;
    glm::vec3 lp = fp->localPosition();
    lp.x = -(transform().localPosition().x * lag(camera_Settings).HorizontalDamping);
    fp->setLocalPosition(lp);
}

// ---------------------------------------------------------------------------------------------------------
// Release and camera lag

void PlayerController::playerStop() {
    const float yaw = transform().localEulerAngles().y;
    const float angle = glm::radians(yaw + 90.0f);
    const float seconds = 2.0f * currentSpeed() / steering(character_Settings).SmoothStop;
    Tween::value(this, std::cos(angle), 0.0f, seconds).onUpdate([this](float v) {
        if (Animator* a = animator.get()) a->SetFloat("x", v);
    });
    Tween::value(this, std::sin(angle), 0.0f, seconds).onUpdate([this](float v) {
        if (Animator* a = animator.get()) a->SetFloat("y", v);
    });
}

Sequence PlayerController::smoothStop() {
    // The speed is taken once: an upgrade bought mid-glide changes the next one, not this one. A release
    // where the press began does not glide.
    float glide = secondPressPos == firstPressPos ? 0.0f : currentSpeed();
    const glm::vec3 along = transform().forward();
    while (glide > 0.0f && !pressJoystick) {
        const float dt = Time::deltaTime();
        glide = std::max(0.0f, glide - steering(character_Settings).SmoothStop * dt);
        root().translate(along * dt * glide, true);  // a world direction, as in move()
        co_await NextFrame();
    }
    if (Animator* a = animator.get()) a->speed = 1.0f;
}

Sequence PlayerController::CameraVerticalMove(float moveDistance, bool pressActive) {
    while (true) {
        Transform* fp = cameraFollowPoint.get();
        if (!fp) co_return;
        glm::vec3 lp = fp->localPosition();
        glm::vec3 target(lp.x, lp.y, camFirstPoint.z - kCameraPullBack * moveDistance);
        if (glm::distance(lp, target) <= kCameraSettle || pressJoystick != pressActive) co_return;
        float t = std::clamp(lag(camera_Settings).VerticalDampingSpeed * Time::deltaTime(), 0.0f, 1.0f);
        fp->setLocalPosition(glm::mix(lp, target, t));
        co_await NextFrame();
    }
}

// ---------------------------------------------------------------------------------------------------------
// Scripted motions

void PlayerController::PlayerSetDestination(Transform* targetPosTR) {
    if (StackCollect* stack = _stackCollect.get()) stack->DisperseCollected();
    if (targetPosTR) StartSequence(MoveTarget(Ref<Transform>(targetPosTR)));
}

Sequence PlayerController::MoveTarget(Ref<Transform> targetPosTR) {
    if (NavMeshAgent* agent = navmeshAgent.get()) agent->isStopped = false;
    float timer = 0.0f;

    // Approach: run along the agent's path, the body turning to face where the agent is heading.
    while (targetPosTR && glm::distance(root().position(), targetPosTR->position()) > kArrival) {
        setBlend(0.0f, 1.0f);
        glm::vec3 velocity(0.0f);
        if (NavMeshAgent* agent = navmeshAgent.get()) {
            agent->SetDestination(targetPosTR->position());
            velocity = agent->velocity();
        }
        Transform& body = transform();
        glm::vec3 e = body.eulerAngles();
        glm::quat facing = quatFromEuler(glm::vec3(e.x, Motion::YawOf(velocity), e.z));
        body.setRotation(Motion::RotateTowards(body.rotation(), facing, kWalkTurnRate * Time::deltaTime()));
        co_await NextFrame();
    }

    // Align: stand still and turn to face exactly as the target does.
    while (targetPosTR && timer < kAlignSeconds) {
        timer += Time::deltaTime();
        setBlend(0.0f, 0.0f);
        if (NavMeshAgent* agent = navmeshAgent.get()) agent->SetDestination(targetPosTR->position());
        Transform& body = transform();
        body.setRotation(Motion::Nlerp(body.rotation(), targetPosTR->rotation(), std::min(timer, 1.0f)));
        co_await NextFrame();
    }

    if (NavMeshAgent* agent = navmeshAgent.get()) agent->isStopped = true;
    if (!targetPosTR) co_return;  // the spot went away with its platform: stop where we are
    if (Animator* a = animator.get()) a->SetBool("working", true);
}

void PlayerController::CharacterScaling() { StartSequence(Scaling()); }

Sequence PlayerController::Scaling() {
    float c = 0.0f;
    do {
        c += kPulseRate * Time::deltaTime();
        transform().setLocalScale(glm::vec3(1.0f + kPulseSize * std::sin(c)));
        co_await NextFrame();
    } while (c < kPi);
    transform().setLocalScale(glm::vec3(1.0f));
}

void PlayerController::UpgradeTextSpawn(const std::string& upgradeName) {
    if (!pointText) return;
    GameObject* o = Instantiate(pointText, transform().position() + glm::vec3(0.0f, kTextHeight, 0.0f),
                                glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    if (!o) return;
    if (Text3D* text = o->GetComponent<Text3D>()) text->PointInit(upgradeName);
}
