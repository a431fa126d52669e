/*
 * Plays a panel's opening and closing as scale tweens built by one shared helper. Enabling the
 * object starts the opening and its sound; closing ends by deactivating the object, so the next
 * activation plays the opening again.
 */
#include "flow/PanelScaling.h"

#include "flow/SoundManager.h"
#include "platform/Fields.h"
#include "platform/GameObject.h"

namespace {
Tween& scaleTween(const Component* owner, Transform* prt, float value, float lastValue, float duration, Ease type) {
    // Held as a Ref and tested on each update, so an update after the transform is gone writes
    // nothing.
    Ref<Transform> target(prt);
    return Tween::value(owner, value, lastValue, duration, type).onUpdate([target](float s) {
        if (target) target->setLocalScale(glm::vec3(s));
    });
}
}  // namespace

void PanelScaling::reflect(FieldVisitor& v) { v.method("PanelClose", [this] { PanelClose(); }); }

void PanelScaling::onEnable() {
    ScaleEffectOpen(&transform(), kOpenFrom, 1.0f, kDuration, Ease::ElasticOut);
    if (SoundManager* s = SoundManager::Instance()) s->PanelOpened();
}

void PanelScaling::PanelClose() { ScaleEffectClose(&transform(), 1.0f, 0.0f, kDuration, Ease::ElasticIn); }

Tween& PanelScaling::ScaleEffectOpen(Transform* prt, float value, float lastValue, float duration, Ease type) {
    return scaleTween(this, prt, value, lastValue, duration, type);
}

Tween& PanelScaling::ScaleEffectClose(Transform* prt, float value, float lastValue, float duration, Ease type) {
    Ref<GameObject> self(gameObject());
    // Hidden only on completion, since deactivating at the start would cut off the shrink.
    return scaleTween(this, prt, value, lastValue, duration, type).onComplete([self] {
        if (self) self->SetActive(false);
    });
}
