/*
 * Formats both magnet values through ShowValueStep; the value passed at the top level goes unused.
 */
#include "upgrades/MagnetRadiusUpgradeButton.h"

void MagnetRadiusUpgradeButton::UpgradeValueTextInit(float currentValue, float upValue) {
    ShowValueStep(currentValue, upValue);
}

void MagnetRadiusUpgradeButton::UpgradeValueFull(float) { ClearValue(); }
