// Slider: a progress bar the game drives (the loading bar, the transfer platform's fill, the ad countdown).
// value runs from minValue to maxValue. With a fillRect the slider stretches that child across its share
// of the bar (its own look is then the child's); without one it draws a rounded bar of its own.
#pragma once
#include <glm/glm.hpp>

#include "platform/Component.h"
#include "platform/ui/RectTransform.h"

class Slider : public Component {
public:
    float value = 0.0f;
    float minValue = 0.0f;
    float maxValue = 1.0f;
    Ref<RectTransform> fillRect;
    glm::vec4 backgroundColor{0.15f, 0.17f, 0.25f, 0.55f};
    glm::vec4 fillColor{0.45f, 0.85f, 0.45f, 1.0f};
    float cornerRadius = 20.0f;

    void reflect(FieldVisitor& v) override;
    void onEnable() override;
    void onDisable() override;
    void fieldsChanged() override;
    // value as a share of the range, 0..1.
    float normalizedValue() const;
};
