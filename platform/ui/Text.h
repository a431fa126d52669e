// Text: a screen label (money, level number, countdown, hints). Laid out inside its RectTransform with
// word wrap and the bold game font; fontSize is in canvas units (1080 x 1920 reference pixels).
#pragma once
#include "platform/render/TextLabel.h"

class Text : public TextLabel {
public:
    bool wrap = true;
    float lineSpacing = 1.0f;
    bool raycastTarget = false;  // a label lets presses through to the button or the game below

    void reflect(FieldVisitor& v) override;
};
