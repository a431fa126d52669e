// Train: runs a vehicle along its track at one of three follow speeds, ramping to a new one over 0.5 s.
// Scene events (triggers along the track) call SpeedUp, SpeedDown and SpeedNormal by name.
#pragma once
#include "hole/SplineFollower.h"
#include "platform/Component.h"

class Train : public Component {
public:
    Ref<SplineFollower> splineFollower;
    float lowSpeed = 2.0f;
    float normalSpeed = 4.0f;
    float highSpeed = 6.0f;
    float currentSpeed = 0.0f;  // the follow speed last set

    void reflect(FieldVisitor& v) override;
    void onFirstFrame() override;

    void SpeedUp() { StartSequence(_SpeedUp()); }
    void SpeedDown() { StartSequence(_SpeedDown()); }
    void SpeedNormal() { StartSequence(_SpeedNormal()); }

private:
    Sequence _SpeedUp() { return SpeedRamp(&Train::highSpeed); }
    Sequence _SpeedDown() { return SpeedRamp(&Train::lowSpeed); }
    Sequence _SpeedNormal() { return SpeedRamp(&Train::normalSpeed); }
    // From the current speed to the target over 0.5 s. Ramps started before it ends keep writing too; the
    // one that ends last leaves its target.
    Sequence SpeedRamp(float Train::*target);
    void setFollowSpeed(float s);
};
