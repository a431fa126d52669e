// Upgrade tables: their load-time checks, the price and availability rules, the clamp of stored levels,
// and the texts the upgrade buttons show.
#include <gtest/gtest.h>

#include "app/Harness.h"
#include "core/Globals.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"
#include "upgrades/CharacterUpgradeSettings.h"
#include "upgrades/HoleTimeUpgradeButton.h"
#include "upgrades/HoleUpgradeSettings.h"
#include "upgrades/MagnetRadiusUpgradeButton.h"
#include "upgrades/StackCapacityUpgradeButton.h"

namespace {

// Each case breaks one rule, so exactly one error is expected: three radii with two prices, an
// empty speed table, two times with one price, and a missing time table. In the last case the
// price table is missing too, yet only "holeTime" is reported.
TEST(UpgradeTables, BadTablesAreRefusedNamingAssetAndField) {
    struct Case {
        const char* json;
        const char* field;
    } cases[] = {
        {R"({"type": "CharacterUpgradeSettings", "magnetRadius": [1, 1.5, 2], "magnetRadiusCost": [0, 100],
             "characterSpeed": [4], "characterSpeedCost": [0], "stackCapacity": [10], "stackCapacityCost": [0]})",
         "magnetRadiusCost"},
        {R"({"type": "CharacterUpgradeSettings", "magnetRadius": [1], "magnetRadiusCost": [0],
             "characterSpeed": [], "characterSpeedCost": [], "stackCapacity": [10], "stackCapacityCost": [0]})",
         "characterSpeed"},
        {R"({"type": "HoleUpgradeSettings", "holeRadius": [1], "holeRadiusCost": [0], "holeSpeed": [5],
             "holeSpeedCost": [0], "holeTime": [15, 20], "holeTimeCost": [0]})",
         "holeTimeCost"},
        {R"({"type": "HoleUpgradeSettings", "holeRadius": [1], "holeRadiusCost": [0], "holeSpeed": [5],
             "holeSpeedCost": [0]})",
         "holeTime"},
    };
    for (const Case& c : cases) {
        // All cases use the same asset path, so each one gets a fresh Harness.
        Harness h;
        h.putFile("assets/upgrades.json", c.json);
        DataReport r;
        h.engine.data->asset("assets/upgrades.json", r);
        // This has to be an ASSERT, since front() on an empty list would be undefined.
        ASSERT_EQ(r.errors().size(), 1u) << c.json << "\n" << r.text();
        const DataError& e = r.errors().front();
        EXPECT_EQ(e.file, "assets/upgrades.json");
        EXPECT_EQ(e.field, c.field) << r.text();
    }

    // A scene that uses a refused table does not load.
    Harness h;
    // Uses the third case, so the field looked for below must stay the one that case breaks.
    h.putFile("assets/hole.json", cases[2].json);
    DataReport r;
    EXPECT_FALSE(h.loadSceneJson(R"({"objects": [{"name": "Panel", "components": [
        {"type": "HoleUpgradeManager", "_holeUpgradeSettings": {"asset": "assets/hole.json"}}]}]})", &r));
    EXPECT_NE(r.text().find("assets/hole.json"), std::string::npos) << r.text();
    EXPECT_NE(r.text().find("holeTimeCost"), std::string::npos) << r.text();
}

