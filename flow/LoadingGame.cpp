/*
 * Runs the loading panel as sequences: the bar and the hints start together at the first frame,
 * and the bar's end starts the level and then the fade. Both read loadTime, so it is settled
 * before either begins.
 */
#include "flow/LoadingGame.h"

#include <algorithm>
#include <cmath>

#include "core/Globals.h"
#include "core/SaveKeys.h"
#include "hole/PlatformSwitchManager.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/render/TextLabel.h"
#include "platform/ui/Image.h"

void LoadingGame::reflect(FieldVisitor& v) {
    v.field("images", images);
    v.field("loadBar", loadBar);
    v.field("loadTime", loadTime, Range{0, 60});
    v.field("textList", textList);
    v.field("loadingText", loadingText);
}

void LoadingGame::onFirstFrame() {
    if (!Globals::loadingPanelActive) loadTime = kLaterLoadTime;
    Globals::loadingPanelActive = false;
    if (loadBar) loadBar->fillAmount = 0;
    StartSequence(LoadinBar());
    StartSequence(LoadingText());
}

Sequence LoadingGame::LoadinBar() {
    float t = 0;
    while (t < loadTime) {
        t += Time::deltaTime();
        // t can pass loadTime on the last step, so the fill is capped at 1; a loadTime of 0 skips
        // the loop and never divides.
        if (loadBar) loadBar->fillAmount = std::min(1.0f, t / loadTime);
        co_await NextFrame();
    }
    if (loadingText) loadingText->setEnabled(false);
    // The phase is set up before the fade begins, so the switch happens behind the panel.
    GameStart();
    StartSequence(PanelClose());
}

void LoadingGame::showRandomHint() {
    // No hints written: the label keeps what it shows.
    if (textList.empty() || !loadingText) return;
    loadingText->text = textList[size_t(Random::Range(0, int(textList.size())))];
}

Sequence LoadingGame::LoadingText() {
    showRandomHint();
    co_await Wait(loadTime * 0.5f);
    showRandomHint();
}

void LoadingGame::GameStart() {
    PlatformSwitchManager* sw = PlatformSwitchManager::Instance();
    if (!sw) return;
    if (Prefs::GetInt(SaveKeys::gameopened) > 0) {
        sw->SwitchToBottom();
    } else {
        if (sw->joystickTutorialGO) sw->joystickTutorialGO->SetActive(true);
        if (sw->dropTheJunksGO) sw->dropTheJunksGO->SetActive(true);
    }
}

Sequence LoadingGame::PanelClose() {
    float t = 0;
    while (t < 1) {
        t += kFadeSpeed * Time::deltaTime();
        // The last step can overshoot: t = 1.02 gives alpha 0.02 instead of a negative one, and
        // hiding the panel below removes that remainder.
        for (const Ref<Image>& image : images)
            if (image) image->setAlpha(std::fabs(1 - t));
        co_await NextFrame();
    }
    gameObject()->SetActive(false);
}
