// CharacterUpgradeManager: the character upgrade panel. Sells magnet radius, move speed and stack capacity
// levels for money, keeps the three buttons' texts and pressable state current (every money change calls
// isEnoughMoney), and tells the character what it bought. The upgrade area opens the panel; its close
// button calls CharacterUpgradeClose.
#pragma once
#include "platform/Component.h"
#include "platform/Fields.h"

class CharacterUpgradeSettings;
class GameObject;
class UpgradeAreaCharacter;
class UpgradeButton;

class CharacterUpgradeManager : public Component {
public:
    static inline Ref<CharacterUpgradeManager> _instance;
    static CharacterUpgradeManager* Instance() { return _instance.get(); }

    CharacterUpgradeSettings* _characterUpgradeSettings = nullptr;
    Ref<UpgradeButton> button_MagnetRadiusLevel;
    Ref<UpgradeButton> button_CharacterSpeedLevel;
    Ref<UpgradeButton> button_StackCapacityLevel;
    Ref<GameObject> characterUpgradePanel;           // the upgrade area shows it
    Ref<UpgradeAreaCharacter> _upgradeAreaCharacter;  // the area stores itself here at its first frame

    void reflect(FieldVisitor& v) override;
    // Reads the three stored levels into Globals (kept inside their tables).
    void onCreate() override;
    void onFirstFrame() override;

    // Each button pressable while its next level is for sale and affordable.
    void isEnoughMoney();
    // Each button's level, price and value texts, then a medium pulse.
    void InitButtonValues();

    // Purchase handlers of the three buttons; a press that cannot be paid changes nothing.
    void MagnetRadiusUpgradeButton();
    void MoveSpeedUpgradeButton();
    void StackCapacityUpgradeButton();
    // The panel's close button: the upgrade area gives the character its controls back.
    void CharacterUpgradeClose();

    static constexpr float kBounceFrom = 0.8f;    // the character's scale bounce after a purchase
    static constexpr float kBounceTo = 1.0f;
    static constexpr float kBounceSeconds = 0.5f;

private:
    // The rest of every purchase: refresh the panel, bounce the character, float `text` above it.
    void AfterPurchase(const char* text);
};
