#include "hole/HoleController.h"

#include <deque>

#include "character/Motion.h"
#include "core/Globals.h"
#include "core/SaveKeys.h"
#include "hole/HoleManager.h"
#include "platform/Engine.h"
#include "platform/Fields.h"
#include "platform/GameObject.h"
#include "platform/physics/Collider.h"
#include "upgrades/HoleUpgradeSettings.h"

using ObserverSystem::NotificationType;

void HoleController::reflect(FieldVisitor& v) {
    v.field("_holeUpgradeSettings", _holeUpgradeSettings);
    v.field("cameraFollowPoint", cameraFollowPoint);
    v.field("firstPressPos", firstPressPos);
    v.field("secondPressPos", secondPressPos);
    v.field("currentSwipe", currentSwipe);
    v.field("press", press);
    v.field("objPosition", objPosition);
    v.field("camFirstPosition", camFirstPosition);
    v.field("_collider", _collider);
    v.method("GameStart", [this] { GameStart(); });
    v.method("HoleControlDeActive", [this] { HoleControlDeActive(); });
}

void HoleController::onCreate() {
    _collider = gameObject()->GetComponent<Collider>();
    _instance = this;
    Init();
}

// The lists are class-wide and outlive the scene: a controller made after a reload starts them afresh, so
// it never runs the handlers of the one it replaced.
void HoleController::Init() {
    OnControl.clear();
    OnUpdate.clear();
    OnControl.push_back({Ref<HoleController>(this), &HoleController::pressMove});
    if (Transform* follow = cameraFollowPoint.get()) camFirstPosition = follow->position();
}

void HoleController::onFirstFrame() {
    if (auto* hub = ObserverSystem::ObserverManager::Instance()) hub->RegisterObserver(this, ObserverSystem::SubjectType::GameState);
}

void HoleController::invoke(const HandlerList& list) {
    // A handler may change the lists: those listed when the walk began run. The copies are kept from frame
    // to frame, one for each depth (a handler walks the other list), so a walk allocates nothing.
    static std::deque<HandlerList> copies;
    static size_t depth = 0;
    if (copies.size() <= depth) copies.emplace_back();
    HandlerList& copy = copies[depth];
    copy.assign(list.begin(), list.end());
    ++depth;
    for (const Handler& h : copy) h();
    --depth;
}

void HoleController::onFrame() {
    if (!OnUpdate.empty()) invoke(OnUpdate);
}

void HoleController::OnNotify(NotificationType notificationType) {
    // Only the level's first play starts the hole at Start; later runs start it from the upgrade panel.
    if (notificationType == NotificationType::Start && Prefs::GetInt(SaveKeys::gameopened) == 0) GameStart();
}

void HoleController::GameStart() {
    if (Collider* c = _collider.get()) c->setEnabled(true);
    OnUpdate.push_back({Ref<HoleController>(this), &HoleController::_Update});
}

void HoleController::HoleControlDeActive() {
    StartSequence(HoleSetStartPos());
    OnUpdate.clear();
    secondPressPos = Input::mousePosition();
    currentSwipe = secondPressPos - firstPressPos;
    press = false;
}

void HoleController::pressMove() {
    if (press) move();
}

void HoleController::_Update() {
    generalControl();
    if (!OnControl.empty()) invoke(OnControl);
}

// Runs before the move in the same frame, so the touch-down frame moves nothing (no drag yet) and the
// release frame moves nothing (press already clear).
void HoleController::generalControl() {
    if (Input::GetMouseButtonDown(0)) {
        firstPressPos = Input::mousePosition();
        press = true;
    }
    if (Input::GetMouseButton(0)) secondPressPos = Input::mousePosition();
    if (Input::GetMouseButtonUp(0)) {
        secondPressPos = Input::mousePosition();
        currentSwipe = secondPressPos - firstPressPos;
        press = false;
    }
}

// The speed level is clamped into the table: a level the table does not hold never reads past its end.
float HoleController::bodySpeed() const {
    if (!_holeUpgradeSettings) return 0.0f;
    return UpgradeRules::ValueAt(_holeUpgradeSettings->holeSpeed, Globals::holeSpeedLevel);
}

float HoleController::holeSpeed() const {
    if (!_holeUpgradeSettings || _holeUpgradeSettings->holeSpeed.empty()) return 0.0f;
    float speed = bodySpeed() * (1.0f + float(Globals::holeRadiusLevel) * -kRadiusSlowdown);
    float slowest = _holeUpgradeSettings->holeSpeed[0];
    return speed < slowest ? slowest : speed;
}

static glm::vec2 unitOrZero(glm::vec2 v) {
    float len = glm::length(v);
    return len > HoleController::kMinSwipe ? v / len : glm::vec2(0.0f);
}

static glm::vec3 unitOrZero(glm::vec3 v) {
    float len = glm::length(v);
    return len > HoleController::kMinSwipe ? v / len : glm::vec3(0.0f);
}

// Lower bound first, then the upper: with a margin so large that the range is empty, the upper bound wins.
static float clampLowerFirst(float v, float lo, float hi) {
    if (v < lo) v = lo;
    if (v > hi) v = hi;
    return v;
}

void HoleController::move() {
    const float dt = Time::deltaTime();
    secondPressPos = Input::mousePosition();
    currentSwipe = unitOrZero(Input::mousePosition() - firstPressPos);
    glm::vec3 direction = unitOrZero(glm::vec3(currentSwipe.x, 0.0f, currentSwipe.y));

    objPosition += direction * dt * holeSpeed();
    const float s = transform().localScale().x;
    objPosition.x = clampLowerFirst(objPosition.x, s - kHalfWidth, kHalfWidth - s);
    objPosition.z = clampLowerFirst(objPosition.z, s - kNearZ, kFarZ - s);

    const float chase = bodySpeed();
    Transform* body = transform().parent() ? transform().parent() : &transform();
    body->setPosition(Motion::MoveTowards(body->position(), objPosition, dt * chase));

    if (Transform* follow = cameraFollowPoint.get()) {
        glm::vec3 to(objPosition.x, objPosition.y, camFirstPosition.z);
        follow->setPosition(glm::mix(follow->position(), to, glm::clamp(dt * chase, 0.0f, 1.0f)));
    }
}

Sequence HoleController::HoleSetStartPos() {
    co_await Wait(kReturnDelay);
    if (HoleManager* m = HoleManager::Instance()) m->HolePositionReset();
}
