/*
 * Loads the character's three upgrade levels from the save into Globals, then sells the next level
 * of each for money. A sale runs from a button handler through UpgradePurchase::Buy, which gets
 * the value table, price table, level and save key, and on success ends in AfterPurchase, which
 * refreshes the panel and animates the character. The levels live in Globals, so onCreate has to
 * fill them before the first refresh in onFirstFrame reads them.
 */
#include "upgrades/CharacterUpgradeManager.h"

#include "carry/CollisionController.h"
#include "character/PlayerController.h"
#include "core/Globals.h"
#include "core/SaveKeys.h"
#include "hole/BoingScale.h"
#include "platform/GameObject.h"
#include "upgrades/CharacterUpgradeSettings.h"
#include "upgrades/UpgradeAreaCharacter.h"
#include "upgrades/UpgradeButton.h"
#include "upgrades/UpgradePurchase.h"

// The quoted names are what the visitor sees, so whatever looks up a handler by name depends on
// these strings and not on the C++ identifiers. The lambdas capture `this`, so they must not be
// called after the manager is gone.
void CharacterUpgradeManager::reflect(FieldVisitor& v) {
    v.field("_characterUpgradeSettings", _characterUpgradeSettings);
    v.field("button_MagnetRadiusLevel", button_MagnetRadiusLevel);
    v.field("button_CharacterSpeedLevel", button_CharacterSpeedLevel);
    v.field("button_StackCapacityLevel", button_StackCapacityLevel);
    v.field("characterUpgradePanel", characterUpgradePanel);
    v.field("_upgradeAreaCharacter", _upgradeAreaCharacter);
    v.method("isEnoughMoney", [this] { isEnoughMoney(); });
    v.method("InitButtonValues", [this] { InitButtonValues(); });
    v.method("MagnetRadiusUpgradeButton", [this] { MagnetRadiusUpgradeButton(); });
    v.method("MoveSpeedUpgradeButton", [this] { MoveSpeedUpgradeButton(); });
    v.method("StackCapacityUpgradeButton", [this] { StackCapacityUpgradeButton(); });
    v.method("CharacterUpgradeClose", [this] { CharacterUpgradeClose(); });
}

void CharacterUpgradeManager::onCreate() {
    // Set ahead of the settings check, so Instance() finds the manager even when it has no tables.
    _instance = this;
    const CharacterUpgradeSettings* s = _characterUpgradeSettings;
    if (!s) return;  // loading refuses a manager without its tables
    using UpgradePurchase::StoredLevel;
    // The table size lets StoredLevel keep a saved level usable as an index: with 5 entries the
    // levels run from 0 to 4. A table shortened since the save was written then cannot leave an
    // index past its end in Globals.
    Globals::magnetRadiusLevel = StoredLevel(SaveKeys::magnetRadiusLevel, s->magnetRadius.size());
    Globals::characterSpeedLevel = StoredLevel(SaveKeys::characterSpeedLevel, s->characterSpeed.size());
    Globals::stackCapacityLevel = StoredLevel(SaveKeys::stackCapacityLevel, s->stackCapacity.size());
}

void CharacterUpgradeManager::onFirstFrame() {
    isEnoughMoney();
    InitButtonValues();
}

// Judges the next level, not the current one: at level 2 the price is levelFactor x cost[3]. The
// result goes stale as soon as the money or a level changes, so it has to run again after either.
// An empty button reference is skipped and the others still update.
void CharacterUpgradeManager::isEnoughMoney() {
    if (!_characterUpgradeSettings) return;
    const CharacterUpgradeSettings& s = *_characterUpgradeSettings;
    using UpgradePurchase::Affordable;
    if (button_MagnetRadiusLevel)
        button_MagnetRadiusLevel->SetInteractable(
            Affordable(s.magnetRadius, s.magnetRadiusCost, Globals::magnetRadiusLevel));
    if (button_StackCapacityLevel)
        button_StackCapacityLevel->SetInteractable(
            Affordable(s.stackCapacity, s.stackCapacityCost, Globals::stackCapacityLevel));
    if (button_CharacterSpeedLevel)
        button_CharacterSpeedLevel->SetInteractable(
            Affordable(s.characterSpeed, s.characterSpeedCost, Globals::characterSpeedLevel));
}