TEST(UpgradeTables, WellFormedTablesLoadAndPriceWithTheLevelFactor) {
    Harness h;
    // The speed table has a single value and the time prices have one entry too many. Both are
    // valid: a price table may be longer than its values, but not shorter.
    h.putFile("assets/hole.json", R"({"type": "HoleUpgradeSettings", "holeRadius": [1, 1.25, 1.5],
        "holeRadiusCost": [0, 100, 250], "holeSpeed": [5], "holeSpeedCost": [0], "holeTime": [15, 20],
        "holeTimeCost": [0, 40, 99]})");
    DataReport r;
    // The cast gives null for a null asset as well as for one of another type, so the check below
    // covers both before `s` is used.
    auto* s = dynamic_cast<HoleUpgradeSettings*>(h.engine.data->asset("assets/hole.json", r));
    ASSERT_TRUE(s && r.ok()) << r.text();

    Globals::levelFactor = 3;
    // The price at a level is the cost of the next one times the factor: from level 0 it is 100 *
    // 3 = 300, from level 1 it is 250 * 3 = 750.
    EXPECT_EQ(s->holeRadiusPrice(0), 300);
    EXPECT_EQ(s->holeRadiusPrice(1), 750);
    // A level is available while a next entry exists. With three radii, level 1 can still go to 2,
    // and level 2 is the end.
    EXPECT_TRUE(s->holeRadiusAvailable(1));
    EXPECT_FALSE(s->holeRadiusAvailable(2));  // the highest level
    EXPECT_FALSE(s->holeSpeedAvailable(0));   // a table of one value is maxed from the start
    EXPECT_TRUE(s->holeTimeAvailable(0));     // a longer price table is fine
    EXPECT_FALSE(s->holeTimeAvailable(1));

    // A factor that would overflow the price saturates instead of wrapping to a negative price.
    Globals::levelFactor = 100000000;
    // 250 * 100000000 is 25000000000, far above the int maximum of 2147483647.
    EXPECT_EQ(s->holeRadiusPrice(1), std::numeric_limits<int>::max());
}

TEST(UpgradeTables, StoredLevelsOutsideTheTableAreClamped) {
    // The second argument is the table size, so valid levels run from 0 to size - 1. A level in
    // that range, both ends included, comes back unchanged.
    EXPECT_EQ(UpgradeRules::ClampStoredLevel(2, 3, "holeLevel"), 2);
    EXPECT_EQ(UpgradeRules::ClampStoredLevel(0, 1, "holeLevel"), 0);
    testing::internal::CaptureStderr();
    // With three entries, 7 drops to the last index, 2, and a negative level rises to 0. Each
    // clamp writes one line holding the key and the rejected value, which makes two lines in the
    // log.
    EXPECT_EQ(UpgradeRules::ClampStoredLevel(7, 3, "magnetRadiusLevel"), 2);
    EXPECT_EQ(UpgradeRules::ClampStoredLevel(-4, 3, "holeTimeLevel"), 0);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("\"magnetRadiusLevel\" = 7"), std::string::npos) << log;
    EXPECT_NE(log.find("\"holeTimeLevel\" = -4"), std::string::npos) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2);
}

// 1.125 and 1.375 are exact in binary, so they are true ties: the first goes down to 1.12 and the
// second up to 1.38, both ending in an even digit. -0.001 rounds to zero and must lose its sign,
// and 100 must keep its zeros, since only zeros after the decimal point are trimmed.
TEST(UpgradeButtonText, ValuesRoundToTwoDecimalsTiesToEvenWithoutTrailingZeros) {
    struct Case {
        float value;
        const char* shown;
    } cases[] = {{1.0f, "1"}, {1.5f, "1.5"}, {2.0f, "2"}, {2.75f, "2.75"}, {1.125f, "1.12"}, {1.375f, "1.38"},
                 {0.1f, "0.1"}, {1.2345f, "1.23"}, {12.0f, "12"}, {-0.001f, "0"}, {100.0f, "100"}};
    for (const Case& c : cases) EXPECT_EQ(UpgradeButton::FormatValue(c.value), c.shown) << c.value;
    // Whole values are cut toward zero, not rounded or floored: 20.9 gives 20, and -1.5 gives -1
    // where a floor would give -2.
    EXPECT_EQ(UpgradeButton::FormatWhole(20.9f), "20");
    EXPECT_EQ(UpgradeButton::FormatWhole(-1.5f), "-1");
}

