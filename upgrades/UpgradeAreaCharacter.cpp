/*
 * Opens the character's upgrade panel after an unbroken stay and takes the controls until it is
 * closed. Entering starts CooldownActive, which polls upgradeOpenActive each frame; leaving clears
 * the flag and so ends the fill without opening. onFirstFrame registers this area with the
 * manager, through which the panel's close handler reaches CharacterUpgradeClose.
 */
#include "upgrades/UpgradeAreaCharacter.h"

#include "character/PlayerController.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/physics/Collider.h"
#include "platform/ui/Slider.h"
#include "upgrades/CharacterUpgradeManager.h"
#include "upgrades/StandingArea.h"

void UpgradeAreaCharacter::reflect(FieldVisitor& v) {
    v.field("characterUpgradePanel", characterUpgradePanel);
    v.field("_slider", _slider);
    v.field("upgradeOpenActive", upgradeOpenActive);
    v.field("opened", opened);
    v.method("CharacterUpgradeOpen", [this] { CharacterUpgradeOpen(); });
    v.method("CharacterUpgradeClose", [this] { CharacterUpgradeClose(); });
}

void UpgradeAreaCharacter::onFirstFrame() {
    if (CharacterUpgradeManager* m = CharacterUpgradeManager::Instance()) {
        if (m->characterUpgradePanel) characterUpgradePanel = m->characterUpgradePanel;
        m->_upgradeAreaCharacter = this;
    }
}

void UpgradeAreaCharacter::onTriggerEnter(Collider& other) {
    if (!StandingArea::IsCharacter(other)) return;
    upgradeOpenActive = true;
    StartSequence(CooldownActive(kStandSeconds));
}

void UpgradeAreaCharacter::onTriggerExit(Collider& other) {
    if (!StandingArea::IsCharacter(other)) return;
    upgradeOpenActive = false;
}

void UpgradeAreaCharacter::CharacterUpgradeOpen() {
    // Only CharacterUpgradeClose clears this flag, so hiding the panel without that call leaves
    // the area unable to open it again.
    if (opened) return;
    opened = true;
    if (characterUpgradePanel) characterUpgradePanel->SetActive(true);
    if (PlayerController* p = PlayerController::Instance()) p->PlayerControlDeActive();
}

void UpgradeAreaCharacter::CharacterUpgradeClose() {
    // A close without an opening must not reach GameStart.
    if (!opened) return;
    upgradeOpenActive = false;
    opened = false;
    if (PlayerController* p = PlayerController::Instance()) p->GameStart();
}

Sequence UpgradeAreaCharacter::CooldownActive(float time) {
    float t = 0.0f;
    while (t < time && upgradeOpenActive) {
        t += Time::deltaTime();
        StandingArea::SetSlider(_slider, t / time);
        co_await NextFrame();
    }
    // Leaving at 1.2 s fails this test and only drains the slider; opening needs the full 2 s.
    if (t >= time) {
        // Only entering sets this again, so the character must step out and back in for another
        // fill.
        upgradeOpenActive = false;
        CharacterUpgradeOpen();
    }
    StartSequence(CooldownPasive());
}

Sequence UpgradeAreaCharacter::CooldownPasive() {
    co_await StandingArea::Drain(_slider, kDrainRate);
}
