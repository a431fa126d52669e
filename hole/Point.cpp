/*
 * Shows a money amount as the floating text's label, formatted by moneyText.
 */
#include "hole/Point.h"

void Point::PointInit(int value) { setLabel(moneyText(value)); }

void Point::onFirstFrame() {
    FloatingText::onFirstFrame();
    setLabel(moneyText(pointValue));
}
