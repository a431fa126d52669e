// swipeHand: the hand of the swipe tutorial. Swings left and right around its parent's centre
// (moveFactors x 120 units each way) while rocking its parent about the z axis.
#pragma once
#include <glm/glm.hpp>

#include "platform/Component.h"

class RectTransform;

class swipeHand : public Component {
public:
    float moveFactors = 1;
    float moveSpeed = 1;
    float rotateSpeed = 1;
    Ref<RectTransform> rect;
    glm::vec3 firstPos{0.0f};  // the local position at the first frame

    static constexpr float kSwingUnits = 120.0f;   // canvas units per moveFactors
    static constexpr float kRockDegrees = 20.0f;   // degrees per second per rotateSpeed

    void reflect(FieldVisitor& v) override;
    void onFirstFrame() override;

private:
    Sequence swipeMove();
};
