#include "flow/UIManager.h"

#include "flow/SoundManager.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "core/Globals.h"
#include "core/SaveKeys.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/Services.h"
#include "platform/render/TextLabel.h"

#include "upgrades/CharacterUpgradeManager.h"
#include "upgrades/HoleUpgradeManager.h"

using ObserverSystem::NotificationType;

void UIManager::reflect(FieldVisitor& v) {
    Subject::reflect(v);
    v.field("startCanvas", startCanvas);
    v.field("ingameCanvas", ingameCanvas);
    v.field("finishCanvas", finishCanvas);
    v.field("failCanvas", failCanvas);
    v.field("pauseMenu", pauseMenu);
    v.field("fullCapacityText", fullCapacityText);
    v.field("inGameScoreText", inGameScoreText);
    v.field("moneySetActive", moneySetActive);
    v.method("StartLevelButton", [this] { StartLevelButton(); });
    v.method("NextLevel", [this] { NextLevel(); });
    v.method("NextLevelButton", [this] { NextLevelButton(); });
    v.method("RestartLevelButton", [this] { RestartLevelButton(); });
    v.method("pauseLevelButton", [this] { pauseLevelButton(); });
    v.method("resumeLevelButton", [this] { resumeLevelButton(); });
    v.method("saveReplayButton", [this] { saveReplayButton(); });
    v.method("StartLevel", [this] { StartLevel(); });
    v.method("FinishLevel", [this] { FinishLevel(); });
    v.method("FailLevel", [this] { FailLevel(); });
}

// As a game-state subject it registers with the hub at its first frame.
void UIManager::onFirstFrame() { OnInit(); }

namespace {
// An empty reference is skipped, so a scene may leave a canvas unset.
void show(const Ref<GameObject>& o, bool on) {
    if (o) o->SetActive(on);
}
}  // namespace

void UIManager::StartLevelButton() {
    OnLevelStart.invoke();
    Notify(NotificationType::Start);
}

void UIManager::NextLevel() {
    if (SoundManager* s = SoundManager::Instance()) s->LevelCompleted();
    Notify(NotificationType::Win);
}

void UIManager::NextLevelButton() {
    if (Publisher* p = Engine::get().publisher) p->levelCompleted();
    OnNextLevel.invoke();
}

void UIManager::RestartLevelButton() {
    if (Publisher* p = Engine::get().publisher) p->levelFailed();
    OnLevelRestart.invoke();
}

void UIManager::pauseLevelButton() { OnGamePaused.invoke(); }

void UIManager::saveReplayButton() {
    if (Engine::get().onSaveReplay) Engine::get().onSaveReplay();
}

void UIManager::resumeLevelButton() {
    OnGameResume.invoke();
    show(pauseMenu, false);
}

void UIManager::StartLevel() {
    show(startCanvas, false);
    show(ingameCanvas, true);
}

void UIManager::FinishLevel() {
    show(ingameCanvas, false);
    show(finishCanvas, true);
}

void UIManager::FailLevel() {
    show(ingameCanvas, false);
    show(failCanvas, true);
}

// Changes the display only, not the money. A count still running overwrites it on its next frame.
void UIManager::showMoney(int amount) {
    shownMoney_ = amount;
    if (inGameScoreText) inGameScoreText->text = std::to_string(amount);
}

void UIManager::MoneyUpdate(int miktar) {
    int old = Globals::moneyAmount;
    Globals::moneyAmount = Globals::addClamped(old, miktar);
    if (Globals::moneyAmount >= old) {
        StartSequence(setVal(shownMoney_));
        if (Globals::moneyAmount > old)
            if (SoundManager* s = SoundManager::Instance()) s->MoneyEarned();
    } else {
        // A purchase shows what is left at once: the player sees the price come off as they tap, and the
        // label never counts towards money they no longer have.
        ++countGeneration_;
        moneySetActive = false;
        showMoney(Globals::moneyAmount);
    }
    Prefs::SetInt(SaveKeys::money, Globals::moneyAmount);
    if (CharacterUpgradeManager* m = CharacterUpgradeManager::Instance()) m->isEnoughMoney();
    if (HoleUpgradeManager* m = HoleUpgradeManager::Instance()) m->isEnoughMoney();
}

Sequence UIManager::setVal(double start) {
    // An earning counts up over pi/2 s (the coins ticking in). The newest count takes over from what the
    // label shows, so two earnings close together never make the label step back.
    const uint32_t mine = ++countGeneration_;
    moneySetActive = true;
    float t = 0;
    while (t < 1) {
        t += Time::deltaTime() * 2.0f / std::numbers::pi_v<float>;
        // Paused, the game's clock stands still: the label shows the money itself, not a count held halfway.
        if (Time::timeScale() == 0.0f) t = 1;
        // In double: a float loses whole units of money above 16.7 million. Truncated, so the label never
        // shows more than the money while it counts.
        double shown = start + (double(Globals::moneyAmount) - start) * std::clamp(t, 0.0f, 1.0f);
        shownMoney_ = shown;
        if (inGameScoreText) inGameScoreText->text = std::to_string((long long)std::floor(shown));
        co_await NextFrame();
        if (countGeneration_ != mine) co_return;
    }
    moneySetActive = false;
    showMoney(Globals::moneyAmount);
}
