#include "flow/GameManager.h"

#include <cstdio>

#include "core/Globals.h"
#include "core/SaveKeys.h"
#include "core/Settings.h"
#include "flow/LevelManager.h"
#include "flow/UIManager.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/Store.h"
#include "platform/render/TextLabel.h"

using ObserverSystem::NotificationType;
using ObserverSystem::ObserverManager;
using ObserverSystem::SubjectType;

void GameManager::reflect(FieldVisitor& v) {
    v.field("lvlManager", lvlManager);
    v.field("ui", ui);
    v.field("firstTime", firstTime);
    v.method("GetMoney", [this] { GetMoney(); });
    v.method("failLevelbutton", [this] { failLevelbutton(); });
    v.method("WinState", [this] { WinState(); });
    v.method("FailState", [this] { FailState(); });
    v.method("StartState", [this] { StartState(); });
    v.method("FinalState", [this] { FinalState(); });
}

void GameManager::onCreate() {
    Globals::moneyAmount = Prefs::GetInt(SaveKeys::money);
    if (Globals::moneyAmount < 0) {  // a damaged or edited save: money never goes below 0 in play
        std::fprintf(stderr, "stored \"%s\" = %d is below 0; using 0\n", SaveKeys::money, Globals::moneyAmount);
        Globals::moneyAmount = 0;
        Prefs::SetInt(SaveKeys::money, 0);
    }
    firstTime = Time::timeScale();
    if (UIManager* u = ui.get()) {
        u->OnLevelStart.subscribe(this, [this] { OnLevelStart(); });
        u->OnNextLevel.subscribe(this, [this] { OnNextLevel(); });
        u->OnLevelRestart.subscribe(this, [this] { OnLevelRestart(); });
        u->OnGamePaused.subscribe(this, [this] { onLevelPause(); });
        u->OnGameResume.subscribe(this, [this] { onLevelResume(); });
    }
    _instance = this;
}

void GameManager::onFirstFrame() {
    if (lvlManager) lvlManager->levelInit();
    Time::setTargetFrameRate(60);
    if (UIManager* u = ui.get()) {
        u->showMoney(Globals::moneyAmount);
        if (u->finishCanvas) u->finishCanvas->SetActive(false);
        if (u->failCanvas) u->failCanvas->SetActive(false);
    }
    if (ObserverManager* hub = ObserverManager::Instance()) hub->RegisterObserver(this, SubjectType::GameState);
    StartSequence(StartDelayed());
}

void GameManager::onDestroy() {
    if (UIManager* u = ui.get()) {
        for (UIEvent* e : {&u->OnLevelStart, &u->OnNextLevel, &u->OnLevelRestart, &u->OnGamePaused, &u->OnGameResume})
            e->unsubscribe(this);
    }
}

Sequence GameManager::StartDelayed() {
    co_await Wait(kStartScreenDelay);
    if (ui && ui->startCanvas) ui->startCanvas->SetActive(true);
}

void GameManager::onFrame() {
    if (Input::GetKeyDown("X")) {
        if (ObserverManager* hub = ObserverManager::Instance()) hub->RemoveObserver(this);
    }
    if (Input::GetKeyDown("Space")) MoneyUpdate(kDeveloperMoney);
    if (Input::GetKeyDown("H")) {
        // The in-memory levels stay until the next scene load reads the zeros.
        Prefs::SetInt(SaveKeys::holeLevel, 0);
        Prefs::SetInt(SaveKeys::holeSpeedLevel, 0);
        Prefs::SetInt(SaveKeys::holeTimeLevel, 0);
    }
}

void GameManager::MoneyUpdate(int miktar) {
    if (ui) ui->MoneyUpdate(miktar);
}

void GameManager::GetMoney() { MoneyUpdate(kDeveloperMoney); }

void GameManager::failLevelbutton() {
    Prefs::SetInt(SaveKeys::levelIndex, Globals::currentLevel);
    Prefs::SetInt(SaveKeys::level, Globals::currentLevelIndex);
}

void GameManager::OnNotify(NotificationType notificationType) {
    if (notificationType == NotificationType::Win) Invoke("WinState", kStateDelay);
    else if (notificationType == NotificationType::Fail) Invoke("FailState", kStateDelay);
}

void GameManager::WinState() {
    // Two Win notifications in the same moment (the transfer platform and the W key) would otherwise
    // both advance the level: once the scene is being left, the level is already won.
    if (!Engine::get().pendingScene().empty()) return;
    // The next level's number and index, the clearing and the three kept keys form one step: a crash
    // anywhere in it leaves either the finished level's save or the next level's, never a mix and never
    // a cleared store without the player's level and money.
    // The player's sound, music and vibration switches are kept too: a won level must not undo a mute.
    auto body = [this] {
        if (ui) ui->NextLevelButton();
        Settings::Kept settings = Settings::Keep();
        Prefs::DeleteAll();
        Settings::Restore(settings);
        Prefs::SetInt(SaveKeys::levelIndex, Globals::currentLevel);
        Prefs::SetInt(SaveKeys::level, Globals::currentLevelIndex);
        Prefs::SetInt(SaveKeys::money, Globals::moneyAmount);
    };
    if (Store* s = Engine::get().store) s->transaction(body);
    else body();
}

void GameManager::FailState() {
    if (ui && ui->failCanvas) ui->failCanvas->SetActive(true);
}

void GameManager::OnLevelStart() {
    if (ui) ui->StartLevel();
}

void GameManager::OnNextLevel() {
    Globals::currentLevel = SaveKeys::countUp(Globals::currentLevel, SaveKeys::kMaxLevelNumber);
    Prefs::SetInt(SaveKeys::levelIndex, Globals::currentLevel);
    Globals::currentLevelIndex += 1;
    // Past the last level the game picks any level but the last one again.
    if (Globals::currentLevelIndex > Globals::LevelCount - 1)
        Globals::currentLevelIndex = Random::Range(0, Globals::LevelCount - 1);
    Prefs::SetInt(SaveKeys::level, Globals::currentLevelIndex);
    reloadScene();
}

void GameManager::OnLevelRestart() {
    // A restart from the pause menu must not carry the pause into the new scene, whose game manager
    // would take 0 as the time scale to resume to.
    Time::setTimeScale(firstTime);
    reloadScene();
}

void GameManager::onLevelPause() {
    Time::setTimeScale(0);
    // A paused game is often closed from the task switcher: make sure what is saved is in the file.
    if (Store* s = Engine::get().store) s->checkpoint();
}

void GameManager::onLevelResume() { Time::setTimeScale(firstTime); }

void GameManager::reloadScene() {
    Engine& e = Engine::get();
    if (e.scene()) e.requestSceneLoad(e.scene()->name());
}
