// Text3D: a floating world text that shows any given text (an upgrade's name above the character).
#pragma once
#include <string>

#include "hole/FloatingText.h"

class Text3D : public FloatingText {
public:
    void PointInit(const std::string& text) { setLabel(text); }
};
