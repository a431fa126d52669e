#include "hole/FloatingText.h"

#include <cmath>

#include "platform/Engine.h"
#include "platform/Fields.h"
#include "platform/GameObject.h"

void FloatingText::reflect(FieldVisitor& v) {
    v.field("_color", _color);
    v.field("alpha", alpha, Range{0, 1});
    v.field("UpwardSpeed", UpwardSpeed, Range{0, 20});
    v.field("SimulationSpeed", SimulationSpeed, Range{0, 4});
    v.field("PointText", PointText);
    v.field("ShadowText", ShadowText);
    v.field("pointValue", pointValue);
}

void FloatingText::setLabel(const std::string& text) {
    if (TextMesh* label = PointText.get()) label->text = text;
    if (TextMesh* shadow = ShadowText.get()) shadow->text = text;
}

void FloatingText::onFirstFrame() {
    if (TextMesh* label = PointText.get()) label->color = _color;
    if (TextMesh* shadow = ShadowText.get()) shadowAlpha_ = shadow->color.a;
    StartSequence(pointUp());
    StartSequence(colorSet(float(alpha)));
}

// The rise: each frame by UpwardSpeed x cos(phase) x frame time, towards a point one unit above, so never
// more than a unit in one frame; a negative step (the phase's last frame past pi/2) sinks it a little.
Sequence FloatingText::pointUp() {
    float p = 0.0f;
    while (p < kHalfPi) {
        p += SimulationSpeed * Time::deltaTime();
        float step = UpwardSpeed * std::cos(p) * Time::deltaTime();
        Transform& t = transform();
        glm::vec3 pos = t.position();
        float climb = step > 1.0f ? 1.0f : step;  // the target is one unit up
        t.setPosition(pos + glm::vec3(0, climb, 0));
        co_await NextFrame();
    }
    Destroy(gameObject());
}

// The fade: opacity |_alpha - phase / (pi/2)|, the label's colour otherwise unchanged.
Sequence FloatingText::colorSet(float _alpha) {
    float p = 0.0f;
    while (p < kHalfPi) {
        p += SimulationSpeed * Time::deltaTime();
        const float a = std::fabs(_alpha - p / kHalfPi);
        if (TextMesh* label = PointText.get()) label->color.a = a;
        if (TextMesh* shadow = ShadowText.get()) shadow->color.a = shadowAlpha_ * a;
        co_await NextFrame();
    }
    Destroy(gameObject());
}
