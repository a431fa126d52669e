// HoleUpgradeManager: the hole upgrade panel, shown when the game switches up to the hole phase. Sells hole
// radius, speed and time levels for money like the character panel does, keeps its buttons current (every
// money change calls isEnoughMoney) and tells the hole what it bought. Every third radius level opens the
// next tier of town objects to the hole.
#pragma once
#include "platform/Component.h"
#include "platform/Fields.h"

class HoleRadiusUpgradeButton;
class HoleSpeedUpgradeButton;
class HoleTimeUpgradeButton;
class HoleUpgradeSettings;

class HoleUpgradeManager : public Component {
public:
    static inline Ref<HoleUpgradeManager> _instance;
    static HoleUpgradeManager* Instance() { return _instance.get(); }

    HoleUpgradeSettings* _holeUpgradeSettings = nullptr;
    // Qualified: the purchase handlers below share the buttons' type names.
    Ref<::HoleRadiusUpgradeButton> button_HoleRadiusUpgrade;
    Ref<::HoleSpeedUpgradeButton> button_HoleSpeedUpgrade;
    Ref<::HoleTimeUpgradeButton> button_HoleTimeUpgrade;

    void reflect(FieldVisitor& v) override;
    // Reads the three stored levels into Globals (kept inside their tables) and derives the hole's tier.
    void onCreate() override;
    void onFirstFrame() override;

    // Each button pressable while its next level is for sale and affordable.
    void isEnoughMoney();
    // Each button's level, price and value texts, then a medium pulse.
    void InitButtonValues();

    // Purchase handlers of the three buttons; a press that cannot be paid changes nothing.
    void HoleRadiusUpgradeButton();
    void HoleSpeedUpgradeButton();
    void HoleTimeUpgradeButton();
};
