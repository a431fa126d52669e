/*
 * Moves the game between the hole phase and the character phase. SwitchToBottom and SwitchToUp
 * mirror each other: each stops one side's control, swaps the camera priorities, flips
 * stackActive, rescales the hole and starts a fog coroutine. Going down gives the player control
 * at once, while going up only opens the upgrade panel after a delay. HoleUpgradeClose then starts
 * hole control and the countdown, whose end leads back to SwitchToBottom.
 */
#include "hole/PlatformSwitchManager.h"

#include "carry/StackCollect.h"
#include "character/PlayerController.h"
#include "core/Globals.h"
#include "flow/SoundManager.h"
#include "core/SaveKeys.h"
#include "economy/AvailableForPurchase.h"
#include "economy/IndicatorManager.h"
#include "hole/EnvironmentList.h"
#include "hole/HoleController.h"
#include "hole/HoleManager.h"
#include "hole/HoleTimer.h"
#include "platform/Engine.h"
#include "platform/Fields.h"
#include "platform/render/RenderSettings.h"
#include "platform/render/VirtualCamera.h"

void PlatformSwitchManager::reflect(FieldVisitor& v) {
    v.field("holeCam", holeCam);
    v.field("characterCam", characterCam);
    v.field("holeUpgradeGO", holeUpgradeGO);
    v.field("joystickTutorialGO", joystickTutorialGO);
    v.field("joystickTutorial2GO", joystickTutorial2GO);
    v.field("dropTheJunksGO", dropTheJunksGO);
    v.field("firstFog", firstFog);
    v.field("lastFog", lastFog);
    v.method("SwitchToBottom", [this] { SwitchToBottom(); });
    v.method("SwitchToUp", [this] { SwitchToUp(); });
    v.method("HoleUpgradeClose", [this] { HoleUpgradeClose(); });
    v.method("JoyStick2Close", [this] { JoyStick2Close(); });
}

void PlatformSwitchManager::onFrame() {
    // The keys run the full switch with its lasting effects: B also stores gameopened, as the end
    // of a countdown does.
    if (Input::GetKeyDown("G")) SwitchToUp();
    if (Input::GetKeyDown("B")) SwitchToBottom();
}

static void show(const Ref<GameObject>& o, bool on) {
    if (GameObject* g = o.get()) g->SetActive(on);
}

void PlatformSwitchManager::SwitchToBottom() {
    IndicatorManager* indicators = IndicatorManager::Instance();
    // Has to be read before gameopened is set to 1 further down, or the first-play hints would
    // never show.
    if (Prefs::GetInt(SaveKeys::gameopened) == 0) {
        // The first switch of the level's first play: the hints for the character phase.
        show(joystickTutorial2GO, true);
        if (indicators) {
            indicators->ControlCenterIndActive = true;
            indicators->StartSequence(indicators->ShowControlCenterDelay());
        }
        show(dropTheJunksGO, false);
    } else if (Prefs::GetInt(SaveKeys::NextLevelActive) == 0) {
        // Reached on later switches while NextLevelActive is 0; with any other value the indicator
        // flag keeps its state.
        if (indicators) indicators->ControlCenterIndActive = false;
    }
    Globals::stackActive = true;
    // From here on a Start notification no longer starts the hole or its countdown; both test this
    // key for 0.
    Prefs::SetInt(SaveKeys::gameopened, 1);
    // Stops the steering at once, but the hole body returns to its start only 2 s later, while the
    // flattening below is already running.
    if (HoleController* hole = HoleController::Instance()) hole->HoleControlDeActive();
    PlayerController* player = PlayerController::Instance();
    if (player) player->GameStart();
    if (player && player->_stackCollect) player->_stackCollect->collectActive = true;
    if (VirtualCamera* c = characterCam.get()) c->priority = kCharacterCamPriority;
    if (VirtualCamera* c = holeCam.get()) c->priority = 0;
    HoleManager* holeManager = HoleManager::Instance();
    if (holeManager) holeManager->HoleScaleDown();
    StartSequence(FogOpen());
    if (holeManager && holeManager->_holeTimer) {
        // The label still reads "00:00" after a countdown. Refilling it now means the pill shows a
        // full time as soon as SwitchToUp brings it back, before the next count begins.
        holeManager->_holeTimer->Initial();
        holeManager->_holeTimer->ShowPill(false);
    }
    if (SoundManager* s = SoundManager::Instance()) s->CharacterPhase();
}

