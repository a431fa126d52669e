// The two spots the character stands on: the upgrade area, which opens the character upgrade panel, and the
// transfer platform, which switches up to the hole phase or wins a finished level. The character walks in
// and out through the physics world's trigger callbacks.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/Harness.h"
#include "character/PlayerController.h"
#include "core/Globals.h"
#include "core/SaveKeys.h"
#include "platform/Transform.h"
#include "platform/physics/Collider.h"
#include "platform/ui/Button.h"
#include "platform/ui/Slider.h"
#include "upgrades/CharacterUpgradeManager.h"
#include "upgrades/TransUpPlatform.h"
#include "upgrades/UpgradeAreaCharacter.h"

namespace {

// The character (standing still: its speed table holds 0) starts at the origin; the upgrade area stands at
// x = 10, the transfer platform at x = 20.
constexpr const char* kScene = R"({"objects": [
    {"name": "Hub", "components": [{"type": "ObserverManager"}]},
    {"name": "Canvas", "components": [{"type": "UIManager"}]},
    {"name": "Game", "components": [{"type": "GameManager", "ui": {"ref": "Canvas"}}]},
    {"name": "Switch", "components": [{"type": "PlatformSwitchManager", "holeUpgradeGO": {"ref": "HolePanel"}}]},
    {"name": "HolePanel", "active": false},
    {"name": "CharacterPanel", "active": false, "children": [
        {"name": "Magnet", "components": [{"type": "MagnetRadiusUpgradeButton"},
            {"type": "Button", "onClick": [{"target": {"ref": "Upgrades"}, "method": "MagnetRadiusUpgradeButton"}]}]},
        {"name": "Close", "components": [
            {"type": "Button", "onClick": [{"target": {"ref": "Upgrades"}, "method": "CharacterUpgradeClose"}]}]}]},
    {"name": "Upgrades", "components": [{"type": "CharacterUpgradeManager",
        "_characterUpgradeSettings": {"asset": "assets/character_upgrades.json"},
        "button_MagnetRadiusLevel": {"ref": "CharacterPanel/Magnet"},
        "characterUpgradePanel": {"ref": "CharacterPanel"}}]},
    {"name": "Character", "children": [{"name": "Body", "components": [
        {"type": "PlayerController", "ControlType": "none",
         "_characterUpgradeSettings": {"asset": "assets/character_upgrades.json"}},
        {"type": "BoxCollider", "size": [1, 2, 1]}]}]},
    {"name": "UpgradeArea", "position": [10, 0, 0], "components": [
        {"type": "BoxCollider", "size": [3, 2, 3], "isTrigger": true},
        {"type": "UpgradeAreaCharacter", "_slider": {"ref": "UpgradeArea/Bar"}}],
     "children": [{"name": "Bar", "components": [{"type": "Slider"}]}]},
    {"name": "Platform", "position": [20, 0, 0], "components": [
        {"type": "BoxCollider", "size": [3, 2, 3], "isTrigger": true},
        {"type": "TransUpPlatform", "_slider": {"ref": "Platform/Bar"}, "characterTargetPosTR": {"ref": "Spot"},
         "standBoard": {"ref": "Platform/Board"},
         "blinkUpPaticle": {"ref": "Platform/Sparkle"}}],
     "children": [{"name": "Bar", "components": [{"type": "Slider"}]}, {"name": "Board"},
                  {"name": "Sparkle", "components": [{"type": "ParticleEffect", "playOnAwake": false, "loop": true}]}]},
    {"name": "Spot", "position": [20, 0, 5]}]})";

struct StandingAreas : ::testing::Test {
    Harness h;

    void SetUp() override {
        h.putFile("assets/character_upgrades.json", R"({"type": "CharacterUpgradeSettings",
            "magnetRadius": [1, 2], "magnetRadiusCost": [0, 100], "characterSpeed": [0], "characterSpeedCost": [0],
            "stackCapacity": [10], "stackCapacityCost": [0]})");
        Globals::levelFactor = 1;
    }
    void load() {
        DataReport r;
        ASSERT_TRUE(h.loadSceneJson(kScene, &r)) << r.text();
        h.step(2);
        PlayerController::Instance()->GameStart();  // the character phase is running
    }
    void walkTo(float x) {
        h.at("/Character").transform.setPosition({x, 0, 0});
        h.step(2);  // the next physics step reports the enter or the leave
    }
    bool shown(const char* path) { return h.find(path)->activeSelf(); }
    bool hasControl() { return !PlayerController::OnUpdate.empty(); }
    TransUpPlatform& platform() { return *h.first<TransUpPlatform>(); }
    float platformBar() { return h.at("/Platform/Bar").GetComponent<Slider>()->value; }
};

