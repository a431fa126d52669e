// HoleSpeedUpgradeButton: the hole speed button of the hole upgrade panel.
// Its value label reads "5 -> 5.5", and nothing once the upgrade is at its highest level.
#pragma once
#include "upgrades/UpgradeButton.h"

class HoleSpeedUpgradeButton : public UpgradeButton {
public:
    void UpgradeValueTextInit(float currentValue, float upValue) override;
    void UpgradeValueFull(float currentValue) override;
};
