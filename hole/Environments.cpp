#include "hole/Environments.h"

#include <climits>

#include "carry/Collectable.h"
#include "core/Globals.h"
#include "core/SaveKeys.h"
#include "flow/CollectableArrangement.h"
#include "flow/GameManager.h"
#include "flow/SoundManager.h"
#include "hole/HoleController.h"
#include "hole/Point.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Material.h"
#include "platform/render/MeshRenderer.h"

void Environments::reflect(FieldVisitor& v) {
    v.field("_unlockMaterial", _unlockMaterial);
    v.field("_lockMaterial", _lockMaterial);
    v.field("earnMoney", earnMoney, Range{0});
    v.field("deadParticlePrefab", deadParticlePrefab);
    v.field("coinPrefabs", coinPrefabs);
    v.field("coinCount", coinCount, Range{0, 100});  // junk dropped per swallow, one at a time
    v.field("point", point);
    v.field("collectLevel", collectLevel, Range{0, 2});
    v.field("collectID", collectID);
    v.field("collectActive", collectActive);
    v.field("rb", rb);
    v.field("targetTR", targetTR);
    v.field("hitActive", hitActive);
    v.field("EnvironmentNo", EnvironmentNo);
    v.field("childrenMesh", childrenMesh);
    v.field("_collectableArrangement", _collectableArrangement);
    v.field("triggerActive", triggerActive);
    v.field("firstPos", firstPos);
    v.field("firstSize", firstSize);
    v.method("UnlockMaterial", [this] { UnlockMaterial(); });
}

// The level factor is known by now: objects are created when the registry first shows them, after the
// level has loaded. The product saturates instead of overflowing.
void Environments::onCreate() {
    long long money = (long long)earnMoney * (long long)Globals::levelFactor;
    earnMoney = int(glm::clamp(money, (long long)INT_MIN, (long long)INT_MAX));
}

void Environments::onFirstFrame() { rb = gameObject()->GetComponent<Rigidbody>(); }

std::string Environments::environmentKey() const { return SaveKeys::envKey(collectLevel, EnvironmentNo); }

void Environments::UnlockMaterial() {
    for (const Ref<MeshRenderer>& r : childrenMesh)
        if (MeshRenderer* renderer = r.get()) renderer->material = _unlockMaterial;
}

void Environments::ForceObject(Ref<Transform> _targetTR) {
    targetTR = _targetTR;
    StartSequence(ForceAppling());
    StartSequence(ScaleDown());
    if (SoundManager* s = SoundManager::Instance()) s->Swallowed();
}

void Environments::ForceLockedObject(Ref<Transform> _targetTR) {
    targetTR = _targetTR;
    StartSequence(ForceLockedAppling());
    // The thud answers the player's steering. A hole left on a locked object when the countdown ends goes on
    // twitching it, unheard, through the character phase below.
    if (HoleController::steering())
        if (SoundManager* s = SoundManager::Instance()) s->LockedTwitch();
}

void Environments::ForceLockedObjectExit() { StartSequence(ForceLockedApplingExit()); }

// The pull, about 0.5 s: towards the trigger's centre in proportion to the distance, and a constant -70
// downwards. collectActive comes back at the end.
Sequence Environments::ForceAppling() {
    float counter = 0.0f;
    while (counter < 1.0f) {
        counter += 2.0f * Time::deltaTime();
        Rigidbody* body = rb ? rb.get() : gameObject()->GetComponent<Rigidbody>();
        Transform* target = targetTR.get();
        if (body && target) {
            glm::vec3 to = target->position() - transform().position();
            body->AddForce(glm::vec3(to.x * kPullForce, -5.0f * kPullForce, to.z * kPullForce));
        }
        co_await NextFrame();
    }
    collectActive = true;
}

// The squash, about 0.5 s: thinner and taller, then back to the size it had.
Sequence Environments::ScaleDown() {
    firstSize = transform().localScale();
    const glm::vec3 squashed(firstSize.x * 0.5f, firstSize.y * 1.4f, firstSize.z * 0.5f);
    float counter = 0.0f;
    while (counter < 1.0f) {
        counter += 2.0f * Time::deltaTime();
        transform().setLocalScale(glm::mix(firstSize, squashed, glm::clamp(counter, 0.0f, 1.0f)));
        co_await NextFrame();
    }
    co_await ScaleReset();
}

Sequence Environments::ScaleReset() {
    const glm::vec3 from = transform().localScale();
    float counter = 0.0f;
    while (counter < 1.0f) {
        counter += 2.0f * Time::deltaTime();
        transform().setLocalScale(glm::mix(from, firstSize, glm::clamp(counter, 0.0f, 1.0f)));
        co_await NextFrame();
    }
    transform().setLocalScale(firstSize);
}

