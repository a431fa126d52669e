// TapToPlay: the pulsing element of the start screen. While shown, its scale swells by up to
// scaleFactor x 0.05 on each axis and returns, once every pi / scaleSpeed s.
#pragma once
#include <glm/glm.hpp>

#include "platform/Component.h"

class TapToPlay : public Component {
public:
    float scaleFactor = 1;
    float scaleSpeed = 1;
    glm::vec3 firstSize{1.0f};  // the local scale at creation

    void reflect(FieldVisitor& v) override;
    void onCreate() override;
    void onEnable() override;

private:
    Sequence swipeMove();
};
