// UIManager: the screens (start, in game, finish, fail, pause), the money label and the five
// user-interface events, and the game-state subject that sends Start and Win. Screen buttons call its
// public handlers by name; the game manager listens to its events and reaches it through its `ui` field.
#pragma once
#include "core/ObserverSystem.h"
#include "flow/UIEvent.h"
#include "platform/Fields.h"

class GameObject;
class TextLabel;

class UIManager : public ObserverSystem::Subject {
public:
    UIEvent OnLevelStart, OnNextLevel, OnLevelRestart, OnGamePaused, OnGameResume;

    Ref<GameObject> startCanvas, ingameCanvas, finishCanvas, failCanvas, pauseMenu;
    Ref<GameObject> fullCapacityText;  // the stack-full notice the magnet shows
    Ref<TextLabel> inGameScoreText;    // the money
    bool moneySetActive = false;       // true while the money label counts towards the money

    void reflect(FieldVisitor& v) override;
    void onFirstFrame() override;

    // Screen buttons
    void StartLevelButton();    // OnLevelStart, then Start
    void NextLevel();           // Win (the transfer platform, once the level is finished)
    void NextLevelButton();     // level completed report, then OnNextLevel
    void RestartLevelButton();  // level failed report, then OnLevelRestart
    void pauseLevelButton();    // OnGamePaused
    void resumeLevelButton();   // OnGameResume, then hides the pause menu
    void saveReplayButton();    // the recording of the play so far, kept (and in a page, downloaded)
    void StartLevel();          // start screen off, in-game screen on
    void FinishLevel();         // in-game screen off, finish screen on
    void FailLevel();           // in-game screen off, fail screen on

    // Adds miktar (negative to spend), stores the money, counts the label up to it and lets both upgrade
    // panels re-check which purchases the money now allows.
    void MoneyUpdate(int miktar);

    void showMoney(int amount);

private:
    // Counts the label up from `start` to the current money over pi/2 s; a newer change ends it.
    Sequence setVal(double start);
    double shownMoney_ = 0;         // what the label shows, fractions included while counting
    uint32_t countGeneration_ = 0;  // the newest count's number
};
