/*
 * Loads the hole's radius, speed and time levels from the save into Globals and sells the next
 * level of each. A handler buys through UpgradePurchase::Buy and refreshes the buttons; radius and
 * time also notify the objects that must react, while speed needs no such call. The radius has two
 * numbers: holeLevel, which is bought and saved, and holeRadiusLevel, the tier computed from it,
 * which has to be recomputed whenever holeLevel changes.
 */
#include "upgrades/HoleUpgradeManager.h"

#include "character/CameraManager.h"
#include "core/Globals.h"
#include "core/SaveKeys.h"
#include "hole/EnvironmentList.h"
#include "hole/HoleManager.h"
#include "hole/HoleTimer.h"
#include "upgrades/HoleRadiusUpgradeButton.h"
#include "upgrades/HoleSpeedUpgradeButton.h"
#include "upgrades/HoleTimeUpgradeButton.h"
#include "upgrades/HoleUpgradeSettings.h"
#include "upgrades/UpgradePurchase.h"

// The method names equal the button type names, but they refer to this class's purchase handlers.
// The lambdas hold `this` and are valid as long as the manager lives.
void HoleUpgradeManager::reflect(FieldVisitor& v) {
    v.field("_holeUpgradeSettings", _holeUpgradeSettings);
    v.field("button_HoleRadiusUpgrade", button_HoleRadiusUpgrade);
    v.field("button_HoleSpeedUpgrade", button_HoleSpeedUpgrade);
    v.field("button_HoleTimeUpgrade", button_HoleTimeUpgrade);
    v.method("isEnoughMoney", [this] { isEnoughMoney(); });
    v.method("InitButtonValues", [this] { InitButtonValues(); });
    v.method("HoleRadiusUpgradeButton", [this] { HoleRadiusUpgradeButton(); });
    v.method("HoleSpeedUpgradeButton", [this] { HoleSpeedUpgradeButton(); });
    v.method("HoleTimeUpgradeButton", [this] { HoleTimeUpgradeButton(); });
}

void HoleUpgradeManager::onCreate() {
    _instance = this;
    const HoleUpgradeSettings* s = _holeUpgradeSettings;
    if (!s) return;  // loading refuses a manager without its tables
    using UpgradePurchase::StoredLevel;
    Globals::holeLevel = StoredLevel(SaveKeys::holeLevel, s->holeRadius.size());
    Globals::holeSpeedLevel = StoredLevel(SaveKeys::holeSpeedLevel, s->holeSpeed.size());
    Globals::holeTimeLevel = StoredLevel(SaveKeys::holeTimeLevel, s->holeTime.size());
    // The tier is computed here and not read from the save, so it cannot disagree with the level.
    // It has to follow the holeLevel line, which supplies the level already limited to its table.
    Globals::holeRadiusLevel = Globals::derivedHoleRadiusLevel(Globals::holeLevel);
}

void HoleUpgradeManager::onFirstFrame() {
    isEnoughMoney();
    InitButtonValues();
}

// Radius is judged by holeLevel, the index into its tables, and not by the tier in
// holeRadiusLevel. At holeLevel 3 the price compared is levelFactor x cost[4].
void HoleUpgradeManager::isEnoughMoney() {
    if (!_holeUpgradeSettings) return;
    const HoleUpgradeSettings& s = *_holeUpgradeSettings;
    using UpgradePurchase::Affordable;
    if (button_HoleRadiusUpgrade)
        button_HoleRadiusUpgrade->SetInteractable(Affordable(s.holeRadius, s.holeRadiusCost, Globals::holeLevel));
    if (button_HoleTimeUpgrade)
        button_HoleTimeUpgrade->SetInteractable(Affordable(s.holeTime, s.holeTimeCost, Globals::holeTimeLevel));
    if (button_HoleSpeedUpgrade)
        button_HoleSpeedUpgrade->SetInteractable(Affordable(s.holeSpeed, s.holeSpeedCost, Globals::holeSpeedLevel));
}

// Reads the levels from Globals, so after a purchase it must run once Buy has raised the level;
// before that it would show the old step again.
void HoleUpgradeManager::InitButtonValues() {
    if (!_holeUpgradeSettings) return;
    const HoleUpgradeSettings& s = *_holeUpgradeSettings;
    if (button_HoleRadiusUpgrade)
        button_HoleRadiusUpgrade->ShowLevel(s.holeRadius, s.holeRadiusCost, Globals::holeLevel);
    if (button_HoleTimeUpgrade)
        button_HoleTimeUpgrade->ShowLevel(s.holeTime, s.holeTimeCost, Globals::holeTimeLevel);
    if (button_HoleSpeedUpgrade)
        button_HoleSpeedUpgrade->ShowLevel(s.holeSpeed, s.holeSpeedCost, Globals::holeSpeedLevel);
    UpgradePurchase::MediumPulse();
}

// The order matters: buy, derive the tier, then tell the hole, the buttons, the environment and
// the camera. A refused purchase leaves at the Buy line, so none of them is told of a level that
// was not paid for.
void HoleUpgradeManager::HoleRadiusUpgradeButton() {
    if (!_holeUpgradeSettings) return;
    const HoleUpgradeSettings& s = *_holeUpgradeSettings;
    if (!UpgradePurchase::Buy(s.holeRadius, s.holeRadiusCost, Globals::holeLevel, SaveKeys::holeLevel)) return;
    // Buy raises holeLevel alone. Without this line the tier would stay at its old value until the
    // next start, when onCreate derives it again.
    Globals::holeRadiusLevel = Globals::derivedHoleRadiusLevel(Globals::holeLevel);
    if (HoleManager* hm = HoleManager::Instance()) hm->HoleLevelUp();
    isEnoughMoney();
    InitButtonValues();
    // Comes after the tier is updated, since a new tier is what opens more town objects to the
    // hole.
    if (EnvironmentList* env = EnvironmentList::Instance()) env->EnvironmentsUnlockCheck();
    if (CameraManager* cams = CameraManager::Instance()) cams->HoleCameraFovSet();
}

void HoleUpgradeManager::HoleSpeedUpgradeButton() {
    if (!_holeUpgradeSettings) return;
    const HoleUpgradeSettings& s = *_holeUpgradeSettings;
    // The hole reads its speed from the table at every step; nothing to push.
    if (!UpgradePurchase::Buy(s.holeSpeed, s.holeSpeedCost, Globals::holeSpeedLevel, SaveKeys::holeSpeedLevel))
        return;
    isEnoughMoney();
    InitButtonValues();
}

// The countdown is reset after Buy, so that it starts from the new level's seconds. The hole
// manager or its timer may be absent; the purchase and the refreshed buttons stand regardless.
void HoleUpgradeManager::HoleTimeUpgradeButton() {
    if (!_holeUpgradeSettings) return;
    const HoleUpgradeSettings& s = *_holeUpgradeSettings;
    if (!UpgradePurchase::Buy(s.holeTime, s.holeTimeCost, Globals::holeTimeLevel, SaveKeys::holeTimeLevel)) return;
    isEnoughMoney();
    InitButtonValues();
    // The countdown label shows the new starting time at once.
    if (HoleManager* hm = HoleManager::Instance(); hm && hm->_holeTimer) hm->_holeTimer->Initial();
}
