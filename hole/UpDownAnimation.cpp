#include "hole/UpDownAnimation.h"

#include <cmath>

#include "platform/Engine.h"
#include "platform/Fields.h"
#include "platform/Transform.h"

void UpDownAnimation::reflect(FieldVisitor& v) {
    v.field("positionFactor", positionFactor, Range{0, 5});
    v.field("positionSpeed", positionSpeed, Range{0, 10});
    v.field("firstPos", firstPos);
}

void UpDownAnimation::onFirstFrame() {
    firstPos = transform().position();
    StartSequence(UpDownAnim());
}

Sequence UpDownAnimation::UpDownAnim() {
    co_await Wait(Random::Range(0.5f, 1.0f));
    float counter = 0.0f;
    while (true) {
        counter += positionSpeed * Time::deltaTime();
        // |sin| keeps the object at or above its rest position: up and back down once per half turn.
        transform().setPosition(firstPos + glm::vec3(0, 1, 0) * (positionFactor * 0.05f * std::fabs(std::sin(counter))));
        co_await NextFrame();
    }
}
