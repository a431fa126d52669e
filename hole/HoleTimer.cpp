/*
 * Counts the hole phase down on a label and hands over to the character phase at the end. Both
 * ways in, the Start notification and CounterStart, run the same DigitalCounter coroutine, which
 * finishes by calling CounterEnd and so the phase switch. The level's time is read once when the
 * count begins, so a level gained before that counts and a later one waits for the next phase.
 */
#include "hole/HoleTimer.h"

#include <cmath>

#include "core/Globals.h"
#include "core/SaveKeys.h"
#include "flow/SoundManager.h"
#include "flow/VibratoManager.h"
#include "hole/PlatformSwitchManager.h"
#include "platform/Engine.h"
#include "platform/Fields.h"
#include "platform/GameObject.h"
#include "upgrades/HoleUpgradeSettings.h"

using ObserverSystem::NotificationType;

void HoleTimer::reflect(FieldVisitor& v) {
    v.field("_holeUpgradeSettings", _holeUpgradeSettings);
    v.field("counterText", counterText);
    v.field("targetColor", targetColor);
    v.field("firstColor", firstColor);
    v.method("Initial", [this] { Initial(); });
    v.method("CounterStart", [this] { CounterStart(); });
    v.method("CounterEnd", [this] { CounterEnd(); });
}

void HoleTimer::onFirstFrame() {
    if (auto* hub = ObserverSystem::ObserverManager::Instance()) hub->RegisterObserver(this, ObserverSystem::SubjectType::GameState);
    if (TextLabel* label = counterText.get()) firstColor = label->color;
}

std::string HoleTimer::CounterLabel(int seconds) {
    return (seconds <= 9 ? "00:0" : "00:") + std::to_string(seconds);
}

// The time level is clamped into the table, so a level the table does not hold never reads past its end.
int HoleTimer::levelTime() const {
    // With no table the time is 0: the count skips its loop, shows "00:00" and ends the phase
    // after 0.1 s.
    if (!_holeUpgradeSettings) return 0;
    return UpgradeRules::ValueAt(_holeUpgradeSettings->holeTime, Globals::holeTimeLevel);
}

void HoleTimer::Initial() {
    if (TextLabel* label = counterText.get()) label->text = CounterLabel(levelTime());
}

void HoleTimer::ShowPill(bool on) {
    TextLabel* label = counterText.get();
    GameObject* pill = label ? label->gameObject()->parentObject() : nullptr;
    if (pill) pill->SetActive(on);
}

void HoleTimer::CounterEnd() {
    // Sent only when the count runs out; a switch made directly through SwitchToBottom does not
    // send it.
    if (SoundManager* s = SoundManager::Instance()) s->PhaseSwitched();
    if (PlatformSwitchManager* s = PlatformSwitchManager::Instance()) s->SwitchToBottom();
}

void HoleTimer::OnNotify(NotificationType notificationType) {
    // SwitchToBottom sets gameopened to 1, so after the first switch the count starts only through
    // CounterStart.
    if (notificationType == NotificationType::Start && Prefs::GetInt(SaveKeys::gameopened) == 0)
        StartSequence(DigitalCounter());
}

// One label per whole second, from the level's time down to 1, then "00:00" for 0.1 s: the phase lasts
// n + 0.1 s.
Sequence HoleTimer::DigitalCounter() {
    int n = levelTime();
    while (n > 0) {
        if (TextLabel* label = counterText.get()) label->text = CounterLabel(n);
        if (SoundManager* s = SoundManager::Instance()) s->CountdownSecond(n);
        if (n <= kPulseSeconds) {
            // Not awaited: the pulse runs beside the one-second wait below, so it does not
            // lengthen the count.
            StartSequence(CounterTextColorSet());
            if (VibratoManager* v = VibratoManager::Instance()) v->LightVibration();
        }
        n -= 1;
        co_await Wait(1.0);
    }
    if (TextLabel* label = counterText.get()) label->text = "00:00";
    co_await Wait(kEndHold);
    CounterEnd();
}

// 1 s: to targetColor at 0.5 s and back to firstColor at 1 s, along sin(t x pi).
Sequence HoleTimer::CounterTextColorSet() {
    float t = 0.0f;
    while (t < 1.0f) {
        t += Time::deltaTime();
        // The last step usually passes 1: at t = 1.02 the sine is about -0.06, clamped to 0, so
        // the label ends exactly on firstColor.
        float f = glm::clamp(std::sin(t * 3.14159265f), 0.0f, 1.0f);
        if (TextLabel* label = counterText.get()) label->color = glm::mix(firstColor, targetColor, f);
        co_await NextFrame();
    }
}
