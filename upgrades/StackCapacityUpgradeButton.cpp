/*
 * Formats both capacities through ShowSecondsStep, as truncated whole numbers with an "s" after
 * each.
 */
#include "upgrades/StackCapacityUpgradeButton.h"

void StackCapacityUpgradeButton::UpgradeValueTextInit(float currentValue, float upValue) {
    ShowSecondsStep(currentValue, upValue);
}

void StackCapacityUpgradeButton::UpgradeValueFull(float) { ClearValue(); }
