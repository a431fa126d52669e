#include "hole/Dedector.h"

#include "core/Globals.h"
#include "hole/Environments.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"

static Environments* environmentOf(Collider& other) {
    GameObject* o = other.gameObject();
    return o ? o->GetComponent<Environments>() : nullptr;
}

static Rigidbody* bodyOf(Environments& e) {
    return e.rb ? e.rb.get() : e.gameObject()->GetComponent<Rigidbody>();
}

// Still standing on the upper ground (which is at y = 0), not falling through the opening.
static bool onUpperGround(Environments& e) { return e.transform().position().y >= 0.0f; }

bool Dedector::Unlocked(const Environments& e) { return Globals::holeRadiusLevel >= e.collectLevel; }

void Dedector::onTriggerEnter(Collider& other) {
    Environments* e = environmentOf(other);
    if (!e || !e->collectActive || !Unlocked(*e)) return;
    e->collectActive = false;
    e->triggerActive = true;
    if (Rigidbody* body = bodyOf(*e)) body->setKinematic(false);
    e->ForceObject(&transform());
}

void Dedector::onTriggerStay(Collider& other) {
    Environments* e = environmentOf(other);
    if (!e || !e->collectActive || Unlocked(*e)) return;
    e->collectActive = false;
    e->triggerActive = true;
    e->ForceLockedObject(&transform());
}

void Dedector::onTriggerExit(Collider& other) {
    Environments* e = environmentOf(other);
    if (!e) return;
    if (Unlocked(*e) && onUpperGround(*e)) {
        e->triggerActive = false;
        StartSequence(EnvironmentRB_Set(e));
    }
    if (!e->collectActive && !Unlocked(*e) && onUpperGround(*e)) e->triggerActive = false;
}

// An unlocked object that slid off the hole freezes again 1.5 s later, unless it came back to the hole in
// the meantime or has started to fall. The second look after the 0.5 s wait keeps an object that came back
// late from freezing in mid-pull (it would hang over the opening for good).
Sequence Dedector::EnvironmentRB_Set(Ref<Environments> collectable) {
    float counter = 0.0f;
    while (counter < kComeBackWindow) {
        counter += Time::deltaTime();
        if (!collectable || collectable->triggerActive) co_return;
        co_await NextFrame();
    }
    if (!collectable || !onUpperGround(*collectable)) co_return;
    co_await Wait(kFreezeDelay);
    if (!collectable || collectable->triggerActive || !onUpperGround(*collectable)) co_return;
    if (Rigidbody* body = bodyOf(*collectable)) body->setKinematic(true);
}
