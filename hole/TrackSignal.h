// TrackSignal: a mark on a vehicle's track. Each time the vehicle passes the mark's distance along its
// track (either way, and again on every lap of a loop), the mark runs its calls: the scene's way of
// telling a train to slow down before a bend or speed up on a straight.
#pragma once
#include "hole/SplineFollower.h"
#include "platform/Component.h"
#include "platform/Fields.h"

class TrackSignal : public Component {
public:
    Ref<SplineFollower> follower;  // the vehicle on the track
    float at = 0.0f;               // where the mark is, as a distance from the track's first point
    EventList onPass;              // what passing it calls

    void reflect(FieldVisitor& v) override;
    void onFirstFrame() override;
    void onFrame() override;

    // Whether a move from distance `from` to `to` (unwrapped: `to` may run past the track's length) passes
    // `mark` on a track of `length` (0 for an open track, where the mark is passed once).
    static bool passes(float from, float to, float mark, float length);

private:
    float last_ = 0.0f;
    bool seen_ = false;
};
