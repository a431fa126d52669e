// controlSettings: the character's steering tuning, shared by reference by the scene's PlayerController.
// The designer sees it in three groups: "Runner", "Swing" and "Joy Stick".
#pragma once
#include "platform/Asset.h"

class controlSettings : public Asset {
public:
    // Glide deceleration after a release (units/s per s); also sets how long the run blend fades.
    float SmoothStop = 30.0f;

    // Runner
    float controlSensivity = 10.0f;    // finger drag to sideways speed
    float HorizontalBounding = 10.0f;  // half-width of the sideways band around the start x

    // Swing
    float swingSensivity = 10.0f;  // scales the accumulated drag, and bounds it to +-100 / this
    float turnSmooth = 5.0f;       // roll turn rate, degrees per second
    float maxTurnAngle = 5.0f;     // largest roll, degrees

    // Joy Stick
    float sensivity = 10.0f;  // body turn rate, in hundreds of degrees per second

    void reflect(FieldVisitor& v) override {
        v.field("SmoothStop", SmoothStop, Range{1, 100});
        v.field("controlSensivity", controlSensivity, Range{0, 10});
        v.field("HorizontalBounding", HorizontalBounding, Range{0, 10});
        v.field("swingSensivity", swingSensivity, Range{0, 10});
        v.field("turnSmooth", turnSmooth);
        v.field("maxTurnAngle", maxTurnAngle);
        v.field("sensivity", sensivity, Range{1, 10});
    }
};
