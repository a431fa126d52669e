/*
 * Turns a deliberate stand on the platform into either the win or the switch up to the hole phase.
 * Entering the trigger starts CooldownActive, which fills the slider frame by frame; a full slider
 * calls TransUpPlatformOpen, and leaving early ends the fill. Both ways end in CooldownPasive,
 * which drains the slider. Four flags shared by the trigger callbacks and the sequences decide
 * when a new fill may start, so a change to one has to be checked against all of these methods.
 */
#include "upgrades/TransUpPlatform.h"

#include <cmath>
#include <optional>

#include "character/PlayerController.h"
#include "core/SaveKeys.h"
#include "economy/IndicatorManager.h"
#include "flow/SoundManager.h"
#include "flow/GameManager.h"
#include "flow/UIManager.h"
#include "hole/PlatformSwitchManager.h"
#include "platform/Engine.h"
#include "platform/Transform.h"
#include "platform/GameObject.h"
#include "platform/physics/Collider.h"
#include "platform/render/ParticleEffect.h"
#include "platform/ui/Slider.h"
#include "upgrades/StandingArea.h"

void TransUpPlatform::reflect(FieldVisitor& v) {
    v.field("blinkUpPaticle", blinkUpPaticle);
    v.field("characterTargetPosTR", characterTargetPosTR);
    v.field("characterUpgradePanel", characterUpgradePanel);
    v.field("_slider", _slider);
    v.field("transActive", transActive);
    v.field("transOpened", transOpened);
    v.field("switchActive", switchActive);
    v.field("triggerActive", triggerActive);
    v.field("standBoard", standBoard);
    v.field("boardReach", boardReach, Range{0, 100});
    v.method("TransUpPlatformOpen", [this] { TransUpPlatformOpen(); });
}

void TransUpPlatform::onFirstFrame() {
    StandingArea::SetSlider(_slider, 0.0f);
    if (IndicatorManager* im = IndicatorManager::Instance()) im->controlCenterTR = &transform();
}

// The board also stays up while the slider is above 0, so the drain can be seen after the
// character has left. Otherwise the distance counts on the ground plane, height ignored: offsets
// of 3 and 4 give 5, within the default reach of 6. SetActive is called just when the state
// changes.
void TransUpPlatform::onFrame() {
    GameObject* board = standBoard.get();
    if (!board) return;
    bool show = transActive || (_slider && _slider->value > 0.0f);
    if (PlayerController* p = PlayerController::Instance(); p && !show) {
        const glm::vec3 a = p->root().position(), b = transform().position();
        show = glm::length(glm::vec2(a.x - b.x, a.z - b.z)) <= boardReach;
    }
    if (board->activeSelf() != show) board->SetActive(show);
}

void TransUpPlatform::onTriggerEnter(Collider& other) {
    if (!StandingArea::IsCharacter(other)) return;
    if (transActive || !switchActive || !triggerActive) return;
    // Must be set before the sequence starts, because the fill loop runs only while transActive is
    // true.
    transActive = true;
    switchActive = false;
    StartSequence(CooldownActive(kStandSeconds));
    if (blinkUpPaticle) blinkUpPaticle->Play();
}

void TransUpPlatform::onTriggerExit(Collider& other) {
    if (!StandingArea::IsCharacter(other)) return;
    // While the collider is off after firing, a reported leave is only the collider going away.
    if (!triggerActive) return;
    // Clearing transActive is what stops a running fill: its loop ends at the next check with t
    // below the full time, so nothing fires. Setting switchActive arms the platform for the next
    // entry.
    transActive = false;
    transOpened = false;
    switchActive = true;
}

// The limit grows with the frame time, so it is a speed and does not depend on the frame rate: at
// 0.02 s a move of up to 0.005 units still counts as standing.
bool TransUpPlatform::Standing(float moved, float deltaTime) {
    PlayerController* p = PlayerController::Instance();
    if (!p || PlayerController::OnUpdate.empty() || p->pressJoystick) return false;
    return moved <= kStillSpeed * deltaTime;
}

Sequence TransUpPlatform::CooldownActive(float time) {
    float t = 0.0f;
    // Where the character was the frame before; on the step that starts the fill (the frame of the entry)
    // there is none yet, so that step never counts as standing.
    std::optional<glm::vec3> last;
    while (t < time && transActive) {
        const float dt = Time::deltaTime();
        std::optional<glm::vec3> now;
        if (PlayerController* p = PlayerController::Instance()) now = p->root().position();
        // INFINITY stands for an unknown distance and fails the comparison in Standing, so a frame
        // without two known positions restarts the fill.
        const float moved = now && last ? glm::length(glm::vec2(now->x - last->x, now->z - last->z)) : INFINITY;
        last = now;
        // A stand that is broken starts again from empty: 2 s in one go.
        if (!Standing(moved, dt)) {
            t = 0.0f;
        } else {
            // t is 0 just at the start of a stand, so the sound plays once per stand. The dt test
            // keeps it from repeating while time is stopped, when t would stay at 0.
            if (t == 0.0f && dt > 0.0f)  // the stand begins
                if (SoundManager* s = SoundManager::Instance()) s->TransferFilling();
            t += dt;
        }
        StandingArea::SetSlider(_slider, t / time);
        co_await NextFrame();
    }
    // False when the character left early; then just the drain below runs. transActive is cleared
    // here because onTriggerExit ignores leaves once the platform has fired.
    if (t >= time) {
        transActive = false;
        TransUpPlatformOpen();
    }
    StartSequence(CooldownPasive());
    if (blinkUpPaticle) blinkUpPaticle->Stop();
}

Sequence TransUpPlatform::CooldownPasive() {
    co_await StandingArea::Drain(_slider, kDrainRate);
}

// transOpened blocks a second firing until the character has left. triggerActive has to go false
// before SetCollider turns the collider off, or the leave this may report would arm the platform
// again.
void TransUpPlatform::TransUpPlatformOpen() {
    if (transOpened) return;
    triggerActive = false;
    transOpened = true;
    if (Prefs::GetInt(SaveKeys::NextLevelActive) != 0) {
        // The level is finished: the win (the next level loads a second later).
        if (GameManager* gm = GameManager::Instance(); gm && gm->ui) gm->ui->NextLevel();
    } else {
        if (PlayerController* p = PlayerController::Instance()) {
            p->PlayerControlDeActive();
            p->PlayerSetDestination(characterTargetPosTR.get());
        }
        if (PlatformSwitchManager* psm = PlatformSwitchManager::Instance()) psm->SwitchToUp();
        if (SoundManager* s = SoundManager::Instance()) s->PhaseSwitched();
    }
    StartSequence(SetCollider());
}

// The collider is looked up again after the wait, so no pointer is held across the 2 s.
// switchActive is left alone: a character still on the platform must step off before a new fill
// can start.
Sequence TransUpPlatform::SetCollider() {
    if (Collider* c = gameObject()->GetComponent<Collider>()) c->setEnabled(false);
    co_await Wait(kColliderOffSeconds);
    if (Collider* c = gameObject()->GetComponent<Collider>()) c->setEnabled(true);
    triggerActive = true;
}
