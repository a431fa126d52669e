#include "carry/StackCollect.h"

#include "flow/SoundManager.h"

#include <algorithm>
#include <cmath>

#include "carry/Collectable.h"
#include "carry/CollectableList.h"
#include "carry/WaveTuning.h"
#include "character/Motion.h"
#include "character/PlayerController.h"
#include "core/SaveKeys.h"
#include "flow/VibratoManager.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/anim/Animator.h"
#include "platform/render/Camera.h"

namespace {
constexpr float kPi = 3.1415927f;
constexpr float kHopRate = 4.0f;          // a hop's timer grows by 4 x frame time: about 0.25 s per hop
constexpr float kHopPause = 0.1f;         // between the two hops
constexpr float kRestackDelay = 0.5f;     // after a delivery, before the column closes up
constexpr float kDeliveredLifetime = 4.0f;  // a delivered item is destroyed this long after it was chosen

glm::quat randomTumble() {
    float x = float(Random::Range(-180, 180)), y = float(Random::Range(-180, 180)), z = float(Random::Range(-180, 180));
    return quatFromEuler({x, y, z});
}
}  // namespace

void StackCollect::reflect(FieldVisitor& v) {
    v.field("oscillationHalfLife", oscillationHalfLife, Range{1, 100});
    v.field("collectionTrs", collectionTrs);
    v.field("stackStepOffset", stackStepOffset);
    v.field("_playerController", _playerController);
    v.field("currentStackCount", currentStackCount);
    v.field("collectActive", collectActive);
    v.field("scallingEffectActive", scallingEffectActive);
    v.field("scaleRatio", scaleRatio, Range{1, 5});
    v.field("scaleFrequency", scaleFrequency, Range{1, 10});
    v.field("scaleDamping", scaleDamping, Range{1, 30});
    v.field("firstSize", firstSize);
    v.method("ReverseCollectedList", [this] { ReverseCollectedList(); });
    v.method("CollectedListReset", [this] { CollectedListReset(); });
    v.method("DisperseCollected", [this] { DisperseCollected(); });
}

// ---------------------------------------------------------------------------------------------------------
// The follow, after every other write of the frame (hops, flights, re-stacks): each item trails the one
// below it horizontally and turns to the camera.
void StackCollect::onAfterFrame() {
    // Items destroyed by other code leave the column before anything touches them.
    std::erase_if(collectionTrs, [](const Ref<Collectable>& c) { return !c; });
    if (collectionTrs.empty()) return;
    float dt = Time::deltaTime();
    float speed = characterSpeed();
    Camera* cam = mainCamera(*gameObject()->scene());
    glm::vec3 camPos = cam ? cam->transform().position() : glm::vec3(0.0f);
    const glm::vec3* camera = cam ? &camPos : nullptr;

    followObj(transform(), collectionTrs[0]->transform(), 0, dt, speed, camera);
    for (size_t i = 0; i + 1 < collectionTrs.size(); ++i)
        followObj(collectionTrs[i]->transform(), collectionTrs[i + 1]->transform(), int(i), dt, speed, camera);
}

void StackCollect::followObj(Transform& obj1, Transform& obj2, int multiply, float dt, float speed,
                             const glm::vec3* camera) {
    glm::vec3 leader = obj1.position();
    glm::vec3 follower = obj2.position();
    glm::vec3 target(leader.x, follower.y, leader.z);  // trails horizontally, keeps its height
    // Faster when the character is faster and when the item has fallen farther behind; each level up a
    // little slower. A step below zero (a very tall column on a very slow character) stands still rather
    // than backing away.
    float d = glm::distance(follower, leader);
    float step = dt * ((0.2f * d + 1.5f) * speed - 0.015f * float(multiply)) * oscillationHalfLife * 0.1f;
    obj2.setPosition(Motion::MoveTowards(follower, target, step));
    if (camera) obj2.lookAt(*camera);
}

// ---------------------------------------------------------------------------------------------------------
// Pickup

void StackCollect::Collecting(Collectable* collectable) {
    if (!collectActive || !collectable || carries(collectable)) return;
    firstSize = collectable->transform().localScale();
    collectable->collectActive = false;
    collectable->roofPushActive = false;
    collectable->PickedUp();
    collectionTrs.push_back(collectable);
    currentStackCount = int(collectionTrs.size());
    if (SoundManager* s = SoundManager::Instance()) s->PickedUp(currentStackCount - 1);
    setCarrying(true);
    StartSequence(ComeToMe(collectable, currentStackCount - 1));
    if (scallingEffectActive) StartSequence(scaleCalling());
}

