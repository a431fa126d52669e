/*
 * Rounds both speeds to two decimals and drops trailing zeros, through ShowValueStep.
 */
#include "upgrades/HoleSpeedUpgradeButton.h"

void HoleSpeedUpgradeButton::UpgradeValueTextInit(float currentValue, float upValue) {
    ShowValueStep(currentValue, upValue);
}

void HoleSpeedUpgradeButton::UpgradeValueFull(float) { ClearValue(); }
