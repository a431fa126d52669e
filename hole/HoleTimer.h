// HoleTimer: the hole phase's countdown. Shows "00:20" ... "00:09" ... "00:00" on its label, pulses the
// label's colour with a light haptic in the last three seconds, and ends the hole phase at zero through the
// phase switch. Started when the hole upgrade panel closes, or by the Start notification on a level's first
// play.
#pragma once
#include <glm/glm.hpp>
#include <string>

#include "core/ObserverSystem.h"
#include "platform/render/TextLabel.h"

class HoleUpgradeSettings;

class HoleTimer : public ObserverSystem::Observer {
public:
    HoleUpgradeSettings* _holeUpgradeSettings = nullptr;  // its holeTime table: seconds per time level
    Ref<TextLabel> counterText;
    glm::vec4 targetColor{1.0f, 0.2f, 0.2f, 1.0f};  // the colour the label pulses to near the end
    glm::vec4 firstColor{1.0f};                      // the label's own colour, recorded at the first frame

    static constexpr int kPulseSeconds = 3;       // the pulse and the haptic run at 3, 2 and 1 s left
    static constexpr float kEndHold = 0.1f;       // "00:00" stays this long before the phase ends

    void reflect(FieldVisitor& v) override;
    void onCreate() override { Initial(); }
    void onFirstFrame() override;

    // Shows the full time of the current time level.
    void Initial();
    // The label's pill (its parent) is shown in the hole phase only: in the character phase nothing counts
    // down, and a still "00:20" there read as a clock that had stopped.
    void ShowPill(bool on);
    void CounterStart() { StartSequence(DigitalCounter()); }
    // The countdown reached zero: over to the character phase.
    void CounterEnd();
    void OnNotify(ObserverSystem::NotificationType notificationType) override;

    // "00:" and the seconds, with a leading 0 below 10; minutes are never formed (75 shows 00:75).
    static std::string CounterLabel(int seconds);

private:
    int levelTime() const;
    Sequence DigitalCounter();
    Sequence CounterTextColorSet();
};
