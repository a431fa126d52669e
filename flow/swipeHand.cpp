/*
 * Runs one endless sequence from the first frame that swings the hand and rocks its parent. The
 * hand's x is computed afresh each frame, while the parent's tilt builds up from small rotations.
 */
#include "flow/swipeHand.h"

#include <cmath>

#include "platform/Engine.h"
#include "platform/Fields.h"
#include "platform/GameObject.h"
#include "platform/ui/RectTransform.h"

void swipeHand::reflect(FieldVisitor& v) {
    v.field("moveFactors", moveFactors, Range{0, 5});
    v.field("moveSpeed", moveSpeed, Range{0, 10});
    v.field("rotateSpeed", rotateSpeed, Range{0, 50});
    v.field("rect", rect);
    v.field("firstPos", firstPos);
}

void swipeHand::onFirstFrame() {
    rect = gameObject()->GetComponent<RectTransform>();
    firstPos = transform().localPosition();
    StartSequence(swipeMove());
}

Sequence swipeHand::swipeMove() {
    float a = 0, b = 0;
    while (true) {
        float dt = Time::deltaTime();
        a += moveSpeed * dt;
        // Advances one radian per second whatever moveSpeed is, so a rock takes about 6.28 s. At
        // rotateSpeed 1 the summed steps reach about 20 degrees each way.
        b += dt;
        // The swing is around the parent's centre, not around where the hand was placed.
        transform().setLocalPosition(glm::vec3(std::cos(a) * moveFactors * kSwingUnits, firstPos.y, firstPos.z));
        if (Transform* parent = transform().parent())
            parent->rotate(glm::vec3(0, 0, std::cos(b) * dt * kRockDegrees * rotateSpeed));
        co_await NextFrame();
    }
}
