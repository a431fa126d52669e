// The character upgrade panel: prices and texts from the tables, purchases through the money path and what
// they tell the character, presses that cannot be paid, and stored levels read back.
#include <gtest/gtest.h>

#include "app/Harness.h"
#include "character/PlayerController.h"
#include "core/Globals.h"
#include "core/SaveKeys.h"
#include "hole/Text3D.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"
#include "tests/test_upgrades_fixture.h"
#include "upgrades/CharacterUpgradeManager.h"

using nlohmann::json;

namespace {

using upgrades_fixture::upgradeButton;

// Drives the character upgrade panel through a small scene held in memory, from stored money and
// levels to labels, purchases and their effect on the character. A test calls load first, because
// it seeds the store and the price factor that the scene picks up, then calls the panel's handlers
// directly and compares labels, Globals, the store and the magnet's scale. Levels are zero-based
// table indices: the label shows the index plus one, and the cost of the next level is its table
// entry times Globals::levelFactor.
struct CharacterUpgrades : ::testing::Test {
    Harness h;

    // Magnet {1, 1.5, 2} priced {0, 100, 250}; speed {4} (maxed from the start); capacity {10, 12}.
    void load(int money, int levelFactor = 2, std::map<std::string, int> stored = {}) {
        // The settings must be in place before the scene loads, because the player, the magnet and
        // the panel all name this one file as their asset.
        h.putFile("assets/character_upgrades.json", R"({"type": "CharacterUpgradeSettings",
            "magnetRadius": [1, 1.5, 2], "magnetRadiusCost": [0, 100, 250],
            "characterSpeed": [4], "characterSpeedCost": [0],
            "stackCapacity": [10, 12], "stackCapacityCost": [0, 30]})");
        h.putFile("templates/upgrade_text.json", R"({"name": "UpgradeText", "components": [
            {"type": "TextMesh"}, {"type": "Text3D", "PointText": {"ref": "."}}]})");
        json scene = json::parse(R"({"objects": [
            {"name": "Canvas", "components": [{"type": "UIManager", "inGameScoreText": {"ref": "Canvas/Money"}}],
             "children": [{"name": "Money", "components": [{"type": "Text"}]}]},
            {"name": "Game", "components": [{"type": "GameManager", "ui": {"ref": "Canvas"}}]},
            {"name": "Haptics", "components": [{"type": "VibratoManager", "frequency": 0}]},
            {"name": "Character", "children": [{"name": "Body",
                "components": [
                    {"type": "PlayerController", "ControlType": "none",
                     "_characterUpgradeSettings": {"asset": "assets/character_upgrades.json"},
                     "magnet": {"ref": "Character/Body/Magnet"}, "_stackCollect": {"ref": "Character/Body/Stack"},
                     "pointText": {"template": "templates/upgrade_text.json"}},
                    {"type": "BoingScale"}],
                "children": [
                    {"name": "Magnet", "components": [{"type": "CollisionController",
                        "_characterUpgradeSettings": {"asset": "assets/character_upgrades.json"},
                        "stackCollect": {"ref": "Character/Body/Stack"}}]},
                    {"name": "Stack", "components": [{"type": "StackCollect",
                        "scaleRatio": 1, "scaleFrequency": 1, "scaleDamping": 1}]}]}]},
            {"name": "Panel", "components": [{"type": "CharacterUpgradeManager",
                "_characterUpgradeSettings": {"asset": "assets/character_upgrades.json"},
                "button_MagnetRadiusLevel": {"ref": "Panel/Magnet"},
                "button_CharacterSpeedLevel": {"ref": "Panel/Speed"},
                "button_StackCapacityLevel": {"ref": "Panel/Capacity"}}]}]})");
        // Index 4 is Panel, the last object in the literal, so adding an object before it means
        // changing this index. The three buttons have to be added before the scene is loaded,
        // since the panel's button references name them by path. The first push_back turns the
        // absent children entry into an array.
        json& panelChildren = scene["objects"][4]["children"];
        panelChildren.push_back(upgradeButton("Magnet", "MagnetRadiusUpgradeButton"));
        panelChildren.push_back(upgradeButton("Speed", "MoveSpeedUpgradeButton"));
        panelChildren.push_back(upgradeButton("Capacity", "StackCapacityUpgradeButton"));
        // Money and levels go into the store before loading, so they arrive the way a saved game
        // would.
        h.store.set(SaveKeys::money, money);
        for (auto& [k, v] : stored) h.store.set(k, v);
        Globals::levelFactor = levelFactor;
        DataReport r;
        ASSERT_TRUE(h.loadSceneJson(scene.dump(), &r)) << r.text();
        h.step();  // first frames: the buttons are refreshed
    }

    CharacterUpgradeManager& panel() { return *h.first<CharacterUpgradeManager>(); }
    // The path has to exist and carry a Text, because both results are dereferenced unchecked.
    std::string label(const std::string& button, const char* which) {
        return h.find("/Panel/" + button + "/" + which)->GetComponent<Text>()->text;
    }
    bool pressable(const std::string& button) { return h.find("/Panel/" + button)->GetComponent<Button>()->interactable; }
    glm::vec3 magnetScale() { return h.at("/Character/Body/Magnet").transform.localScale(); }
    // Counts every haptic event so far, including those from loading, so tests compare it with an
    // earlier count.
    int pulses() { return int(h.events("haptics").size()); }
};

