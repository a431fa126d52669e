// Saves edited by hand or damaged on the way: every value out of its range is brought back into it when the
// level loads, with one line on stderr for each, and play goes on.
#include <gtest/gtest.h>

#include <sstream>

#include "app/Harness.h"
#include "core/Globals.h"
#include "core/SaveKeys.h"
#include "economy/BuyBuild.h"

using nlohmann::json;

namespace {

// Each test puts out-of-range numbers in the harness's store, loads a small scene through play()
// and compares the stderr lines counted by clampedKeys() with an exact list of keys. It then
// checks the live values, in Globals or in component fields, and in all but the upgrade test also
// what the store holds afterwards. The scenes carry only the few components whose values are under
// test.
struct TamperedSaveTest : ::testing::Test {
    Harness h;

    // Loads the scene with the store already holding `stored`, plays a few frames and returns what the
    // game said on stderr meanwhile.
    std::string play(const json& objects, const std::map<std::string, int>& stored, int frames = 10) {
        // The store is filled before the scene loads, so the components meet the bad values when
        // they start.
        for (const auto& [k, v] : stored) h.store.set(k, v);
        ::testing::internal::CaptureStderr();
        DataReport r;
        // The result is kept and checked only after the capture has ended, so a failed load still
        // gives stderr back. EXPECT is used because a gtest ASSERT cannot stand in a function that
        // returns a value.
        const bool loaded = h.loadSceneJson(json{{"objects", objects}}.dump(), &r);
        if (loaded) h.step(frames);
        std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(loaded) << r.text();
        return err;
    }

    // The lines that report a stored value brought back into range, by key.
    static std::map<std::string, int> clampedKeys(const std::string& err) {
        std::map<std::string, int> keys;
        std::istringstream in(err);
        // A line counts only when it begins with the 8 characters of stored ", and the key runs
        // from there to the next quote: for "money" that quote is at 13, so 13 - 8 = 5 characters
        // are taken. Counting, not just collecting, makes a key reported twice fail the
        // comparison, as an unexpected key does.
        for (std::string line; std::getline(in, line);)
            if (line.rfind("stored \"", 0) == 0) ++keys[line.substr(8, line.find('"', 8) - 8)];
        return keys;
    }
};

TEST_F(TamperedSaveTest, NegativeMoneyStartsAtZero) {
    std::string err = play({{{"name", "Game"}, {"components", {{{"type", "GameManager"}}}}}}, {{SaveKeys::money, -250}});
    EXPECT_EQ(clampedKeys(err), (std::map<std::string, int>{{"money", 1}})) << err;
    EXPECT_EQ(Globals::moneyAmount, 0);
    // The corrected amount must also replace the -250 in the store, not only the value in memory.
    EXPECT_EQ(h.store.get(SaveKeys::money), 0);
}

TEST_F(TamperedSaveTest, LevelNumberAndIndexOutsideTheListPlayTheFirstLevel) {
    h.putFile("templates/town.json", R"({"name": "Town"})");
    // Both list entries use this one asset, so the name Town shows that a level was loaded, while
    // the index checks show which entry was chosen.
    h.putFile("assets/level.json", R"({"type": "LevelScriptable", "levelPrefab": {"template": "templates/town.json"}})");
    h.putFile("assets/req.json", R"({"type": "CollectableArrangement", "Collectables": ["0"], "Collectables2": ["0"]})");
    const json objects = {
        {{"name", "Levels"},
         {"components",
          {{{"type", "LevelManager"},
            {"levelList", {{{"asset", "assets/level.json"}}, {{"asset", "assets/level.json"}}}},
            {"requirementList", {{{"asset", "assets/req.json"}}, {{"asset", "assets/req.json"}}}}}}}},
        {{"name", "Game"}, {"components", {{{"type", "GameManager"}, {"lvlManager", {{"ref", "Levels"}}}}}}}};
    std::string err = play(objects, {{SaveKeys::levelIndex, -7}, {SaveKeys::level, 2000000000}});
    EXPECT_EQ(clampedKeys(err), (std::map<std::string, int>{{"level", 1}, {"levelIndex", 1}})) << err;
    EXPECT_EQ(Globals::currentLevel, 1);
    EXPECT_EQ(Globals::currentLevelIndex, 0);
    // The stored levelIndex ends at 1 like currentLevel, and the stored level at 0 like
    // currentLevelIndex; take care not to swap them. An index past the list goes back to the first
    // entry here, not to the last.
    EXPECT_EQ(h.store.get(SaveKeys::levelIndex), 1);
    EXPECT_EQ(h.store.get(SaveKeys::level), 0);
    EXPECT_EQ(h.field("LevelManager", "loadedLevel.@name"), "Town");
}

TEST_F(TamperedSaveTest, UpgradeLevelsBeyondTheirTablesReadTheNearestEnd) {
    h.putFile("assets/character.json", R"({"type": "CharacterUpgradeSettings", "magnetRadius": [1, 2, 3],
        "magnetRadiusCost": [0, 10, 20], "characterSpeed": [4, 5], "characterSpeedCost": [0, 10],
        "stackCapacity": [5, 6], "stackCapacityCost": [0, 10]})");
    h.putFile("assets/hole.json", R"({"type": "HoleUpgradeSettings", "holeRadius": [1, 1.5], "holeRadiusCost": [0, 10],
        "holeSpeed": [5, 6], "holeSpeedCost": [0, 10], "holeTime": [15, 20, 25], "holeTimeCost": [0, 10, 20]})");
    const json objects = {
        {{"name", "Upgrades"},
         {"components",
          {{{"type", "CharacterUpgradeManager"}, {"_characterUpgradeSettings", {{"asset", "assets/character.json"}}}},
           {{"type", "HoleUpgradeManager"}, {"_holeUpgradeSettings", {{"asset", "assets/hole.json"}}}}}}}};
    // With three entries in magnetRadius and holeTime the last index is 2, so 99 and 1 << 30 both
    // become 2, while -3 becomes 0.
    std::string err = play(objects, {{SaveKeys::magnetRadiusLevel, 99}, {SaveKeys::characterSpeedLevel, -3},
                                     {SaveKeys::holeTimeLevel, 1 << 30}, {SaveKeys::holeLevel, 1}});
    EXPECT_EQ(clampedKeys(err), (std::map<std::string, int>{{"magnetRadiusLevel", 1}, {"characterSpeedLevel", 1}, {"holeTimeLevel", 1}}))
        << err;
    EXPECT_EQ(Globals::magnetRadiusLevel, 2);
    EXPECT_EQ(Globals::characterSpeedLevel, 0);
    EXPECT_EQ(Globals::holeTimeLevel, 2);
    EXPECT_EQ(Globals::holeLevel, 1);  // in range: untouched and not reported
}

