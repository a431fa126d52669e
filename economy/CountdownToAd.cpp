#include "economy/CountdownToAd.h"

#include <algorithm>
#include <vector>

#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/ui/Canvas.h"

void CountdownToAd::reflect(FieldVisitor& v) {
    v.field("time", time, Range{0, 3600});
    v.field("slider", slider);
    v.field("counterText", counterText);
    v.field("startAfter", startAfter);
    v.method("CounterStart", [this] { CounterStart(); });
}

void CountdownToAd::onCreate() {
    Initial();
    if (startAfter && startAfter->activeInHierarchy()) StartSequence(StartWhenUncovered());
    else CounterStart();
}

// The panel's own canvas stays off while what covers the screen is up, then the count starts from its
// full length.
Sequence CountdownToAd::StartWhenUncovered() {
    Canvas* canvas = gameObject()->GetComponent<Canvas>();
    if (canvas) canvas->setEnabled(false);
    while (startAfter && startAfter->activeInHierarchy()) co_await NextFrame();
    if (canvas) canvas->setEnabled(true);
    CounterStart();
}

void CountdownToAd::onDisable() { StopAllSequences(); }

namespace {
// The object and its shown children, depth first, by their own active flags: at creation the children of
// an object being shown are not marked active in the scene yet, so the engine's own search would miss them.
template <class T>
void shownComponents(const GameObject& o, std::vector<T*>& out) {
    for (const auto& c : o.components())
        if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    for (Transform* child : o.transform.children())
        if (child->gameObject()->activeSelf()) shownComponents(*child->gameObject(), out);
}
}  // namespace

void CountdownToAd::Initial() {
    // The last one in search order wins.
    std::vector<Slider*> sliders;
    shownComponents(*gameObject(), sliders);
    if (!sliders.empty()) slider = sliders.back();
    std::vector<TextLabel*> labels;
    shownComponents(*gameObject(), labels);
    if (!labels.empty()) counterText = labels.back();
}

void CountdownToAd::CounterStart() {
    StartSequence(DigitalCounter());
    StartSequence(FloatingCounter());
}

// One whole second per step, then 0 for 0.1 s; hiding the panel ends both sequences.
Sequence CountdownToAd::DigitalCounter() {
    int c = time;
    while (c > 0) {
        if (counterText) counterText->text = std::to_string(c);
        c -= 1;
        co_await Wait(1.0);
    }
    if (counterText) counterText->text = "0";
    co_await Wait(0.1);
    SelfActive(false);
}

// Drains the slider from full to empty over `time` seconds.
Sequence CountdownToAd::FloatingCounter() {
    float c = 0.0f;
    while (c < float(time)) {
        c += Time::deltaTime();
        if (slider) slider->value = std::max(0.0f, 1.0f - c / float(time));  // the last frame may pass the end
        co_await NextFrame();
    }
}

void CountdownToAd::SelfActive(bool active) { gameObject()->SetActive(active); }
