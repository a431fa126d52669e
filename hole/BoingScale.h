// BoingScale: a springy uniform scale tween of any object. The hole scales its visible parts with it when its
// level changes, and each character upgrade bounces the character with it.
#pragma once
#include "platform/Component.h"
#include "platform/Transform.h"
#include "platform/Tween.h"

class BoingScale : public Component {
public:
    // Tweens from `value` to `lastValue` over `duration` seconds with ease `type`, setting the local scale of
    // `prt` to (v, v, v) at every step. Keeps no state of its own, so several can run side by side; a target
    // destroyed mid-tween is left alone.
    Tween& ScaleEffectTR(Ref<Transform> prt, float value, float lastValue, float duration, Ease type);
};
