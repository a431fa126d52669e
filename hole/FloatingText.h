// FloatingText: what the two floating world texts have in common (Point shows money, Text3D any text). The
// text rises from where it was spawned, slows along a cosine and fades, then removes its object. Its phase
// runs from 0 to pi/2 at SimulationSpeed radians per second, so it lives (pi/2) / SimulationSpeed seconds
// plus one frame; with SimulationSpeed 0 it rises forever and never fades.
#pragma once
#include <glm/glm.hpp>

#include "platform/Component.h"
#include "platform/render/TextMesh.h"

class FloatingText : public Component {
public:
    static constexpr float kHalfPi = 1.5707964f;  // where the phase ends

    glm::vec4 _color{1.0f};   // label colour set at the first frame
    int alpha = 1;            // opacity the fade starts from: 1 fades out, 0 fades in
    float UpwardSpeed = 2.0f;     // rise speed at the start, units per second
    float SimulationSpeed = 2.0f; // phase rate, radians per second
    Ref<TextMesh> PointText;  // the label that shows the text
    Ref<TextMesh> ShadowText; // optional: a dark copy just behind it, so the text reads on any ground
    int pointValue = 0;       // the amount Point shows; unused by Text3D

    void reflect(FieldVisitor& v) override;
    void onFirstFrame() override;

protected:
    void setLabel(const std::string& text);

private:
    float shadowAlpha_ = 1.0f;  // the shadow's own opacity, which the fade scales
    Sequence pointUp();
    Sequence colorSet(float _alpha);
};