// Each refresh ends in the pulse, the one at the first frame included. Where just the money has
// changed, isEnoughMoney updates the buttons without it.
void CharacterUpgradeManager::InitButtonValues() {
    if (!_characterUpgradeSettings) return;
    const CharacterUpgradeSettings& s = *_characterUpgradeSettings;
    if (button_MagnetRadiusLevel)
        button_MagnetRadiusLevel->ShowLevel(s.magnetRadius, s.magnetRadiusCost, Globals::magnetRadiusLevel);
    if (button_StackCapacityLevel)
        button_StackCapacityLevel->ShowLevel(s.stackCapacity, s.stackCapacityCost, Globals::stackCapacityLevel);
    if (button_CharacterSpeedLevel)
        button_CharacterSpeedLevel->ShowLevel(s.characterSpeed, s.characterSpeedCost, Globals::characterSpeedLevel);
    UpgradePurchase::MediumPulse();
}

// Buy must come first: it raises the level in Globals, and the magnet's new size depends on that
// level. A refused purchase returns before the magnet or the panel is touched.
void CharacterUpgradeManager::MagnetRadiusUpgradeButton() {
    if (!_characterUpgradeSettings) return;
    const CharacterUpgradeSettings& s = *_characterUpgradeSettings;
    if (!UpgradePurchase::Buy(s.magnetRadius, s.magnetRadiusCost, Globals::magnetRadiusLevel,
                              SaveKeys::magnetRadiusLevel))
        return;
    // Only the magnet's size is pushed; speed and capacity are read at their next use.
    if (PlayerController* p = PlayerController::Instance(); p && p->magnet) p->magnet->MagnetLevelUp();
    AfterPurchase("+Magnet");
}

void CharacterUpgradeManager::MoveSpeedUpgradeButton() {
    if (!_characterUpgradeSettings) return;
    const CharacterUpgradeSettings& s = *_characterUpgradeSettings;
    if (!UpgradePurchase::Buy(s.characterSpeed, s.characterSpeedCost, Globals::characterSpeedLevel,
                              SaveKeys::characterSpeedLevel))
        return;
    AfterPurchase("+Speed");
}

void CharacterUpgradeManager::StackCapacityUpgradeButton() {
    if (!_characterUpgradeSettings) return;
    const CharacterUpgradeSettings& s = *_characterUpgradeSettings;
    if (!UpgradePurchase::Buy(s.stackCapacity, s.stackCapacityCost, Globals::stackCapacityLevel,
                              SaveKeys::stackCapacityLevel))
        return;
    AfterPurchase("+Capacity");
}

// Runs after a successful Buy, when Globals already holds the new level, so the buttons move on to
// the following price. The panel is refreshed before the player is looked up; with no player, just
// the bounce and the text are lost.
void CharacterUpgradeManager::AfterPurchase(const char* text) {
    isEnoughMoney();
    InitButtonValues();
    PlayerController* p = PlayerController::Instance();
    if (!p) return;
    // The BoingScale is searched for up the player's parents, but the transform it scales is the
    // player's own, from 0.8 to 1 in 0.5 s. If none is found, the text still appears.
    if (BoingScale* boing = p->gameObject()->GetComponentInParent<BoingScale>())
        boing->ScaleEffectTR(&p->transform(), kBounceFrom, kBounceTo, kBounceSeconds, Ease::ElasticOut);
    p->UpgradeTextSpawn(text);
}

// Does nothing until the upgrade area has stored itself here. Hiding the panel is left to the
// close button's own binding.
void CharacterUpgradeManager::CharacterUpgradeClose() {
    if (_upgradeAreaCharacter) _upgradeAreaCharacter->CharacterUpgradeClose();
}
