// HoleTimeUpgradeButton: the countdown time button of the hole upgrade panel.
// Its value label reads "20s -> 25s", and nothing once the upgrade is at its highest level.
#pragma once
#include "upgrades/UpgradeButton.h"

class HoleTimeUpgradeButton : public UpgradeButton {
public:
    void UpgradeValueTextInit(float currentValue, float upValue) override;
    void UpgradeValueFull(float currentValue) override;
};
