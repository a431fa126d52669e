/*
 * Drives a SplineFollower's speed by writing followSpeed through setFollowSpeed, which also
 * records it in currentSpeed. A ramp therefore starts from whatever speed was last set, even
 * midway through another ramp.
 */
#include "hole/Train.h"

#include <glm/glm.hpp>

#include "platform/Engine.h"
#include "platform/Fields.h"

void Train::reflect(FieldVisitor& v) {
    v.field("splineFollower", splineFollower);
    v.field("lowSpeed", lowSpeed);
    v.field("normalSpeed", normalSpeed);
    v.field("highSpeed", highSpeed);
    v.field("currentSpeed", currentSpeed);
    v.method("SpeedUp", [this] { SpeedUp(); });
    v.method("SpeedDown", [this] { SpeedDown(); });
    v.method("SpeedNormal", [this] { SpeedNormal(); });
}

void Train::setFollowSpeed(float s) {
    currentSpeed = s;
    if (SplineFollower* f = splineFollower.get()) f->followSpeed = s;
}

void Train::onFirstFrame() { setFollowSpeed(normalSpeed); }

Sequence Train::SpeedRamp(float Train::*target) {
    const float start = currentSpeed;
    float counter = 0.0f;
    while (counter < 1.0f) {
        counter += 2.0f * Time::deltaTime();  // 0.5 s
        // From 4 to 6, a counter of 0.5 gives 5. The clamp stops a long frame from overshooting
        // the target.
        setFollowSpeed(start + (this->*target - start) * glm::clamp(counter, 0.0f, 1.0f));
        co_await NextFrame();
    }
    setFollowSpeed(this->*target);
}
