/*
 * Formats both times as whole seconds, cutting off a fraction instead of rounding.
 */
#include "upgrades/HoleTimeUpgradeButton.h"

void HoleTimeUpgradeButton::UpgradeValueTextInit(float currentValue, float upValue) {
    ShowSecondsStep(currentValue, upValue);
}

void HoleTimeUpgradeButton::UpgradeValueFull(float) { ClearValue(); }
