// The phase switch: SwitchToBottom and SwitchToUp with their effects, the first-play hints and
// "gameopened", the delayed hole upgrade panel, the fog transitions and the G and B keys.
#include <gtest/gtest.h>

#include <optional>

#include "test_held.h"
#include "carry/StackCollect.h"
#include "character/PlayerController.h"
#include "core/Globals.h"
#include "core/SaveKeys.h"
#include "carry/Collectable.h"
#include "economy/IndicatorManager.h"
#include "flow/UIManager.h"
#include "flow/CollectableArrangement.h"
#include "hole/EnvironmentList.h"
#include "hole/HoleController.h"
#include "hole/HoleManager.h"
#include "hole/PlatformSwitchManager.h"
#include "platform/render/RenderSettings.h"
#include "platform/render/TextMesh.h"
#include "platform/render/VirtualCamera.h"
#include "test_hole_town.h"

using namespace hole_town;

namespace {

json switchObjects() {
    return json::array({
        {{"name", "Levels"}, {"components", {{{"type", "LevelManager"}, {"requirementList", {asset("assets/req.json")}}}}}},
        {{"name", "Areas"}, {"components", {{{"type", "AvailableForPurchase"}}}}},
        {{"name", "Indicators"}, {"components", {{{"type", "IndicatorManager"}}}}},
        {{"name", "Registry"}, {"components", {{{"type", "EnvironmentList"}}}}},
        {{"name", "Player"},
         {"children", {{{"name", "Body"}, {"components", {{{"type", "PlayerController"}, {"_stackCollect", ref("Player/Stack")}}}}},
                       {{"name", "Stack"}, {"components", {{{"type", "StackCollect"}, {"scaleRatio", 1.2}, {"scaleFrequency", 2}, {"scaleDamping", 10}}}}}}}},
        {{"name", "HoleCam"}, {"components", {{{"type", "VirtualCamera"}, {"priority", 10}}}}},
        {{"name", "CharacterCam"}, {"components", {{{"type", "VirtualCamera"}, {"priority", 0}}}}},
        {{"name", "Panel"}, {"active", false}},
        {{"name", "Hint"}, {"active", false}},
        {{"name", "Hint2"}, {"active", false}},
        {{"name", "DropHint"}},
        {{"name", "Switch"},
         {"components",
          {{{"type", "PlatformSwitchManager"},
            {"holeCam", ref("HoleCam")},
            {"characterCam", ref("CharacterCam")},
            {"holeUpgradeGO", ref("Panel")},
            {"joystickTutorialGO", ref("Hint")},
            {"joystickTutorial2GO", ref("Hint2")},
            {"dropTheJunksGO", ref("DropHint")},
            {"firstFog", 30},
            {"lastFog", 80}}}}},
    });
}

struct SwitchTest : ::testing::Test {
    std::optional<Harness> harness;
    Held<PlatformSwitchManager> sw{"sw"};