TEST_F(CharacterUpgrades, MagnetWorkedExampleToTheTopLevel) {
    load(1000);
    EXPECT_EQ(label("Magnet", "Level"), "Lv. 1");
    // The next level's table price is 100, and the default factor of 2 makes it 200.
    EXPECT_EQ(label("Magnet", "Cost"), "$200");
    EXPECT_EQ(label("Magnet", "Value"), "1 -> 1.5");
    EXPECT_TRUE(pressable("Magnet"));
    // The radius is applied as a uniform scale on the magnet object: entry 0 of the table is 1.
    EXPECT_EQ(magnetScale(), glm::vec3(1.0f));
    int pulsesBefore = pulses();

    panel().MagnetRadiusUpgradeButton();
    // 1000 less 200. The second purchase costs 2 x 250 and leaves 300.
    EXPECT_EQ(Globals::moneyAmount, 800);
    EXPECT_EQ(h.store.get(SaveKeys::money), 800);
    EXPECT_EQ(Globals::magnetRadiusLevel, 1);
    EXPECT_EQ(h.store.get(SaveKeys::magnetRadiusLevel), 1);
    EXPECT_EQ(label("Magnet", "Level"), "Lv. 2");
    EXPECT_EQ(label("Magnet", "Cost"), "$500");
    EXPECT_EQ(label("Magnet", "Value"), "1.5 -> 2");
    EXPECT_EQ(magnetScale(), glm::vec3(1.5f));
    EXPECT_EQ(pulses(), pulsesBefore + 1);  // the refresh's medium pulse
    EXPECT_EQ(h.events("haptics").back()["amplitude"], 170);

    // The bounce starts at 0.8 and settles on 1; the text floats 2 units above the body.
    h.step();
    Transform& body = h.at("/Character/Body").transform;
    EXPECT_LT(body.localScale().x, 1.0f);
    // The scene holds no Text3D of its own, so the one found here was made from the template by
    // the purchase.
    Text3D* text = h.first<Text3D>();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->PointText->text, "+Magnet");
    EXPECT_NEAR(text->transform().position().y, body.position().y + 2.0f, 0.2f);
    h.stepSeconds(0.6);
    EXPECT_FLOAT_EQ(body.localScale().x, 1.0f);

    panel().MagnetRadiusUpgradeButton();
    EXPECT_EQ(Globals::moneyAmount, 300);
    EXPECT_EQ(label("Magnet", "Level"), "Max. ");
    EXPECT_EQ(label("Magnet", "Cost"), "");
    EXPECT_EQ(label("Magnet", "Value"), "");
    EXPECT_FALSE(pressable("Magnet"));
    EXPECT_EQ(magnetScale(), glm::vec3(2.0f));

    // A press on the maxed button changes nothing.
    panel().MagnetRadiusUpgradeButton();
    // Level 2 is the last index of a three-entry table, so there is no further price or radius to
    // read.
    EXPECT_EQ(Globals::moneyAmount, 300);
    EXPECT_EQ(Globals::magnetRadiusLevel, 2);
}

