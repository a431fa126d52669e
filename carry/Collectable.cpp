#include "carry/Collectable.h"

#include "carry/CollectableList.h"
#include "core/SaveKeys.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"

namespace {
constexpr float kHalfThrow = 0.3f;        // seconds up, then seconds down after the push to the ground
constexpr float kDownPush = 500.0f;
constexpr float kRoofPushPause = 2.0f;    // seconds a knocked-off item is safe from roofs
constexpr float kLandingHeight = 1.0f;    // above the ground's y

glm::vec3 randomTorque() {
    float r3 = Random::Range(-2.0f, 2.0f), r4 = Random::Range(-2.0f, 2.0f), r5 = Random::Range(-2.0f, 2.0f);
    return {r3 * 1000.0f, r4 * 1000.0f, r5 * 1000.0f};
}
}  // namespace

void Collectable::reflect(FieldVisitor& v) {
    v.field("ground", ground);
    v.field("collectActive", collectActive);
    v.field("collectID", collectID, Range{0, 2});
    v.field("malzemeName", malzemeName);
    v.field("roofPushActive", roofPushActive);
    v.method("DisperseCollected", [this] { DisperseCollected(); });
}

void Collectable::onFirstFrame() {
    if (CollectableList* list = CollectableList::Instance()) list->Register(this);
    resetStoredCount();
    // Junk can be made and picked up within one frame (it lands in the magnet between two physics steps):
    // then it is already on the stack and is neither thrown nor landed.
    if (onStack_) return;
    if (Rigidbody* body = liveBody()) {
        float r1 = Random::Range(-0.3f, 0.3f), r2 = Random::Range(-0.3f, 0.3f);
        throwWith(*body, {r1 * 200.0f, 300.0f, r2 * 200.0f});
    }
    StartSequence(rotateCoin(++landingRun_));
}

void Collectable::DisperseCollected() {
    onStack_ = false;
    roofPushActive = false;
    StartSequence(roofPushTimer(++roofRun_));
    resetStoredCount();
    Rigidbody* body = liveBody();
    if (!body) body = gameObject()->AddComponent<Rigidbody>();
    float s = Random::Range(0, 2) == 0 ? -1.0f : 1.0f;
    float q1 = Random::Range(1.0f, 2.0f), q2 = Random::Range(1.0f, 2.0f);
    throwWith(*body, {s * q1 * 200.0f, 200.0f, q2 * 200.0f});
    StartSequence(rotateCoin(++landingRun_));
}

void Collectable::PickedUp() {
    onStack_ = true;
    ++landingRun_;
    ++roofRun_;
    if (Rigidbody* body = liveBody()) gameObject()->removeComponent(body);
    if (Collider* col = gameObject()->GetComponent<Collider>()) col->setTrigger(true);
}

void Collectable::throwWith(Rigidbody& body, const glm::vec3& force) {
    body.AddForce(force);
    body.AddTorque(randomTorque());
}

// The landing, 0.6 s after a throw: pushed down, then set upright on its ground without physics, and
// collectable a frame later.
Sequence Collectable::rotateCoin(int run) {
    co_await Wait(kHalfThrow);
    if (run != landingRun_) co_return;
    if (Rigidbody* body = liveBody()) body->AddForce({0.0f, -kDownPush, 0.0f});
    co_await Wait(kHalfThrow);
    if (run != landingRun_) co_return;
    if (Rigidbody* body = liveBody()) gameObject()->removeComponent(body);
    if (Collider* col = gameObject()->GetComponent<Collider>()) col->setTrigger(true);
    Transform& t = transform();
    glm::vec3 p = t.position();
    if (ground) p.y = ground->position().y + kLandingHeight;
    t.setPosition(p);
    t.setEulerAngles({0.0f, 180.0f, 0.0f});
    co_await NextFrame();
    if (run != landingRun_) co_return;
    collectActive = true;
}

Sequence Collectable::roofPushTimer(int run) {
    co_await Wait(kRoofPushPause);
    if (run == roofRun_) roofPushActive = true;
}

// A body already on its way out at the end of this frame counts as gone.
Rigidbody* Collectable::liveBody() const {
    for (auto& c : gameObject()->components())
        if (auto* body = dynamic_cast<Rigidbody*>(c.get()))
            if (!body->destroyRequested()) return body;
    return nullptr;
}

void Collectable::resetStoredCount() {
    if (!malzemeName.empty()) Prefs::SetInt(malzemeName, 0);
}
