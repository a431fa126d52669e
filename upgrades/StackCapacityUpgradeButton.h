// StackCapacityUpgradeButton: the stack capacity button of the character upgrade panel.
// Its value label reads "10s -> 12s", and nothing once the upgrade is at its highest level.
#pragma once
#include "upgrades/UpgradeButton.h"

class StackCapacityUpgradeButton : public UpgradeButton {
public:
    void UpgradeValueTextInit(float currentValue, float upValue) override;
    void UpgradeValueFull(float currentValue) override;
};
