#include "carry/CollisionController.h"

#include "carry/Collectable.h"
#include "carry/StackCollect.h"
#include "core/Globals.h"
#include "flow/GameManager.h"
#include "flow/SoundManager.h"
#include "flow/UIManager.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/physics/Collider.h"
#include "upgrades/CharacterUpgradeSettings.h"

namespace {
constexpr float kNoticeSeconds = 2.0f;
}  // namespace

void CollisionController::reflect(FieldVisitor& v) {
    v.field("_characterUpgradeSettings", _characterUpgradeSettings);
    v.field("stackCollect", stackCollect);
    v.field("fullTextGO", fullTextGO);
    v.field("fullTextActive", fullTextActive);
    v.method("MagnetLevelUp", [this] { MagnetLevelUp(); });
}

void CollisionController::onFirstFrame() {
    // The notice is the UI manager's; a magnet not pointed at it takes it from there.
    if (!fullTextGO)
        if (GameManager* gm = GameManager::Instance())
            if (gm->ui) fullTextGO = gm->ui->fullCapacityText;
    MagnetLevelUp();
}

void CollisionController::MagnetLevelUp() {
    if (!_characterUpgradeSettings) return;
    float r = UpgradeRules::ValueAt(_characterUpgradeSettings->magnetRadius, Globals::magnetRadiusLevel);
    transform().setLocalScale(glm::vec3(r));
}

int CollisionController::capacity() const {
    if (!_characterUpgradeSettings) return 0;
    return _characterUpgradeSettings->stackCapacityAt(Globals::stackCapacityLevel);
}

// An item is tried once, as it comes in; one that stays inside waits until it enters again.
void CollisionController::onTriggerEnter(Collider& other) {
    if (!Globals::stackActive) return;
    Collectable* item = other.gameObject()->GetComponent<Collectable>();
    if (!item || !item->collectActive || !stackCollect) return;
    if (int(stackCollect->collectionTrs.size()) < capacity()) {
        stackCollect->Collecting(item);
        if (int(stackCollect->collectionTrs.size()) == capacity())
            if (SoundManager* s = SoundManager::Instance()) s->StackFull();
    } else {
        StartSequence(FullCapacity());
    }
}

// Shows the notice for 2 s; a newer refusal takes over the countdown, so it goes 2 s after the last one.
// It goes at once when the character phase ends: the hole phase's timer pill comes where it hangs.
Sequence CollisionController::FullCapacity() {
    // The notice coming up chimes; a refusal while it hangs there only keeps it up.
    if (fullTextGO && !fullTextGO->activeSelf())
        if (SoundManager* s = SoundManager::Instance()) s->StackFull();
    if (fullTextGO) fullTextGO->SetActive(true);
    fullTextActive = false;
    co_await NextFrame();
    co_await NextFrame();
    fullTextActive = true;
    float counter = 0.0f;
    while (counter < kNoticeSeconds && fullTextActive && Globals::stackActive) {
        counter += Time::deltaTime();
        co_await NextFrame();
    }
    if (fullTextActive && fullTextGO) fullTextGO->SetActive(false);  // not when a newer notice took over
}

void validateCollisionController(Component& c, const DataContext& where, DataReport& report) {
    auto& m = static_cast<CollisionController&>(c);
    if (!m._characterUpgradeSettings) where.fail(report, "_characterUpgradeSettings", "the magnet needs the character upgrade table");
    if (!m.stackCollect) where.fail(report, "stackCollect", "the magnet needs the carried stack it fills");
}