// Only Magnet has all three labels and a Button. Time and Capacity set just `upgradeValue`, so
// ShowLevel also has to work with the level and cost labels unset.
struct UpgradeButtonTexts : ::testing::Test {
    Harness h;
    void SetUp() override {
        ASSERT_TRUE(h.loadSceneJson(R"({"objects": [
            {"name": "Magnet", "components": [{"type": "Button"}, {"type": "MagnetRadiusUpgradeButton",
                "levelText": {"ref": "Magnet/Level"}, "costText": {"ref": "Magnet/Cost"},
                "upgradeValue": {"ref": "Magnet/Value"}}],
             "children": [{"name": "Level", "components": [{"type": "Text", "text": "?"}]},
                          {"name": "Cost", "components": [{"type": "Text", "text": "?"}]},
                          {"name": "Value", "components": [{"type": "Text", "text": "?"}]}]},
            {"name": "Time", "components": [{"type": "HoleTimeUpgradeButton", "upgradeValue": {"ref": "Time/Value"}}],
             "children": [{"name": "Value", "components": [{"type": "Text"}]}]},
            {"name": "Capacity", "components": [{"type": "StackCapacityUpgradeButton",
                "upgradeValue": {"ref": "Capacity/Value"}}],
             "children": [{"name": "Value", "components": [{"type": "Text"}]}]}]})"));
    }
    std::string text(const std::string& path) { return h.find(path)->GetComponent<Text>()->text; }
};

TEST_F(UpgradeButtonTexts, LevelPriceAndValueStepThenMax) {
    // The lookup goes by the base class and finds the MagnetRadiusUpgradeButton on the object.
    auto* b = h.at("/Magnet").GetComponent<UpgradeButton>();
    Globals::levelFactor = 2;
    std::vector<float> radius{1, 1.5f, 2};
    std::vector<int> cost{0, 100, 250};
    // At level 0 the cost label shows the next entry times the factor, 100 * 2 = 200, and the
    // value label shows entries 0 and 1.
    b->ShowLevel(radius, cost, 0);
    EXPECT_EQ(text("/Magnet/Level"), "Lv. 1");
    EXPECT_EQ(text("/Magnet/Cost"), "$200");
    EXPECT_EQ(text("/Magnet/Value"), "1 -> 1.5");

    // Index 2 is the last entry, so the cost and value labels are emptied and the level label
    // takes its own text, size and position.
    b->ShowLevel(radius, cost, 2);
    Text* level = h.at("/Magnet/Level").GetComponent<Text>();
    EXPECT_EQ(level->text, "Max. ");
    EXPECT_EQ(level->fontSize, 80.0f);
    EXPECT_EQ(level->transform().localPosition(), glm::vec3(0, -186, 0));
    EXPECT_EQ(text("/Magnet/Cost"), "");
    EXPECT_EQ(text("/Magnet/Value"), "");

    // Setting this on the upgrade button must reach the Button component of the same object.
    b->SetInteractable(false);
    EXPECT_FALSE(h.at("/Magnet").GetComponent<Button>()->interactable);
}

TEST_F(UpgradeButtonTexts, WholeSecondsForTimeAndCapacity) {
    std::vector<int> time{15, 20}, capacity{10, 12}, cost{0, 5};
    // These tables hold ints where the magnet's hold floats, and ShowLevel accepts both.
    h.at("/Time").GetComponent<UpgradeButton>()->ShowLevel(time, cost, 0);
    EXPECT_EQ(text("/Time/Value"), "15s -> 20s");
    h.at("/Capacity").GetComponent<UpgradeButton>()->ShowLevel(capacity, cost, 0);
    EXPECT_EQ(text("/Capacity/Value"), "10s -> 12s");
    // The label still holds the text from level 0, so this also shows that reaching the last level
    // clears it.
    h.at("/Time").GetComponent<UpgradeButton>()->ShowLevel(time, cost, 1);
    EXPECT_EQ(text("/Time/Value"), "");
}

}  // namespace