TEST_F(CharacterUpgrades, MoneyExactlyThePriceBuysThenAPressThatCannotBePaidChangesNothing) {
    // 200 is exactly 2 x 100, the boundary where the price equals the money held.
    load(200);
    EXPECT_TRUE(pressable("Magnet"));
    EXPECT_TRUE(pressable("Capacity"));  // 2 x 30

    panel().MagnetRadiusUpgradeButton();
    EXPECT_EQ(Globals::moneyAmount, 0);
    EXPECT_EQ(Globals::magnetRadiusLevel, 1);
    EXPECT_FALSE(pressable("Magnet"));
    // Capacity was not bought, yet it locks at once: the money is shared, and a purchase refreshes
    // the other buttons too, without waiting for a frame.
    EXPECT_FALSE(pressable("Capacity"));

    // The handlers repeat the money check: a press that reaches them anyway does nothing at all.
    h.step(40);
    // Counted after the frames above, so that only the refused presses can change it.
    int pulsesBefore = pulses();
    // Calling the handler directly goes around the button's interactable flag, leaving the
    // handler's own check to refuse.
    panel().StackCapacityUpgradeButton();
    panel().MagnetRadiusUpgradeButton();
    h.step();
    EXPECT_EQ(Globals::moneyAmount, 0);
    EXPECT_EQ(Globals::stackCapacityLevel, 0);
    EXPECT_EQ(Globals::magnetRadiusLevel, 1);
    // load stored no capacity level, so a missing key shows that the refused press wrote nothing,
    // not even a 0.
    EXPECT_FALSE(h.store.has(SaveKeys::stackCapacityLevel));
    EXPECT_EQ(label("Capacity", "Value"), "10s -> 12s");
    EXPECT_EQ(pulses(), pulsesBefore);
    EXPECT_EQ(magnetScale(), glm::vec3(1.5f));
}

TEST_F(CharacterUpgrades, ATableOfOneValueIsMaxedFromTheStart) {
    // With this much money, only the table's length can be what blocks the purchase.
    load(100000);
    EXPECT_EQ(label("Speed", "Level"), "Max. ");
    EXPECT_EQ(label("Speed", "Cost"), "");
    EXPECT_EQ(label("Speed", "Value"), "");
    EXPECT_FALSE(pressable("Speed"));
    panel().MoveSpeedUpgradeButton();
    EXPECT_EQ(Globals::characterSpeedLevel, 0);
    EXPECT_EQ(Globals::moneyAmount, 100000);
}

TEST_F(CharacterUpgrades, StoredLevelsComeBackAndATamperedOneIsClamped) {
    // Capturing has to start before load, because the clamp is reported while the scene comes up.
    testing::internal::CaptureStderr();
    // Magnet level 9 lies past the last index, 2, and is brought down to it. Capacity level 1 is
    // the last index of its two-entry table and stays as stored.
    load(0, 2, {{SaveKeys::magnetRadiusLevel, 9}, {SaveKeys::stackCapacityLevel, 1}});
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Globals::magnetRadiusLevel, 2);
    EXPECT_EQ(Globals::stackCapacityLevel, 1);
    // Exactly one line is logged: the clamped level is reported once and the valid one not at all.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_NE(log.find("magnetRadiusLevel"), std::string::npos) << log;
    // The restored level reaches the magnet without any purchase: entry 2 of the radius table is
    // 2.
    EXPECT_EQ(magnetScale(), glm::vec3(2.0f));
    EXPECT_EQ(label("Magnet", "Level"), "Max. ");
    EXPECT_EQ(label("Capacity", "Level"), "Max. ");
}

}  // namespace
