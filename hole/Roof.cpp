/*
 * Makes the object's collider a trigger at the first frame, then lets a timed sequence turn it
 * solid again. While it is a trigger, an entering Collectable with roofPushActive set is told to
 * disperse; later contacts are ignored.
 */
#include "hole/Roof.h"

#include "carry/Collectable.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/physics/Collider.h"

void Roof::onFirstFrame() {
    collider_ = gameObject()->GetComponent<Collider>();
    if (Collider* c = collider_.get()) c->setTrigger(true);
    StartSequence(SetCollider());
}

void Roof::onTriggerEnter(Collider& other) {
    Collider* own = collider_.get();
    if (!own || !own->isTrigger()) return;
    Collectable* c = other.gameObject() ? other.gameObject()->GetComponent<Collectable>() : nullptr;
    if (c && c->roofPushActive) c->DisperseCollected();
}

Sequence Roof::SetCollider() {
    co_await Wait(kPushSeconds);
    if (Collider* c = collider_.get()) c->setTrigger(false);
    co_await Wait(kRemoveDelay);
    Destroy(this);
}