TEST_F(TamperedSaveTest, AHugeAreaIndexOpensEveryAreaAndIsStoredAsTheLast) {
    for (int i = 0; i < 2; ++i)
        h.putFile("templates/area" + std::to_string(i) + ".json",
                  json{{"name", "Area" + std::to_string(i)}, {"components", {{{"type", "BuildingManager"}}}}}.dump());
    const json objects = {
        {{"name", "Areas"},
         {"components",
          {{{"type", "AvailableForPurchase"},
            {"saleBuilds", {{{"template", "templates/area0.json"}}, {{"template", "templates/area1.json"}}}}}}}}};
    // This is the largest 32-bit int, so adding one to it before bounding it would overflow. With
    // two areas it comes down to index 1.
    std::string err = play(objects, {{SaveKeys::saleLevel, 2147483647}});
    EXPECT_EQ(clampedKeys(err), (std::map<std::string, int>{{"saleLevel", 1}})) << err;
    EXPECT_EQ(h.store.get(SaveKeys::saleLevel), 1);
    EXPECT_TRUE(h.find("/Area0"));
    EXPECT_TRUE(h.find("/Area1"));
    EXPECT_EQ(h.field("AvailableForPurchase", "currentSaleBuilds.@name"), "Area1");
}

TEST_F(TamperedSaveTest, ASiteNeedsNoMoreThanItsTotal) {
    Globals::levelFactor = 1;  // the labels show amounts times the level's factor
    h.putFile("templates/house.json", R"({"name": "House", "components": [{"type": "Build"}]})");
    const json site = {
        {"name", "Site"},
        {"components",
         {{{"type", "BoxCollider"}, {"isTrigger", true}, {"size", {2, 2, 2}}},
          {{"type", "BuyBuild"},
           {"woodCountTotal", 3},
           {"plasticCountTotal", 4},
           {"woodCountText", {{"ref", "Site/Wood"}}},
           {"buildPrefab", {{"template", "templates/house.json"}}},
           {"buyName", "s0"},
           {"currentWood", "s0w"},
           {"currentPlastic", "s0p"},
           {"currentIron", "s0i"}}}},
        {"children", {{{"name", "Wood"}, {"components", {{{"type", "TextMesh"}, {"text", "?"}}}}}}}};
    // The keys are the names the site gives in currentWood and currentPlastic: 50 wood against a
    // total of 3 becomes 3, and 2 plastic of 4 stays. json::array is spelled out because braces
    // around a single json value may copy it instead of making a list.
    std::string err = play(json::array({site}), {{"s0w", 50}, {"s0p", 2}});
    EXPECT_EQ(clampedKeys(err), (std::map<std::string, int>{{"s0w", 1}})) << err;
    EXPECT_EQ(h.field("BuyBuild", "woodCountCurrent"), 3);
    EXPECT_EQ(h.field("BuyBuild", "plasticCountCurrent"), 2);  // in range: kept
    EXPECT_EQ(h.store.get("s0w"), 3);
    // The label started as "?", so this also shows that the site wrote the corrected count to it.
    EXPECT_EQ(h.field("BuyBuild", "woodCountText.text"), "3");
}

}  // namespace