    Harness& start(std::map<std::string, int> store = {}) {
        harness.reset();
        Harness& h = harness.emplace();
        for (auto& [k, v] : store) h.store.set(k, v);
        putHoleTable(h, {1.0}, {5}, {20});
        h.putFile("assets/req.json", R"({"type": "CollectableArrangement", "Collectables": ["012"], "Collectables2": ["012"]})");
        EXPECT_TRUE(load(h, switchObjects()));
        h.step(2);
        sw = PlatformSwitchManager::Instance();
        return h;
    }
    bool active(const char* path) { return harness->find(path)->activeSelf(); }
    int priority(const char* path) { return harness->find(path)->GetComponent<VirtualCamera>()->priority; }
    IndicatorManager& indicators() { return *IndicatorManager::Instance(); }
    StackCollect& stack() { return *PlayerController::Instance()->_stackCollect; }
};

// Into the character phase: hints on the first play, then stack, store, hole, character, cameras, the hole
// flattened, the fog closing in, and the countdown label ready for the next hole phase.
TEST_F(SwitchTest, SwitchToBottomOnTheFirstPlayShowsTheHintsAndStartsTheCharacterPhase) {
    Harness& h = start();
    HoleController::Instance()->GameStart();
    stack().collectActive = false;
    h.at("/Timer").GetComponent<TextMesh>()->text = "00:01";
    sw->SwitchToBottom();
    EXPECT_TRUE(active("/Hint2"));
    EXPECT_FALSE(active("/DropHint"));
    EXPECT_TRUE(indicators().ControlCenterIndActive);
    EXPECT_TRUE(Globals::stackActive);
    EXPECT_EQ(h.store.get(SaveKeys::gameopened), 1);
    EXPECT_TRUE(HoleController::OnUpdate.empty());
    EXPECT_EQ(PlayerController::OnUpdate.size(), 1u);
    EXPECT_TRUE(stack().collectActive);
    EXPECT_EQ(priority("/CharacterCam"), 1);
    EXPECT_EQ(priority("/HoleCam"), 0);
    EXPECT_EQ(h.field("HoleTimer", "counterText.text"), "00:20");
    RenderSettings& fog = RenderSettings::current();
    EXPECT_TRUE(fog.fog);
    EXPECT_NEAR(fog.fogEnd, 80.0f, 1.0f);  // the first step of the transition ran at once

    for (int i = 0; i < 90; ++i) {
        h.step();
        EXPECT_FLOAT_EQ(fog.fogStart, fog.fogEnd - 8.0f);
    }
    EXPECT_FLOAT_EQ(fog.fogEnd, 30.0f);
    EXPECT_FLOAT_EQ(fog.fogStart, 22.0f);
    EXPECT_EQ(HoleManager::Instance()->transform().localScale(), glm::vec3(1, 0.1f, 1));  // flattened
    EXPECT_EQ(HoleManager::Instance()->transform().position(), glm::vec3(0, 0, -5));

    // Later switches skip the hints; with the level not finished they turn the control-centre arrow off.
    h.at("/Hint2").SetActive(false);
    h.at("/DropHint").SetActive(true);
    sw->SwitchToBottom();
    EXPECT_FALSE(active("/Hint2"));
    EXPECT_TRUE(active("/DropHint"));
    EXPECT_FALSE(indicators().ControlCenterIndActive);
}

TEST_F(SwitchTest, SwitchToBottomLeavesTheControlCentreArrowOnceTheLevelIsFinished) {
    start({{SaveKeys::gameopened, 1}, {SaveKeys::NextLevelActive, 1}});
    indicators().ControlCenterIndActive = true;
    sw->SwitchToBottom();
    EXPECT_TRUE(indicators().ControlCenterIndActive);
    EXPECT_FALSE(active("/Hint2"));
}

// Into the hole phase: no control for anyone until the panel, which opens 1.5 s later and starts the hole
// and its countdown when it closes.
TEST_F(SwitchTest, SwitchToUpOpensThePanelLaterAndItsCloseStartsTheHolePhase) {
    Harness& h = start({{SaveKeys::gameopened, 1}});
    sw->SwitchToBottom();
    h.stepSeconds(2);
    indicators().ControlCenterIndActive = true;
    sw->SwitchToUp();
    EXPECT_FALSE(indicators().ControlCenterIndActive);
    EXPECT_FALSE(Globals::stackActive);
    EXPECT_TRUE(PlayerController::OnUpdate.empty());
    EXPECT_EQ(priority("/CharacterCam"), 0);
    EXPECT_EQ(priority("/HoleCam"), 10);
    EXPECT_EQ(h.field("AvailableForPurchase", "_requirements.Collectables.0"), "333");  // no open site needs anything
    EXPECT_TRUE(EnvironmentList::Instance()->newObjectActive);  // fewer than 20 objects: the reserve
    EXPECT_TRUE(HoleController::OnUpdate.empty());

    RenderSettings& fog = RenderSettings::current();
    h.stepSeconds(1.4);
    EXPECT_FALSE(active("/Panel"));
    h.stepSeconds(0.15);
    EXPECT_TRUE(active("/Panel"));
    EXPECT_EQ(HoleManager::Instance()->transform().localScale(), glm::vec3(1, 1, 1));  // raised
    EXPECT_TRUE(fog.fog);
    h.stepSeconds(0.5);
    EXPECT_FALSE(fog.fog);  // the closing transition took about 2 s
    EXPECT_FLOAT_EQ(fog.fogEnd, 80.0f);
    EXPECT_FLOAT_EQ(fog.fogStart, 72.0f);

    EXPECT_EQ(h.field("HoleTimer", "counterText.text"), "00:20");
    sw->HoleUpgradeClose();
    EXPECT_FALSE(active("/Panel"));
    EXPECT_EQ(HoleController::OnUpdate.size(), 1u);
    h.stepSeconds(1.05);
    EXPECT_EQ(h.field("HoleTimer", "counterText.text"), "00:19");
}

TEST_F(SwitchTest, DebugKeysSwitchUpThenDownInOneFrame) {
    Harness& h = start({{SaveKeys::gameopened, 1}});
    h.key("G");
    h.key("B");
    h.step();
    EXPECT_TRUE(Globals::stackActive);  // down came last
    EXPECT_EQ(priority("/CharacterCam"), 1);
    EXPECT_EQ(priority("/HoleCam"), 0);
    h.stepSeconds(1.6);
    EXPECT_TRUE(active("/Panel"));  // the up switch's panel still opens

    h.at("/Hint2").SetActive(true);
    sw->JoyStick2Close();
    EXPECT_FALSE(active("/Hint2"));
}

// A small town played through: the first hole phase is started by the start button; the hole is dragged
// over a crate it can swallow, which falls through and becomes junk, past a house it cannot; the countdown
// ends the phase; the transfer up and the panel's close start the next hole phase, whose countdown ends it.
TEST_F(SwitchTest, ASmallTownPlaysThroughBothPhasesAndBack) {
    harness.reset();
    Harness& h = harness.emplace();
    Globals::levelFactor = 2;
    putHoleTable(h, {1.5}, {5}, {3});
    putJunkData(h, {"01"});
    json extra = switchObjects();
    for (auto& o : moneyObjects()) extra.push_back(o);
    extra.push_back(lowerPlatform());
    extra.push_back(environment("Crate", {3, 0.3f, -5}, 0, 0));
    extra.push_back(environment("House", {-3, 0.3f, -5}, 1, 0));
    ASSERT_TRUE(load(h, extra));
    h.step(3);
    h.the<UIManager>().StartLevelButton();  // first play: the hole and its countdown start

    h.drag({540, 900}, {900, 900}, 0.6);  // three units to the right, onto the crate
    h.stepSeconds(1.5);
    EXPECT_FALSE(h.at("/Crate").activeSelf());
    EXPECT_EQ(Globals::moneyAmount, 20);
    std::vector<int> kinds;
    for (Component* c : h.scene().components())
        if (auto* piece = dynamic_cast<Collectable*>(c)) kinds.push_back(piece->collectID);
    EXPECT_EQ(kinds, (std::vector<int>{0, 1, 0}));  // "01" walked from the first drop of the process
    EXPECT_TRUE(h.at("/House").activeSelf());

    h.stepSeconds(1.1);  // 3.1 s after the start: over to the character phase
    EXPECT_EQ(h.store.get(SaveKeys::gameopened), 1);
    EXPECT_TRUE(Globals::stackActive);
    EXPECT_EQ(priority("/CharacterCam"), 1);
    h.stepSeconds(2.1);
    EXPECT_EQ(HoleManager::Instance()->transform().position(), glm::vec3(0, 0, -5));  // back at its start

    PlatformSwitchManager::Instance()->SwitchToUp();
    h.stepSeconds(1.6);
    ASSERT_TRUE(active("/Panel"));
    PlatformSwitchManager::Instance()->HoleUpgradeClose();
    h.drag({540, 900}, {100, 900}, 0.3);
    EXPECT_LT(HoleController::Instance()->objPosition.x, -1.0f);  // steered again
    h.stepSeconds(2.9);
    EXPECT_TRUE(Globals::stackActive);  // the second countdown ended the phase
    EXPECT_EQ(priority("/CharacterCam"), 1);
    EXPECT_TRUE(h.at("/House").activeSelf());
}

}  // namespace
