/*
 * Formats both move speeds to two decimals at most, so 4.50 reads 4.5.
 */
#include "upgrades/MoveSpeedUpgradeButton.h"

void MoveSpeedUpgradeButton::UpgradeValueTextInit(float currentValue, float upValue) {
    ShowValueStep(currentValue, upValue);
}

void MoveSpeedUpgradeButton::UpgradeValueFull(float) { ClearValue(); }
