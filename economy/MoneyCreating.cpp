/*
 * Runs one endless sequence that lays notes and counts them in the pile's MoneyCollect. MoneySpawn
 * decides when a note is due and LayNote creates and places it. The turbo phase only swaps
 * spawnTime, which the running loop reads at its next wait.
 */
#include "economy/MoneyCreating.h"

#include <glm/glm.hpp>

#include "economy/Banknot.h"
#include "economy/Build.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"

namespace {
constexpr float kTurboSeconds = 5.0f;
const glm::vec3 kNoteEuler{-90.0f, 90.0f, 0.0f};  // a note lies flat on the pile
}  // namespace

void MoneyCreating::reflect(FieldVisitor& v) {
    v.field("moneyPrefab", moneyPrefab);
    v.field("spawnTime", spawnTime, Range{0, 3600});
    v.field("maxLimit", maxLimit, Range{0, 10000});
    v.field("banknotValue", banknotValue);
    v.field("moneyInstantiatePoint", moneyInstantiatePoint);
    v.field("moneyCollecting", moneyCollecting);
    v.field("buildMesh", buildMesh);
    v.field("spawnTurboTime", spawnTurboTime, Range{0, 3600});
    v.field("firstSpawnTime", firstSpawnTime);
    v.method("spawnSpeed", [this] { spawnSpeed(); });
}

// Kept before any turbo phase can overwrite spawnTime, so TurboEnd has the normal value to return
// to.
void MoneyCreating::onCreate() { firstSpawnTime = spawnTime; }

void MoneyCreating::onFirstFrame() { StartSequence(MoneySpawn()); }

// Only the direct parent is searched; with no parent or no Build there, the building counts as not
// in trouble.
bool MoneyCreating::buildingInTrouble() const {
    GameObject* parent = gameObject()->parentObject();
    Build* b = parent ? parent->GetComponent<Build>() : nullptr;
    return b && b->troubleActive;
}

// One note per spawnTime (the value when the wait starts) while the pile has room; re-tests every frame
// while the building is in trouble.
Sequence MoneyCreating::MoneySpawn() {
    while (true) {
        if (buildingInTrouble()) {
            // Gives the frame back before testing again; without it this branch would loop forever
            // inside one frame.
            co_await NextFrame();
            continue;
        }
        co_await Wait(spawnTime);
        // LayNote uses moneyCollecting without testing it, so this test must come first. A full
        // pile skips the note and waits a whole spawnTime again.
        if (moneyCollecting && moneyCollecting->moneyNum < maxLimit) LayNote();
    }
}

void MoneyCreating::LayNote() {
    GameObject* note = Instantiate(moneyPrefab, transform().position(), quatFromEuler(kNoteEuler), &transform());
    if (!note) return;
    if (Banknot* b = note->GetComponent<Banknot>()) {
        b->banknotValue = banknotValue;
        b->mnyCollect = moneyCollecting;
    }
    // The place follows from the current count, not from moneyList, which also keeps picked notes.
    // With 4 spots and 9 notes lying, the new one goes to spot 9 % 4 = 1 in layer 9 / 4 = 2,
    // lifted by 2/3 of a unit.
    const int n = moneyCollecting->moneyNum;
    const int spots = int(moneyInstantiatePoint.size());
    if (spots > 0 && moneyInstantiatePoint[size_t(n % spots)]) {
        glm::vec3 p = moneyInstantiatePoint[size_t(n % spots)]->position();
        p.y += float(n / spots) * kLayerHeight;
        note->transform.setPosition(p);
    }
    moneyCollecting->moneyList.push_back(Ref<GameObject>(note));
    moneyCollecting->moneyNum += 1;
}

void MoneyCreating::spawnSpeed() {
    spawnTime = spawnTurboTime;
    StartSequence(TurboEnd());
}

Sequence MoneyCreating::TurboEnd() {
    co_await Wait(kTurboSeconds);
    spawnTime = firstSpawnTime;
}
