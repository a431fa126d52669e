#include "economy/Banknot.h"

#include <algorithm>
#include <glm/glm.hpp>

#include "character/PlayerController.h"
#include "core/Settings.h"
#include "flow/GameManager.h"
#include "flow/SoundManager.h"
#include "platform/Engine.h"
#include "platform/Services.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"

namespace {
constexpr float kArriveDistance = 0.3f;  // the note is taken in this close to its target

glm::vec3 moveTowards(const glm::vec3& from, const glm::vec3& to, float maxStep) {
    glm::vec3 d = to - from;
    float len = glm::length(d);
    if (len <= maxStep || len == 0.0f) return to;
    return from + d / len * maxStep;
}
}  // namespace

void Banknot::reflect(FieldVisitor& v) {
    v.field("banknotValue", banknotValue);
    v.field("motionSpeed", motionSpeed, Range{0, 1000});
    v.field("target", target);
    v.field("mnyCollect", mnyCollect);
}

void Banknot::onTriggerEnter(Collider& other) {
    if (!other.gameObject()->GetComponent<PlayerController>()) return;
    // The note's own collider is switched off at the first pickup; a second entry reported in the same
    // physics step finds it off and credits nothing.
    Collider* own = gameObject()->GetComponent<Collider>();
    if (own && !own->enabled()) return;
    if (mnyCollect) mnyCollect->moneyNum -= 1;
    if (own) own->setEnabled(false);
    if (GameManager* gm = GameManager::Instance()) gm->MoneyUpdate(banknotValue);
    if (Rigidbody* body = gameObject()->GetComponent<Rigidbody>()) Destroy(body);
    StartSequence(Flight());
}

// Flies to the target; the step is (10 / distance) x motionSpeed per second, so the note speeds up as it
// closes in, and its scale eases toward the target's.
Sequence Banknot::Flight() {
    Transform& self = transform();
    while (target && glm::distance(self.position(), target->transform.position()) > kArriveDistance) {
        float dt = Time::deltaTime();
        glm::vec3 goal = target->transform.position();
        float d = glm::distance(self.position(), goal);
        self.setPosition(moveTowards(self.position(), goal, 10.0f / d * motionSpeed * dt));
        float k = std::clamp(motionSpeed * 0.1f * dt, 0.0f, 1.0f);
        self.setLocalScale(self.localScale() + (target->transform.localScale() - self.localScale()) * k);
        co_await NextFrame();
    }
    if (Haptics* h = Engine::get().haptics; h && Settings::IsOn(Settings::Vibration)) h->impactLight();
    if (SoundManager* s = SoundManager::Instance()) s->NotePicked();
    self.setParent(nullptr);
    Destroy(gameObject());
}
