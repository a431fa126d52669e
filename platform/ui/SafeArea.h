// SafeArea: keeps an element stretched over the screen clear of the edges a tall phone may cover (the notch
// or camera cut-out at the top, the home indicator at the bottom). Screens up to 16:9 keep their whole
// height; on taller ones the element gives up a strip at the top and at the bottom, at most what those
// phones need, so a top bar or a button anchored to its edges stays where a finger and an eye can reach.
#pragma once
#include <glm/glm.hpp>

#include "platform/Component.h"

class RectTransform;

class SafeArea : public Component {
public:
    float topShare = 0.055f;     // of the screen's height at most, on a screen taller than 16:9
    float bottomShare = 0.042f;

    void reflect(FieldVisitor& v) override;
    void onEnable() override;
    void onDisable() override;
    void fieldsChanged() override;
    // The strips (top, bottom) given up on a canvas of this size, in its units.
    glm::vec2 insets(glm::vec2 canvasSize) const;
    // Shrinks a laid-out element by those strips (the layout calls it right after placing the element).
    void apply(RectTransform& rt, glm::vec2 canvasSize) const;
};
