// Point: a floating money text ("250$") where an environment object landed or a building paid out. The
// caller instantiates the template, sets pointValue and calls PointInit before the text's first frame.
#pragma once
#include "hole/FloatingText.h"

class Point : public FloatingText {
public:
    void PointInit(int pointValue);
    void onFirstFrame() override;
    static std::string moneyText(int amount) { return std::to_string(amount) + "$"; }
};
