/*
 * Credits a fixed sum again and again, with a floating text and a pulse of the parts. _Start
 * launches StartDelay, which records the rest scales and hands over to Production, the endless
 * loop that calls Credit and Scale. The rest scales must be recorded before the first pulse, since
 * every pulse is computed from them.
 */
#include "economy/CreateMoney.h"

#include "core/Globals.h"
#include "flow/GameManager.h"
#include "hole/Point.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"

namespace {
constexpr double kStartDelay = 2.0;
constexpr float kMaxFirstWait = 2.0f;  // the first credit comes up to this much later, so buildings drift apart
constexpr float kPulseFrom = 0.9f, kPulseTo = 1.0f, kPulseSeconds = 0.5f;
}  // namespace

void CreateMoney::reflect(FieldVisitor& v) {
    v.field("scaleTR", scaleTR);
    v.field("pointMoney", pointMoney);
    v.field("moneySpawnPosTR", moneySpawnPosTR);
    v.field("spawnTime", spawnTime, Range{0, 3600});
    v.field("banknotValue", banknotValue);
    v.field("firstScale", firstScale);
    v.method("_Start", [this] { _Start(); });
}

void CreateMoney::onCreate() { banknotValue *= Globals::levelFactor; }

void CreateMoney::_Start() { StartSequence(StartDelay()); }

Sequence CreateMoney::StartDelay() {
    co_await Wait(kStartDelay);
    firstScale.assign(scaleTR.size(), glm::vec3(1.0f));
    // A null part keeps scale 1 in its slot, so firstScale matches scaleTR index for index.
    for (size_t i = 0; i < scaleTR.size(); ++i)
        if (scaleTR[i]) firstScale[i] = scaleTR[i]->localScale();
    StartSequence(Production());
}

// One cycle: credit, pulse each of the shop's pieces in turn 0.1 s apart, then wait spawnTime.
Sequence CreateMoney::Production() {
    co_await Wait(Random::Range(0.0f, kMaxFirstWait));
    while (true) {
        Credit();
        // A pulse lasts 0.5 s but the next part follows after 0.1 s, so pulses overlap. With 5
        // parts and a spawnTime of 0.67, credits come 5 * 0.1 + 0.67 = 1.17 s apart.
        for (size_t i = 0; i < scaleTR.size() && i < firstScale.size(); ++i) {
            Scale(firstScale[i], scaleTR[i], kPulseFrom, kPulseTo, kPulseSeconds, Ease::ElasticOut);
            co_await Wait(kPulseStep);
        }
        co_await Wait(spawnTime);
    }
}

void CreateMoney::Credit() {
    glm::vec3 at = moneySpawnPosTR ? moneySpawnPosTR->position() : transform().position();
    if (GameObject* text = Instantiate(pointMoney, at, glm::quat(1, 0, 0, 0))) {
        if (Point* p = text->GetComponent<Point>()) {
            p->pointValue = banknotValue;
            p->PointInit(banknotValue);
        }
    }
    // The money is credited even when no floating text could be created.
    if (GameManager* gm = GameManager::Instance()) gm->MoneyUpdate(banknotValue);
}

// Multiplies the rest scale, not the current one, so repeated pulses cannot make a part drift in
// size.
Tween& CreateMoney::Scale(glm::vec3 first, Ref<Transform> part, float start, float end, float duration, Ease ease) {
    return Tween::value(this, start, end, duration, ease).onUpdate([first, part](float v) {
        if (part) part->setLocalScale(first * v);
    });
}