// Two hops onto level `_currentStackCount`: up to a tumbling scatter point above the carrier, then down onto
// its place, each about 0.25 s with 0.1 s between. They end early if the item leaves the column.
Sequence StackCollect::ComeToMe(Ref<Collectable> collectable, int _currentStackCount) {
    if (!collectable) co_return;
    glm::vec3 p0 = collectable->transform().position();
    glm::quat r0 = collectable->transform().rotation();
    float ox = Random::Range(-0.5f, 0.5f);
    float oy = Random::Range(-0.5f, 1.0f) + stackStepOffset * float(_currentStackCount);
    float oz = Random::Range(-0.5f, 0.5f);
    glm::quat tumble = randomTumble();
    glm::quat rest = quatFromEuler({0.0f, float(Random::Range(-15, 15)), 0.0f});

    co_await hop(collectable, p0, r0, {&transform(), {ox, oy, oz}, tumble});
    if (!collectable) co_return;
    p0 = collectable->transform().position();
    r0 = collectable->transform().rotation();
    co_await Wait(kHopPause);
    Hop down{&transform(), {0.0f, stackStepOffset * float(_currentStackCount), 0.0f}, rest};
    down.localRotation = true;
    co_await hop(collectable, p0, r0, down);
}

// One hop from p0, r0 to the anchor's current position plus the offset, turning to `turnTo` (or the anchor's
// rotation); t grows by 4 x frame time, so it takes about 0.25 s.
Sequence StackCollect::hop(Ref<Collectable> item, glm::vec3 p0, glm::quat r0, Hop how) {
    float t = 0.0f;
    while (t < 1.0f) {
        t += kHopRate * Time::deltaTime();
        if (!item || (how.whileCarried && !carries(item.get()))) co_return;
        if (Transform* anchor = how.anchor.get()) {
            float k = std::min(t, 1.0f);
            Transform& tr = item->transform();
            tr.setPosition(p0 + (anchor->position() + how.offset - p0) * k);
            glm::quat q = Motion::Nlerp(r0, how.turnWithAnchor ? anchor->rotation() : how.turnTo, k);
            if (how.localRotation) tr.setLocalRotation(q);
            else tr.setRotation(q);
        }
        co_await NextFrame();
    }
}

// The wave: a pulse on each item from the top down, one every 0.1 / scaleFrequency s, over the column as it
// stands at each step.
Sequence StackCollect::scaleCalling() {
    for (size_t a = 0; a < collectionTrs.size(); ++a) {
        const Ref<Collectable>& item = collectionTrs[collectionTrs.size() - 1 - a];
        if (item) StartSequence(throughlyScaling(item));
        co_await Wait(0.1 / scaleFrequency);
    }
}

// One pulse: from firstSize up by (scaleRatio - 1) and back over pi / scaleDamping seconds.
Sequence StackCollect::throughlyScaling(Ref<Collectable> Tr) {
    float c = 0.0f;
    do {
        c += scaleDamping * Time::deltaTime();
        float k = (scaleRatio - 1.0f) * (1.0f - std::abs(std::cos(c)));
        if (Tr) Tr->transform().setLocalScale(firstSize + glm::vec3(k));
        co_await NextFrame();
    } while (c < kPi);
    if (Tr) Tr->transform().setLocalScale(firstSize);
}

// ---------------------------------------------------------------------------------------------------------
// Delivery

int StackCollect::carriedOf(int collectID) const {
    int n = 0;
    for (const Ref<Collectable>& c : collectionTrs)
        if (c && c->collectID == collectID) ++n;
    return n;
}

void StackCollect::DropCollection(Transform* targetPosTR, int collectID, int collectAmount) {
    if (collectAmount > 0) {
        if (VibratoManager* haptics = VibratoManager::Instance()) haptics->MediumMultiVibration();
        collectActive = false;
    }
    StartSequence(DropSequantial(targetPosTR, collectID, collectAmount));
}

