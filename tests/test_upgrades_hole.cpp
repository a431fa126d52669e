// The hole upgrade panel: radius levels that grow the hole, widen its camera and open the next tier of town
// objects every third level; the time upgrade's countdown label, the speed upgrade, and stored levels read back.
#include <gtest/gtest.h>

#include "app/Harness.h"
#include "core/Globals.h"
#include "core/SaveKeys.h"
#include "platform/render/Material.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/TextLabel.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"
#include "tests/test_upgrades_fixture.h"
#include "upgrades/HoleUpgradeManager.h"

using nlohmann::json;

namespace {

using upgrades_fixture::upgradeButton;

// A town object of a tier, hidden until the tier registry shows it, drawn locked until its tier opens.
json townObject(const std::string& name, int tier) {
    // The Look child starts with the locked material while `_unlockMaterial` names the other one,
    // so the path that lookOf returns tells whether the object's tier has opened. The mesh
    // reference is a full path from the root, so the object has to sit under "Town" with the same
    // `name`.
    return {{"name", name},
            {"active", false},
            {"components",
             {{{"type", "Environments"},
               {"collectLevel", tier},
               {"_unlockMaterial", {{"asset", "assets/unlocked.json"}}},
               {"childrenMesh", {{{"ref", "Town/" + name + "/Look"}}}}},
              {{"type", "Rigidbody"}, {"isKinematic", true}}}},
            {"children",
             {{{"name", "Look"},
               {"components", {{{"type", "MeshRenderer"}, {"material", {{"asset", "assets/locked.json"}}}}}}}}}};
}

// Each test gets its own Harness, but Globals is shared by all tests in the process. A test
// therefore calls load() first and reads Globals only afterwards.
struct HoleUpgrades : ::testing::Test {
    Harness h;

