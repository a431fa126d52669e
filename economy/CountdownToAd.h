// CountdownToAd: a panel that counts a whole number of seconds down in its label, drains its slider over
// the same time, shows 0 for a moment and then hides itself. It starts on its own when the panel is
// created, or, with a startAfter that is up then (the loading panel), hidden until that has gone, so the
// whole count is seen; what the panel announces happens outside the game.
#pragma once
#include "platform/Component.h"
#include "platform/Fields.h"
#include "platform/render/TextLabel.h"
#include "platform/ui/Slider.h"

class CountdownToAd : public Component {
public:
    int time = 0;               // countdown length, seconds
    Ref<Slider> slider;         // found at creation: the last slider of the panel
    Ref<TextLabel> counterText; // found at creation: the last label of the panel
    Ref<GameObject> startAfter; // what covers the screen first; the count waits until it is hidden

    void reflect(FieldVisitor& v) override;
    void onCreate() override;
    void onDisable() override;

    // Starts the digital counter and the slider drain.
    void CounterStart();

private:
    void Initial();
    Sequence DigitalCounter();
    Sequence FloatingCounter();
    Sequence StartWhenUncovered();
    void SelfActive(bool active);
};