Sequence StackCollect::DropSequantial(Ref<Transform> targetPosTR, int collectID, int collectAmount) {
    co_await NextFrame();
    // The lowest items of the kind go first.
    std::vector<Ref<Collectable>> chosen;
    for (const Ref<Collectable>& item : collectionTrs) {
        if (int(chosen.size()) >= collectAmount) break;
        if (item && item->collectID == collectID) chosen.push_back(item);
    }
    for (const Ref<Collectable>& item : chosen) {
        if (CollectableList* list = CollectableList::Instance()) list->Unregister(item.get());
        std::erase_if(collectionTrs, [&](const Ref<Collectable>& c) { return c.sameTarget(item); });
        Destroy(item->gameObject(), kDeliveredLifetime);
    }
    for (const Ref<Collectable>& item : chosen) {
        StartSequence(Drop(targetPosTR, item));
        co_await NextFrame();
    }
    if (collectionTrs.empty()) setCarrying(false);
    collectActive = true;
}

// A delivered item's flight: it counts under its store key at once, hops up above the carrier, then flies
// into the target, matching its rotation, and is put away there.
Sequence StackCollect::Drop(Ref<Transform> dropPosTR, Ref<Collectable> collectable) {
    if (!collectable) co_return;
    glm::vec3 p0 = collectable->transform().position();
    glm::quat r0 = collectable->transform().rotation();
    if (!collectable->malzemeName.empty())
        Prefs::SetInt(collectable->malzemeName, SaveKeys::countUp(Prefs::GetCount(collectable->malzemeName)));
    collectable->transform().setParent(nullptr);
    float ox = Random::Range(-0.5f, 0.5f);
    float oy = Random::Range(1.0f, 2.0f);
    float oz = Random::Range(-0.5f, 0.5f);
    Hop up{&transform(), {ox, oy, oz}, randomTumble()};
    up.whileCarried = false;
    co_await hop(collectable, p0, r0, up);
    if (!collectable) co_return;
    p0 = collectable->transform().position();
    r0 = collectable->transform().rotation();
    co_await Wait(kHopPause);
    Hop in{dropPosTR};
    in.turnWithAnchor = true;
    in.whileCarried = false;
    co_await hop(collectable, p0, r0, in);
    if (!collectable) co_return;
    collectable->gameObject()->SetActive(false);
    if (SoundManager* s = SoundManager::Instance()) s->Delivered();
}

void StackCollect::ReverseCollectedList() {
    std::reverse(collectionTrs.begin(), collectionTrs.end());
    currentStackCount = int(collectionTrs.size());
}

void StackCollect::CollectedListReset() {
    ReverseCollectedList();
    StartSequence(ListPosReset());
}

// Half a second after a delivery the items left settle one level apart from the bottom up, one per frame.
Sequence StackCollect::ListPosReset() {
    co_await Wait(kRestackDelay);
    for (size_t i = 0; i < collectionTrs.size(); ++i) {
        if (collectionTrs[i]) StartSequence(CollectablePosReset(collectionTrs[i], int(i)));
        co_await NextFrame();
    }
}

Sequence StackCollect::CollectablePosReset(Ref<Collectable> collectable, int no) {
    if (!collectable) co_return;
    Hop settle{&transform(), {0.0f, stackStepOffset * float(no), 0.0f}};
    settle.turnWithAnchor = true;
    co_await hop(collectable, collectable->transform().position(), collectable->transform().rotation(), settle);
}

// ---------------------------------------------------------------------------------------------------------
// Dispersal

void StackCollect::DisperseCollected() {
    for (const Ref<Collectable>& item : collectionTrs) {
        if (!item) continue;
        item->transform().setParent(nullptr);
        item->DisperseCollected();
    }
    collectionTrs.clear();
    currentStackCount = 0;
    setCarrying(false);
}

// ---------------------------------------------------------------------------------------------------------

bool StackCollect::carries(const Collectable* c) const {
    for (const Ref<Collectable>& item : collectionTrs)
        if (item.get() == c) return true;
    return false;
}

float StackCollect::characterSpeed() const {
    PlayerController* pc = _playerController.get();
    return pc ? pc->currentSpeed() : 0.0f;
}

void StackCollect::setCarrying(bool on) {
    if (PlayerController* pc = _playerController.get())
        if (Animator* anim = pc->animator.get()) anim->SetBool("carrying", on);
}

void validateStackCollect(Component& c, const DataContext& where, DataReport& report) {
    auto& s = static_cast<StackCollect&>(c);
    validateWaveTuning(s.scaleRatio, s.scaleFrequency, s.scaleDamping, where, report);
}
