#include "hole/TrackSignal.h"

#include <cmath>

void TrackSignal::reflect(FieldVisitor& v) {
    v.field("follower", follower);
    v.field("at", at, Range{0});
    v.field("onPass", onPass);
}

bool TrackSignal::passes(float from, float to, float mark, float length) {
    if (to == from) return false;
    if (length <= 0.0f) return to > from ? (from < mark && mark <= to) : (to <= mark && mark < from);
    if (to > from) return mark + length * std::floor((to - mark) / length) > from;  // the last copy at or before `to`
    return mark + length * std::ceil((to - mark) / length) < from;                  // the first copy at or after `to`
}

void TrackSignal::onFirstFrame() {
    if (SplineFollower* f = follower.get()) last_ = f->travelled;
    seen_ = follower.get() != nullptr;
}

void TrackSignal::onFrame() {
    SplineFollower* f = follower.get();
    if (!f) return;
    const float now = f->travelled;
    if (!seen_) {
        last_ = now;
        seen_ = true;
        return;
    }
    float to = now;
    const float length = f->loop ? f->length() : 0.0f;
    // On a loop the follower wraps its distance: a step of more than half a lap is the wrap, not a move.
    if (length > 0.0f) {
        if (to - last_ > length / 2) to -= length;
        else if (last_ - to > length / 2) to += length;
    }
    const float mark = length > 0.0f ? std::fmod(at, length) : at;
    const bool passed = passes(last_, to, mark, length);
    last_ = now;
    if (passed) invokeEvents(onPass);
}