TEST_F(StandingAreas, TheUpgradePanelOpensAfterTwoSecondsOncePerEntry) {
    load();
    walkTo(10);
    h.stepSeconds(1.5);
    EXPECT_FALSE(shown("/CharacterPanel"));
    EXPECT_GT(h.at("/UpgradeArea/Bar").GetComponent<Slider>()->value, 0.6f);
    h.stepSeconds(0.6);
    EXPECT_TRUE(shown("/CharacterPanel"));
    EXPECT_FALSE(hasControl());
    h.stepSeconds(0.3);
    EXPECT_FLOAT_EQ(h.at("/UpgradeArea/Bar").GetComponent<Slider>()->value, 0.0f);

    // The close button: control comes back; the panel's own binding hides it. Staying does not reopen it.
    h.the<CharacterUpgradeManager>().CharacterUpgradeClose();
    EXPECT_TRUE(hasControl());
    EXPECT_EQ(PlayerController::OnUpdate.size(), 1u);
    h.at("/CharacterPanel").SetActive(false);
    h.stepSeconds(4);
    EXPECT_FALSE(shown("/CharacterPanel"));

    // A fresh entry opens it again.
    walkTo(0);
    walkTo(10);
    h.stepSeconds(2.1);
    EXPECT_TRUE(shown("/CharacterPanel"));
}

TEST_F(StandingAreas, OnTheOpenPanelTheCharacterBuysWithItsButtons) {
    h.store.set(SaveKeys::money, 150);
    load();
    walkTo(10);
    h.stepSeconds(2.1);
    ASSERT_TRUE(shown("/CharacterPanel"));
    Button* buy = h.at("/CharacterPanel/Magnet").GetComponent<Button>();
    EXPECT_TRUE(buy->interactable);
    buy->Click();
    EXPECT_EQ(Globals::magnetRadiusLevel, 1);
    EXPECT_EQ(Globals::moneyAmount, 50);
    EXPECT_EQ(h.store.get(SaveKeys::magnetRadiusLevel), 1);
    EXPECT_FALSE(buy->interactable);  // the top level
    buy->Click();
    EXPECT_EQ(Globals::moneyAmount, 50);

    EXPECT_FALSE(hasControl());
    h.at("/CharacterPanel/Close").GetComponent<Button>()->Click();
    EXPECT_TRUE(hasControl());
}

TEST_F(StandingAreas, LeavingTheTransferPlatformEarlyCancelsAndDrains) {
    Globals::stackActive = true;
    load();
    walkTo(20);
    EXPECT_TRUE(platform().transActive);
    EXPECT_FALSE(platform().switchActive);
    h.stepSeconds(1.85);
    float filled = platformBar();
    EXPECT_GT(filled, 0.85f);
    walkTo(0);
    EXPECT_TRUE(platform().switchActive);
    h.stepSeconds(0.25);
    EXPECT_FLOAT_EQ(platformBar(), 0.0f);
    h.stepSeconds(2);
    EXPECT_TRUE(Globals::stackActive);  // never switched up
    EXPECT_FALSE(shown("/HolePanel"));
    EXPECT_TRUE(hasControl());
}

TEST_F(StandingAreas, TwoSecondsOnTheTransferPlatformSwitchUpOnce) {
    Globals::stackActive = true;
    load();
    walkTo(20);
    h.stepSeconds(2.05);
    EXPECT_FALSE(Globals::stackActive);
    EXPECT_FALSE(hasControl());
    EXPECT_TRUE(platform().transOpened);
    EXPECT_FALSE(platform().triggerActive);
    h.stepSeconds(1.5);
    EXPECT_TRUE(shown("/HolePanel"));  // the hole upgrade panel, 1.5 s after the switch

    // The collider comes back after 2 s with the character still on it: no second fill, no second switch.
    h.at("/HolePanel").SetActive(false);
    h.stepSeconds(4);
    EXPECT_TRUE(platform().triggerActive);
    EXPECT_FALSE(platform().transActive);
    EXPECT_FALSE(shown("/HolePanel"));

    // Stepping off re-arms it; a fresh entry fills again.
    walkTo(0);
    EXPECT_TRUE(platform().switchActive);
    EXPECT_FALSE(platform().transOpened);
    walkTo(20);
    EXPECT_TRUE(platform().transActive);
}