    // Radius {1, 1.25, 1.5, 2, 2.5} at 10 a level; speed {5, 6}; time {15, 20}.
    void load(int money, std::map<std::string, int> stored = {}) {
        // A cost entry is the price of reaching the value at the same index, so the leading 0
        // belongs to the starting value and is never charged. Going from radius 1 to 1.25 costs
        // the second entry, 10.
        h.putFile("assets/hole_upgrades.json", R"({"type": "HoleUpgradeSettings",
            "holeRadius": [1, 1.25, 1.5, 2, 2.5], "holeRadiusCost": [0, 10, 10, 10, 10],
            "holeSpeed": [5, 6], "holeSpeedCost": [0, 40], "holeTime": [15, 20], "holeTimeCost": [0, 50]})");
        h.putFile("assets/locked.json", R"({"type": "Material", "color": [0.5, 0.5, 0.5, 1]})");
        h.putFile("assets/unlocked.json", R"({"type": "Material", "color": [1, 0.8, 0.2, 1]})");
        // Four components (panel, hole, timer and camera) point at the same settings asset, so one
        // purchase can be checked in all of them. The order of the objects matters, because the
        // code below reaches the Panel as index 2 and the Town as index 6.
        json scene = json::parse(R"({"objects": [
            {"name": "Canvas", "components": [{"type": "UIManager"}]},
            {"name": "Game", "components": [{"type": "GameManager", "ui": {"ref": "Canvas"}}]},
            {"name": "Panel", "components": [{"type": "HoleUpgradeManager",
                "_holeUpgradeSettings": {"asset": "assets/hole_upgrades.json"},
                "button_HoleRadiusUpgrade": {"ref": "Panel/Radius"},
                "button_HoleSpeedUpgrade": {"ref": "Panel/Speed"},
                "button_HoleTimeUpgrade": {"ref": "Panel/Time"}}]},
            {"name": "Hole", "components": [{"type": "HoleManager", "_holeTimer": {"ref": "Counter"},
                    "holeCylinder": {"ref": "Hole/Cylinder"},
                    "_holeUpgradeSettings": {"asset": "assets/hole_upgrades.json"}}, {"type": "BoingScale"}],
             "children": [{"name": "Cylinder"}]},
            {"name": "Counter", "components": [{"type": "Text"}, {"type": "HoleTimer", "counterText": {"ref": "Counter"},
                "_holeUpgradeSettings": {"asset": "assets/hole_upgrades.json"}}]},
            {"name": "Cameras", "components": [{"type": "CameraManager", "fovHoleFirst": 60, "fovHoleLast": 100,
                "_holeUpgradeSettings": {"asset": "assets/hole_upgrades.json"}}]},
            {"name": "Town", "components": [{"type": "EnvironmentList",
                "L1environments": [{"ref": "Town/Small"}], "L2environments": [{"ref": "Town/Big"}]}]}]})");
        json& objects = scene["objects"];
        // The names must match the "Panel/..." references in the scene text. The Panel has no
        // "children" yet: indexing creates a null value, and the first push_back turns it into an
        // array.
        for (auto [name, type] : {std::pair{"Radius", "HoleRadiusUpgradeButton"}, {"Speed", "HoleSpeedUpgradeButton"},
                                  {"Time", "HoleTimeUpgradeButton"}})
            objects[2]["children"].push_back(upgradeButton(name, type));
        // Tiers 0 and 1 match the places of these objects in L1environments and L2environments.
        objects[6]["children"] = {townObject("Small", 0), townObject("Big", 1)};
        // Money and stored levels go into the store before the scene loads, because the levels are
        // read back from there as it comes up.
        h.store.set(SaveKeys::money, money);
        for (auto& [k, v] : stored) h.store.set(k, v);
        // With a factor of 1 the prices equal the table entries. The factor is global and other
        // tests change it, so it is set for every load.
        Globals::levelFactor = 1;
        DataReport r;
        ASSERT_TRUE(h.loadSceneJson(scene.dump(), &r)) << r.text();
        h.step();
    }

    HoleUpgradeManager& panel() { return *h.first<HoleUpgradeManager>(); }
    std::string label(const std::string& button, const char* which) {
        return h.find("/Panel/" + button + "/" + which)->GetComponent<Text>()->text;
    }
    // Gives the asset path of the material now on the mesh, or an empty string if it has none.
    std::string lookOf(const std::string& object) {
        Material* m = h.find("/Town/" + object + "/Look")->GetComponent<MeshRenderer>()->material;
        return m ? m->path : "";
    }
};

// Three purchases at 10 each take 100 down to 70 and the level from 0 to 3. The tier is the whole
// part of level / 3, so levels 1 and 2 stay at tier 0 and level 3 reaches tier 1. The camera
// target follows the level's share of the range: 60 + (100 - 60) * 3 / 4 = 90.
TEST_F(HoleUpgrades, EveryThirdRadiusLevelOpensTheNextTier) {
    load(100);
    EXPECT_EQ(lookOf("Small"), "assets/unlocked.json");
    EXPECT_EQ(lookOf("Big"), "assets/locked.json");
    EXPECT_EQ(label("Radius", "Value"), "1 -> 1.25");

    for (int expectedTier : {0, 0, 1}) {  // hole levels 1, 2, 3
        // Calls the press handler directly, without going through the Button component.
        panel().HoleRadiusUpgradeButton();
        EXPECT_EQ(Globals::holeRadiusLevel, expectedTier) << "hole level " << Globals::holeLevel;
    }
    EXPECT_EQ(Globals::holeLevel, 3);
    EXPECT_EQ(h.store.get(SaveKeys::holeLevel), 3);
    EXPECT_FALSE(h.store.has("holeRadiusLevel"));  // derived, never stored
    EXPECT_EQ(Globals::moneyAmount, 70);
    EXPECT_EQ(lookOf("Big"), "assets/unlocked.json");
    // Labels count from one, so level 3 reads "Lv. 4", and the value runs from table entry 3 to
    // entry 4.
    EXPECT_EQ(label("Radius", "Level"), "Lv. 4");
    EXPECT_EQ(label("Radius", "Value"), "2 -> 2.5");

    // The hole camera widens with the hole: level 3 of 0..4.
    EXPECT_FLOAT_EQ(h.field("CameraManager", "fovHoleTarget").get<float>(), 90.0f);
    // The hole grows to the new radius (1 s elastic tween from the previous level's).
    h.stepSeconds(1.1);
    // 1.1 s is just past the end of the tween, so the scale has settled on table entry 3.
    EXPECT_NEAR(h.at("/Hole/Cylinder").transform.localScale().x, 2.0f, 1e-3f);
}

