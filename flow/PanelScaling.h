// PanelScaling: a pop-up panel's entrance and exit. Each showing pops it in with an elastic scale from 0.4
// to 1 over 0.5 s; PanelClose (a close button) shrinks it elastically to 0 over 0.5 s and then hides it.
// The upgrade panels use it.
#pragma once
#include "platform/Component.h"
#include "platform/Tween.h"

class PanelScaling : public Component {
public:
    static constexpr float kOpenFrom = 0.4f;
    static constexpr float kDuration = 0.5f;

    void reflect(FieldVisitor& v) override;
    void onEnable() override;
    void PanelClose();

    // Tweens prt's uniform local scale from value to lastValue over duration seconds.
    Tween& ScaleEffectOpen(Transform* prt, float value, float lastValue, float duration, Ease type);
    // The same, then hides this component's object when the tween completes.
    Tween& ScaleEffectClose(Transform* prt, float value, float lastValue, float duration, Ease type);
};
