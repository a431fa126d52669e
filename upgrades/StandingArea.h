// What the upgrade area and the transfer platform share: both act when the character stands on them, and
// both show the wait on a slider that drains quickly when the character leaves or the action fires.
#pragma once
#include "platform/Object.h"
#include "platform/Sequence.h"

class Collider;
class Slider;

namespace StandingArea {

// Only a collider whose object carries the character's controller counts as the character.
bool IsCharacter(const Collider& other);

void SetSlider(const Ref<Slider>& slider, float value);

// From the slider's value now down to 0: each frame u += frame time x rate, value = start x (1 - u), until u
// reaches 1 (rate 4: a quarter of a second).
Sequence Drain(Ref<Slider> slider, float rate);

}  // namespace StandingArea
