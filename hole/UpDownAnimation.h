// UpDownAnimation: makes a prop hop up from its rest position and back, forever, starting after a random
// delay so that copies of one template do not move in step.
#pragma once
#include <glm/glm.hpp>

#include "platform/Component.h"

class UpDownAnimation : public Component {
public:
    float positionFactor = 1.0f;  // hop height: positionFactor x 0.05 units at the top
    float positionSpeed = 1.0f;   // radians per second; one hop takes pi / positionSpeed seconds
    glm::vec3 firstPos{0.0f};     // rest position, recorded at the first frame

    void reflect(FieldVisitor& v) override;
    void onFirstFrame() override;

private:
    Sequence UpDownAnim();
};
