/*
 * Each tween step writes one value to all three scale axes, skipping targets already destroyed.
 */
#include "hole/BoingScale.h"

Tween& BoingScale::ScaleEffectTR(Ref<Transform> prt, float value, float lastValue, float duration, Ease type) {
    return Tween::value(this, value, lastValue, duration, type).onUpdate([prt](float v) {
        if (Transform* t = prt.get()) t->setLocalScale(glm::vec3(v));
    });
}
