// HoleRadiusUpgradeButton: the hole radius button of the hole upgrade panel.
// Its value label reads "1.25 -> 1.5", and nothing once the upgrade is at its highest level.
#pragma once
#include "upgrades/UpgradeButton.h"

class HoleRadiusUpgradeButton : public UpgradeButton {
public:
    void UpgradeValueTextInit(float currentValue, float upValue) override;
    void UpgradeValueFull(float currentValue) override;
};