// A locked object's jerk: 0.1 units towards the hole in about 1/38 s, then back.
Sequence Environments::ForceLockedAppling() {
    firstPos = transform().position();
    float counter = 0.0f;
    while (counter < 1.0f) {
        counter += 38.0f * Time::deltaTime();
        glm::vec3 pos = transform().position();
        glm::vec3 target = targetTR ? targetTR->position() : pos;
        // The object's height comes off twice: the jerk leans down into the hole.
        glm::vec3 d = target - pos - glm::vec3(0.0f, pos.y, 0.0f);
        float len = glm::length(d);
        glm::vec3 direction = len > 0.00001f ? d / len : glm::vec3(0.0f);
        transform().setPosition(glm::mix(firstPos, firstPos + direction * kTwitchDistance, glm::clamp(counter, 0.0f, 1.0f)));
        co_await NextFrame();
    }
    StartSequence(ForceLockedApplingExit());
}

// Back to where the jerk started in about 1/22 s; the next physics step inside the trigger starts another.
Sequence Environments::ForceLockedApplingExit() {
    const glm::vec3 from = transform().position();
    float counter = 0.0f;
    while (counter < 1.0f) {
        counter += 22.0f * Time::deltaTime();
        transform().setPosition(glm::mix(from, firstPos, glm::clamp(counter, 0.0f, 1.0f)));
        co_await NextFrame();
    }
    collectActive = true;
}

void Environments::onCollisionEnter(Collider& other) {
    GameObject* ground = other.gameObject();
    if (!ground || ground->tag != kGroundTag || !hitActive) return;
    hitActive = false;
    HitGround(ground);
    if (Rigidbody* body = gameObject()->GetComponent<Rigidbody>()) Destroy(body);
    gameObject()->SetActive(false);
}

void Environments::HitGround(GameObject* ground) {
    const glm::vec3 at = transform().position();
    const glm::quat noRotation(1.0f, 0.0f, 0.0f, 0.0f);
    if (point) {
        GameObject* text = Instantiate(point, at, noRotation);
        if (Point* p = text ? text->GetComponent<Point>() : nullptr) {
            p->pointValue = earnMoney;
            p->PointInit(earnMoney);
            text->transform.setLocalScale(glm::vec3(Random::Range(0.6f, 1.0f)));
            if (p->PointText) p->PointText->transform().setEulerAngles(glm::vec3(30.0f, 0.0f, 0.0f));
        }
    }
    if (GameManager* gm = GameManager::Instance()) gm->MoneyUpdate(earnMoney);
    if (deadParticlePrefab) Instantiate(deadParticlePrefab, at + glm::vec3(0, 1, 0), noRotation);
    dropJunk(ground, at);
    if (SoundManager* s = SoundManager::Instance()) s->JunkLanded();
}

// The current area's pattern, or null when the level's asset has none for it.
const std::string* Environments::currentPattern() const {
    if (!_collectableArrangement) return nullptr;
    const int area = Prefs::GetInt(SaveKeys::saleLevel);
    const std::vector<std::string>& patterns = _collectableArrangement->Collectables;
    if (area < 0 || size_t(area) >= patterns.size()) return nullptr;
    return &patterns[size_t(area)];
}

int Environments::DropKind(const std::string& pattern, int counter) {
    if (pattern.empty()) return -1;
    // The counter only grows; as unsigned it never gives a negative remainder.
    return int(pattern[size_t(unsigned(counter)) % pattern.size()]) - '0';
}

// One drop per slot. The pattern walks on from object to object through Globals::collectCounter. A "3" (a
// kind the area no longer needs) drops nothing and marks the object swallowed for tiers 0 and 1. With no
// pattern for the area at all, the slot drops nothing and marks nothing: the money is still paid.
void Environments::dropJunk(GameObject* ground, const glm::vec3& at) {
    const std::string key = environmentKey();
    for (int i = 0; i < coinCount; ++i) {
        const std::string* pattern = currentPattern();
        const int kind = pattern ? DropKind(*pattern, Globals::collectCounter) : -1;
        if (kind >= 0 && kind <= 2) {
            // One draw a statement: the order of a call's arguments differs between compilers.
            const float dx = Random::Range(-0.5f, 0.5f);
            const float dz = Random::Range(-0.5f, 0.5f);
            const glm::vec3 spot = at + glm::vec3(dx, 0.0f, dz);
            if (size_t(kind) < coinPrefabs.size() && coinPrefabs[size_t(kind)]) {
                GameObject* junk = Instantiate(coinPrefabs[size_t(kind)], spot, glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
                if (Collectable* c = junk ? junk->GetComponent<Collectable>() : nullptr) {
                    c->ground = &ground->transform;
                    c->malzemeName = key;
                }
            }
        } else if (pattern && !pattern->empty() && collectLevel != 2) {
            Prefs::SetInt(key, 1);
        }
        Globals::collectCounter = SaveKeys::countUp(Globals::collectCounter);
    }
}
