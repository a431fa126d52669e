#include "flow/TapToPlay.h"

#include <cmath>

#include "platform/Engine.h"
#include "platform/Fields.h"
#include "platform/GameObject.h"

void TapToPlay::reflect(FieldVisitor& v) {
    v.field("scaleFactor", scaleFactor, Range{0, 5});
    v.field("scaleSpeed", scaleSpeed, Range{0, 10});
    v.field("firstSize", firstSize);
}

void TapToPlay::onCreate() { firstSize = transform().localScale(); }

// Hiding the element ends the pulse; each showing starts a new one from the resting size.
void TapToPlay::onEnable() { StartSequence(swipeMove()); }

Sequence TapToPlay::swipeMove() {
    float t = 0;
    while (true) {
        t += scaleSpeed * Time::deltaTime();
        transform().setLocalScale(firstSize + glm::vec3(1.0f) * (scaleFactor * 0.05f * std::fabs(std::sin(t))));
        co_await NextFrame();
    }
}
