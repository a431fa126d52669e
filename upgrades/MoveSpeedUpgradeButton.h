// MoveSpeedUpgradeButton: the move speed button of the character upgrade panel.
// Its value label reads "4 -> 4.5", and nothing once the upgrade is at its highest level.
#pragma once
#include "upgrades/UpgradeButton.h"

class MoveSpeedUpgradeButton : public UpgradeButton {
public:
    void UpgradeValueTextInit(float currentValue, float upValue) override;
    void UpgradeValueFull(float currentValue) override;
};
