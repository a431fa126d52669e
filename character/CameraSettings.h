// CameraSettings: how the character camera's follow point lags the character, shared by reference by the
// scene's PlayerController.
#pragma once
#include "platform/Asset.h"

class CameraSettings : public Asset {
public:
    // "Horizontal Damping": the follow point's local x is minus this share of the body's local x, so the
    // camera follows the rest of the sideways motion.
    float HorizontalDamping = 0.5f;
    // "Vertical Damping": while pressed (press-move only) the follow point backs off 2.5 x this along its z.
    float VerticalDamping = 0.5f;
    // Rate of that pull-back and of the return (interpolation factor per second).
    float VerticalDampingSpeed = 5.0f;

    void reflect(FieldVisitor& v) override {
        v.field("HorizontalDamping", HorizontalDamping, Range{0, 1});
        v.field("VerticalDamping", VerticalDamping, Range{0, 1});
        v.field("VerticalDampingSpeed", VerticalDampingSpeed, Range{0, 10});
    }
};
