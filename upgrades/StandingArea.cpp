/*
 * Tells the character apart from other colliders and moves the wait slider for the areas it stands
 * on.
 */
#include "upgrades/StandingArea.h"

#include <algorithm>

#include "character/PlayerController.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/physics/Collider.h"
#include "platform/ui/Slider.h"

namespace StandingArea {

bool IsCharacter(const Collider& other) {
    return other.gameObject() && other.gameObject()->GetComponent<PlayerController>() != nullptr;
}

void SetSlider(const Ref<Slider>& slider, float value) {
    if (Slider* s = slider.get()) s->value = value;
}

Sequence Drain(Ref<Slider> slider, float rate) {
    // The start value is taken once, so each step scales the same number. At rate 4 with 0.1 s
    // frames u runs 0.4, 0.8, 1.2, and the clamp makes the last write exactly 0.
    float start = slider ? slider->value : 0.0f;
    float u = 0.0f;
    do {
        u += Time::deltaTime() * rate;
        SetSlider(slider, start * (1.0f - std::clamp(u, 0.0f, 1.0f)));
        co_await NextFrame();
    } while (u < 1.0f);
}

}  // namespace StandingArea
