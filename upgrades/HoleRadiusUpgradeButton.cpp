/*
 * Formats both radius values through FormatValue, so a fraction such as 1.25 survives.
 */
#include "upgrades/HoleRadiusUpgradeButton.h"

void HoleRadiusUpgradeButton::UpgradeValueTextInit(float currentValue, float upValue) {
    ShowValueStep(currentValue, upValue);
}

void HoleRadiusUpgradeButton::UpgradeValueFull(float) { ClearValue(); }