// The 50 in hand is exactly the price of the time upgrade, which shows that an equal amount is
// enough. It leaves 0, less than the 40 the speed upgrade costs.
TEST_F(HoleUpgrades, ATimePurchaseOutsideTheHolePhaseShowsTheNewTimeAtOnce) {
    load(50);
    TextLabel* counter = h.at("/Counter").GetComponent<Text>();
    EXPECT_EQ(counter->text, "00:15");
    EXPECT_EQ(label("Time", "Value"), "15s -> 20s");
    EXPECT_EQ(label("Time", "Cost"), "$50");
    EXPECT_TRUE(h.at("/Panel/Time").GetComponent<Button>()->interactable);

    panel().HoleTimeUpgradeButton();
    // No step runs between the press and this check, so the handler itself has to refresh the
    // counter.
    EXPECT_EQ(counter->text, "00:20");
    EXPECT_EQ(Globals::holeTimeLevel, 1);
    EXPECT_EQ(h.store.get(SaveKeys::holeTimeLevel), 1);
    // Level 1 is the last of two entries, so there is no next value to show. The trailing space is
    // part of the expected text.
    EXPECT_EQ(label("Time", "Level"), "Max. ");
    EXPECT_EQ(label("Time", "Value"), "");
    EXPECT_EQ(Globals::moneyAmount, 0);

    // Nothing left for the speed: its press changes nothing.
    EXPECT_FALSE(h.at("/Panel/Speed").GetComponent<Button>()->interactable);
    // The handler is called although the button is disabled, so it must check the price itself and
    // leave both the level and the store alone.
    panel().HoleSpeedUpgradeButton();
    EXPECT_EQ(Globals::holeSpeedLevel, 0);
    EXPECT_FALSE(h.store.has(SaveKeys::holeSpeedLevel));
}

TEST_F(HoleUpgrades, StoredLevelsComeBackClampedIntoTheirTables) {
    // The capture starts before load() because the clamping and its message happen during loading.
    testing::internal::CaptureStderr();
    load(40, {{SaveKeys::holeLevel, 99}, {SaveKeys::holeTimeLevel, 1}});
    std::string log = testing::internal::GetCapturedStderr();
    // The radius table has five entries, so 99 becomes 4, and the tier follows from the clamped
    // level: 4 / 3 gives 1.
    EXPECT_EQ(Globals::holeLevel, 4);
    EXPECT_EQ(Globals::holeRadiusLevel, 1);
    EXPECT_EQ(Globals::holeTimeLevel, 1);
    // Only the hole level is out of range. The time level 1 fits its two entries and adds no line.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    // No purchase was made here: the tier opens from the stored level alone.
    EXPECT_EQ(lookOf("Big"), "assets/unlocked.json");
    EXPECT_EQ(label("Radius", "Level"), "Max. ");
    EXPECT_EQ(h.at("/Counter").GetComponent<Text>()->text, "00:20");

    // Speed: the level and its key; the hole reads the table itself.
    panel().HoleSpeedUpgradeButton();
    EXPECT_EQ(Globals::holeSpeedLevel, 1);
    EXPECT_EQ(h.store.get(SaveKeys::holeSpeedLevel), 1);
    EXPECT_EQ(Globals::moneyAmount, 0);
    EXPECT_EQ(label("Speed", "Level"), "Max. ");
}

}  // namespace