// Only a deliberate stand sends the player up: walking over the platform, or standing on it with the finger
// still down, leaves the bar empty; standing still with the finger up fills it in 2 s, and a stand broken by
// a step starts again from empty.
TEST_F(StandingAreas, OnlyADeliberateStandFillsTheTransferPlatform) {
    Globals::stackActive = true;
    load();
    Transform& root = h.at("/Character").transform;
    // Across it at a walk (3 units a second), from one side to the other.
    float maxBar = 0.0f;
    for (float x = 17.0f; x <= 23.0f; x += 0.05f) {
        root.setPosition({x, 0, 0});
        h.step(1);
        maxBar = std::max(maxBar, platformBar());
    }
    EXPECT_EQ(maxBar, 0.0f);
    walkTo(0);
    EXPECT_TRUE(platform().switchActive);

    // On it with the finger down: the player is still steering.
    PlayerController& player = *PlayerController::Instance();
    walkTo(20);
    player.pressJoystick = true;
    h.stepSeconds(3);
    EXPECT_EQ(platformBar(), 0.0f);
    EXPECT_TRUE(Globals::stackActive);

    // The finger up, standing: a step at 1.5 s empties the bar and the 2 s start again from there.
    player.pressJoystick = false;
    h.stepSeconds(1.5);
    EXPECT_NEAR(platformBar(), 0.75f, 0.02f);
    root.setPosition({20.3f, 0, 0});
    h.step(1);
    EXPECT_EQ(platformBar(), 0.0f);
    h.stepSeconds(1.9);
    EXPECT_TRUE(Globals::stackActive);
    h.stepSeconds(0.15);
    EXPECT_FALSE(Globals::stackActive);  // switched up
    EXPECT_FALSE(hasControl());
}

// The STAND STILL board shows near the platform only (6 units), and while its bar fills or drains.
TEST_F(StandingAreas, TheStandBoardShowsNearThePlatformAndWhileItsBarMoves) {
    load();
    h.step(1);
    EXPECT_FALSE(shown("/Platform/Board"));  // 20 away
    walkTo(15);
    EXPECT_TRUE(shown("/Platform/Board"));   // 5 away
    walkTo(20);
    h.stepSeconds(1);
    walkTo(0);  // stepped off with the bar half full: shown until it has drained
    EXPECT_TRUE(shown("/Platform/Board"));
    h.stepSeconds(0.3);
    EXPECT_FALSE(shown("/Platform/Board"));
}

TEST_F(StandingAreas, ALeaveWhileTheColliderIsOffResetsNothing) {
    load();
    walkTo(20);
    h.stepSeconds(2.05);
    ASSERT_FALSE(platform().triggerActive);
    // A leave reported within the 2 s after firing (the collider going away) changes no flag.
    platform().onTriggerExit(*h.at("/Character/Body").GetComponent<Collider>());
    EXPECT_FALSE(platform().switchActive);
    EXPECT_TRUE(platform().transOpened);
    // Walking off and back while the collider is off: once it is back, still no fill.
    walkTo(0);
    walkTo(20);
    h.stepSeconds(2.5);
    EXPECT_TRUE(platform().triggerActive);
    EXPECT_FALSE(platform().transActive);
    EXPECT_FALSE(platform().switchActive);
}

TEST_F(StandingAreas, AFinishedLevelIsWonInsteadOfSwitchingUp) {
    Globals::stackActive = true;
    h.store.set(SaveKeys::NextLevelActive, 1);
    load();
    walkTo(20);
    h.stepSeconds(2.05);
    EXPECT_TRUE(Globals::stackActive);  // no hole phase
    EXPECT_TRUE(h.events("publisher").empty());
    h.stepSeconds(1.05);  // the win state comes a second after the win
    nlohmann::json done = h.events("publisher");
    ASSERT_FALSE(done.empty());
    EXPECT_EQ(done.back()["kind"], "levelCompleted");
    EXPECT_EQ(Globals::currentLevel, 2);
}

}  // namespace