void PlatformSwitchManager::SwitchToUp() {
    if (IndicatorManager* indicators = IndicatorManager::Instance()) indicators->ControlCenterIndActive = false;
    Globals::stackActive = false;
    // Hole control stays off through the delay and while the panel is open; HoleUpgradeClose turns
    // it on.
    StartSequence(HoleUpgradeOpenDelayed());
    if (PlayerController* player = PlayerController::Instance()) player->PlayerControlDeActive();
    if (VirtualCamera* c = characterCam.get()) c->priority = 0;
    if (VirtualCamera* c = holeCam.get()) c->priority = kHoleCamPriority;
    if (AvailableForPurchase* areas = AvailableForPurchase::Instance()) areas->RequirementsSets();
    if (EnvironmentList* environments = EnvironmentList::Instance()) environments->AddCheck();
    if (HoleManager* holeManager = HoleManager::Instance()) {
        holeManager->HoleScaleUp();
        if (holeManager->_holeTimer) holeManager->_holeTimer->ShowPill(true);
    }
    StartSequence(FogClose());
    if (SoundManager* s = SoundManager::Instance()) s->HolePhase();
}

void PlatformSwitchManager::HoleUpgradeClose() {
    show(holeUpgradeGO, false);
    // Control and countdown start in the same call, so no counted second is lost to the panel.
    // Call this once per hole phase: each GameStart adds another _Update, cleared only by
    // HoleControlDeActive, and each CounterStart runs a further countdown.
    if (HoleController* hole = HoleController::Instance()) hole->GameStart();
    HoleManager* holeManager = HoleManager::Instance();
    if (holeManager && holeManager->_holeTimer) holeManager->_holeTimer->CounterStart();
}

void PlatformSwitchManager::JoyStick2Close() { show(joystickTutorial2GO, false); }

Sequence PlatformSwitchManager::HoleUpgradeOpenDelayed() {
    co_await Wait(kPanelDelay);
    show(holeUpgradeGO, true);
}

void PlatformSwitchManager::setFog(float end) {
    // Without a scene the step writes nothing, yet the fog coroutines keep counting and still
    // finish.
    if (!Engine::get().scene()) return;
    RenderSettings& rs = RenderSettings::current();
    rs.fogEnd = end;
    // The start trails the end by a fixed depth, so the fog band slides nearer or farther without
    // changing its thickness.
    rs.fogStart = end - kFogDepth;
}

// Into the character phase: the fog comes on and closes in from lastFog to firstFog.
Sequence PlatformSwitchManager::FogOpen() {
    // Switched on before the first yield, together with the first setFog, so no frame shows the
    // fog with an old range.
    if (Engine::get().scene()) RenderSettings::current().fog = true;
    float counter = 0.0f;
    while (counter < 1.0f) {
        counter += kFogOpenRate * Time::deltaTime();
        // The clamp makes the last step land exactly on firstFog: a counter of 1.03 counts as 1.
        // The whole move takes about 1 / kFogOpenRate seconds.
        setFog(lastFog + (firstFog - lastFog) * glm::clamp(counter, 0.0f, 1.0f));
        co_await NextFrame();
    }
}

// Into the hole phase: the fog draws back from firstFog to lastFog, then goes off.
Sequence PlatformSwitchManager::FogClose() {
    float counter = 0.0f;
    while (counter < 1.0f) {
        counter += kFogCloseRate * Time::deltaTime();
        setFog(firstFog + (lastFog - firstFog) * glm::clamp(counter, 0.0f, 1.0f));
        co_await NextFrame();
    }
    // Left on until the range has reached lastFog, so the fog goes off at its farthest rather than
    // partway through the move.
    if (Engine::get().scene()) RenderSettings::current().fog = false;
}
