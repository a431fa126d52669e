// GameManager: the glue of a level. Reads the money at creation, loads the level and shows the start
// screen at its first frame, listens to the user-interface events and the game-state notifications,
// advances to the next level on a win, pauses and resumes, and routes every money change
// (GameManager::Instance()->MoneyUpdate). Developer keys: X, Space, H.
#pragma once
#include "core/ObserverSystem.h"
#include "platform/Fields.h"

class LevelManager;
class UIManager;

class GameManager : public ObserverSystem::Observer {
public:
    static inline Ref<GameManager> _instance;
    static GameManager* Instance() { return _instance.get(); }

    Ref<LevelManager> lvlManager;
    Ref<UIManager> ui;
    float firstTime = 1;  // the time scale found at creation; resuming restores it

    void reflect(FieldVisitor& v) override;
    void onCreate() override;
    void onFirstFrame() override;
    void onFrame() override;
    void onDestroy() override;

    // Adds miktar (negative to spend) through the user-interface manager.
    void MoneyUpdate(int miktar);
    void GetMoney();          // +50000, for a developer button
    void failLevelbutton();   // stores the current level number and index
    void WinState();          // 1 s after Win: the next level, and the save reset for it
    void FailState();         // 1 s after Fail: the fail screen
    void StartState() {}
    void FinalState() {}
    void OnNotify(ObserverSystem::NotificationType notificationType) override;

    static constexpr int kDeveloperMoney = 50000;
    static constexpr float kStateDelay = 1.0f;        // seconds from Win / Fail to their state
    static constexpr float kStartScreenDelay = 0.2f;  // seconds from the first frame to the start screen

private:
    void OnLevelStart();
    void OnNextLevel();
    void OnLevelRestart();
    void onLevelPause();
    void onLevelResume();
    void reloadScene();
    Sequence StartDelayed();
};
