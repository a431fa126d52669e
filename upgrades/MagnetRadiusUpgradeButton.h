// MagnetRadiusUpgradeButton: the magnet radius button of the character upgrade panel.
// Its value label reads "1 -> 1.5", and nothing once the upgrade is at its highest level.
#pragma once
#include "upgrades/UpgradeButton.h"

class MagnetRadiusUpgradeButton : public UpgradeButton {
public:
    void UpgradeValueTextInit(float currentValue, float upValue) override;
    void UpgradeValueFull(float currentValue) override;
};
