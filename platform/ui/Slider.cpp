/*
 * Lists the bar's fields by name, reports its changes to the interface and works out the share to
 * fill.
 */
#include "platform/ui/Slider.h"

#include <algorithm>

#include "platform/Fields.h"
#include "platform/GameObject.h"
#include "platform/ui/Canvas.h"

void Slider::reflect(FieldVisitor& v) {
    v.field("value", value);
    v.field("minValue", minValue);
    v.field("maxValue", maxValue);
    v.field("fillRect", fillRect);
    v.field("backgroundColor", backgroundColor);
    v.field("fillColor", fillColor);
    v.field("cornerRadius", cornerRadius, Range{0, 10000});
}

void Slider::onEnable() { gameObject()->scene()->system<UISystem>().addSlider(this); }
void Slider::onDisable() { UISystem::changedIn(*this); }
void Slider::fieldsChanged() { UISystem::changedIn(*this); }

float Slider::normalizedValue() const {
    // An empty range would divide by zero, so it counts as an empty bar.
    if (maxValue == minValue) return 0.0f;
    // A range may run backwards: value 4 from 10 to 0 gives -6 / -10 = 0.6.
    return std::clamp((value - minValue) / (maxValue - minValue), 0.0f, 1.0f);
}
