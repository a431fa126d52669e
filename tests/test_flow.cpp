// Game flow: level loading from the save, the start screen, winning and restarting, the money label's
// count-up, pause and resume, and the developer keys.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>

#include "app/Harness.h"
#include "core/Globals.h"
#include "core/ObserverSystem.h"
#include "core/SaveKeys.h"
#include "flow/GameManager.h"
#include "flow/LevelManager.h"
#include "flow/UIManager.h"
#include "platform/render/RenderSettings.h"

using nlohmann::json;
using ObserverSystem::NotificationType;

namespace {

// Sits in a level's town template: records the economy factor its components see when they are made.
class TownProbe : public Component {
public:
    int factorAtCreation = -1;
    void reflect(FieldVisitor& v) override { v.field("factorAtCreation", factorAtCreation); }
    void onCreate() override { factorAtCreation = Globals::levelFactor; }
};

// Records every game-state notification it receives.
class NotificationProbe : public ObserverSystem::Observer {
public:
    std::vector<NotificationType> seen;
    void onFirstFrame() override {
        ObserverSystem::ObserverManager::Instance()->RegisterObserver(this, ObserverSystem::SubjectType::GameState);
    }
    void OnNotify(NotificationType n) override { seen.push_back(n); }
};

// A store that writes down what happens to it, to see which writes share a transaction.
class JournalStore final : public Store {
public:
    std::vector<std::string> log;
    void set(const std::string& key, int value) override {
        values_[key] = value;
        log.push_back(prefix() + "set " + key);
    }
    void clearAll() override {
        values_.clear();
        log.push_back(prefix() + "clear");
    }
    void checkpoint() override { log.push_back("checkpoint"); }
    std::string describe() const override { return "journal"; }

protected:
    void beginWrites() override { log.push_back("begin"); }
    bool commitWrites() override {
        log.push_back("commit");
        return true;
    }

private:
    std::string prefix() const { return inTransaction() ? "in " : ""; }
};

struct FlowTest : ::testing::Test {
    JournalStore journal;  // outlives the harness, whose scene may still hold on to the store
    Harness h;

    void SetUp() override {
        h.engine.registry.add<TownProbe>("TownProbe");
        h.engine.registry.add<NotificationProbe>("NotificationProbe");
    }

    // Level i: factor i + 2, fog colour (0.1 i, 0.2, 0.3, 1), town template "Town<i>". Each file is put
    // once per harness: loaded assets keep pointing at the templates they were read with.
    int levelsPut = 0;
    void putLevels(int n) {
        for (int i = levelsPut; i < n; ++i, levelsPut = i) {
            std::string s = std::to_string(i);
            h.putFile("templates/town" + s + ".json",
                      json{{"name", "Town" + s}, {"components", json::array({{{"type", "TownProbe"}}})}}.dump());
            h.putFile("assets/level" + s + ".json",
                      json{{"type", "LevelScriptable"}, {"levelFactor", i + 2}, {"fogColor", {0.1 * i, 0.2, 0.3, 1.0}},
                           {"levelPrefab", {{"template", "templates/town" + s + ".json"}}}}
                          .dump());
            h.putFile("assets/req" + s + ".json",
                      json{{"type", "CollectableArrangement"}, {"Collectables", {"01"}}, {"Collectables2", {"01"}}}.dump());
        }
    }

    json mainScene(int levels, json extra = json::array()) {
        putLevels(levels);
        json levelList = json::array(), reqList = json::array();
        for (int i = 0; i < levels; ++i) {
            levelList.push_back({{"asset", "assets/level" + std::to_string(i) + ".json"}});
            reqList.push_back({{"asset", "assets/req" + std::to_string(i) + ".json"}});
        }
        json objects = json::array({
            {{"name", "Hub"}, {"components", {{{"type", "ObserverManager"}}}}},
            {{"name", "Levels"}, {"position", {0, -5, 2}},
             {"components", {{{"type", "LevelManager"}, {"levelList", levelList}, {"requirementList", reqList},
                              {"levelText", {{"ref", "Canvas/LevelText"}}}}}}},
            {{"name", "Canvas"},
             {"components", {{{"type", "UIManager"}, {"startCanvas", {{"ref", "Canvas/Start"}}},
                              {"ingameCanvas", {{"ref", "Canvas/InGame"}}}, {"finishCanvas", {{"ref", "Canvas/Finish"}}},
                              {"failCanvas", {{"ref", "Canvas/Fail"}}}, {"pauseMenu", {{"ref", "Canvas/Pause"}}},
                              {"inGameScoreText", {{"ref", "Canvas/Money"}}}}}},
             {"children", json::array({
                 {{"name", "Start"}, {"active", false}},
                 {{"name", "InGame"}, {"active", false}},
                 {{"name", "Finish"}},
                 {{"name", "Fail"}},
                 {{"name", "Pause"}, {"active", false}},
                 {{"name", "Money"}, {"components", {{{"type", "Text"}, {"text", "designer"}}}}},
                 {{"name", "LevelText"}, {"components", {{{"type", "Text"}, {"text", "LEVEL"}}}}},
             })}},
            {{"name", "Game"}, {"components", {{{"type", "GameManager"}, {"lvlManager", {{"ref", "Levels"}}},
                                                {"ui", {{"ref", "Canvas"}}}}}}},
        });
        for (auto& o : extra) objects.push_back(o);
        return {{"objects", objects}};
    }

    void loadMain(int levels, json extra = json::array()) {
        DataReport r;
        ASSERT_TRUE(h.loadSceneJson(mainScene(levels, std::move(extra)).dump(), &r)) << r.text();
    }

    UIManager* ui() const { return h.first<UIManager>(); }
    bool active(const std::string& path) const {
        GameObject* o = h.find(path);
        return o && o->activeInHierarchy();
    }
    std::string moneyLabel() const { return h.field("UIManager", "inGameScoreText.text").get<std::string>(); }
    // One win: the observers attach a frame after the first frame; the win state comes 1 s after Win.
    void win() {
        h.step(2);
        ui()->NextLevel();
        h.stepSeconds(1.1);
    }
};

TEST_F(FlowTest, FirstLaunchLoadsLevelOneAndShowsTheStartScreenAfterAFifthOfASecond) {
    loadMain(3);
    // The town is built in the load, under the loading panel; the level starts with the first frame.
    EXPECT_EQ(h.field("LevelManager", "loadedLevel.@name"), "Town0");
    EXPECT_TRUE(h.events("publisher").empty());
    h.step();
    EXPECT_EQ(Globals::currentLevel, 1);
    EXPECT_EQ(Globals::currentLevelIndex, 0);
    EXPECT_EQ(Globals::LevelCount, 3);
    EXPECT_EQ(Globals::moneyAmount, 0);
    EXPECT_EQ(h.store.get(SaveKeys::levelIndex), 1);
    EXPECT_FALSE(h.store.has(SaveKeys::level));
    json reports = h.events("publisher");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0]["kind"], "levelStarted");
    EXPECT_EQ(reports[0]["level"], 1);
    EXPECT_EQ(h.field("LevelManager", "levelText.text"), "LEVEL");  // no stored number: the designer's text stays
    EXPECT_EQ(moneyLabel(), "0");

    // The town of level 0 at the level manager's position, made after the factor was published.
    EXPECT_EQ(h.field("LevelManager", "loadedLevel.@name"), "Town0");
    EXPECT_EQ(h.field("LevelManager", "loadedLevel.@position"), json({0, -5, 2}));
    EXPECT_EQ(Globals::levelFactor, 2);
    EXPECT_EQ(h.the<TownProbe>().factorAtCreation, 2);
    EXPECT_FLOAT_EQ(RenderSettings::current().fogColor.g, 0.2f);

    EXPECT_FALSE(active("/Canvas/Finish"));
    EXPECT_FALSE(active("/Canvas/Fail"));
    h.stepSeconds(0.15);
    EXPECT_FALSE(active("/Canvas/Start"));
    h.stepSeconds(0.1);
    EXPECT_TRUE(active("/Canvas/Start"));
}

TEST_F(FlowTest, StoredProgressIsLoadedAndAnIndexPastTheListFallsBackToTheFirstLevel) {
    struct Case { int storedNumber, storedIndex, money; int index; const char* town; bool indexStored; };
    const Case cases[] = {
        {4, 2, 300, 2, "Town2", true},
        {9, 7, 50, 0, "Town0", true},   // the list was shortened since the save was made
        {2, -3, 0, 0, "Town0", true},
        {5, 0, 10, 0, "Town0", false},
    };
    for (const Case& c : cases) {
        Globals::reset();
        h.store.clearAll();
        h.recorder.clear();
        h.store.set(SaveKeys::levelIndex, c.storedNumber);
        if (c.storedIndex) h.store.set(SaveKeys::level, c.storedIndex);
        h.store.set(SaveKeys::money, c.money);
        loadMain(3);
        h.step();
        SCOPED_TRACE(c.storedIndex);
        EXPECT_EQ(Globals::currentLevel, c.storedNumber);
        EXPECT_EQ(Globals::currentLevelIndex, c.index);
        EXPECT_EQ(Globals::moneyAmount, c.money);
        EXPECT_EQ(h.store.has(SaveKeys::level), c.indexStored);
        EXPECT_EQ(h.store.get(SaveKeys::level), c.index);
        EXPECT_EQ(h.field("LevelManager", "levelText.text"), std::to_string(c.storedNumber));
        EXPECT_EQ(h.field("LevelManager", "loadedLevel.@name"), c.town);
        EXPECT_EQ(moneyLabel(), std::to_string(c.money));
        EXPECT_EQ(h.events("publisher")[0]["level"], c.storedNumber);
    }
}

TEST_F(FlowTest, AnEmptyLevelListIsRefusedAndOneEmptiedAfterLoadingLoadsNothing) {
    DataReport r;
    EXPECT_FALSE(h.loadSceneJson(mainScene(0).dump(), &r));
    ASSERT_EQ(r.errors().size(), 1u) << r.text();
    EXPECT_NE(r.text().find("/Levels: LevelManager.levelList: is empty"), std::string::npos) << r.text();

    // Hidden through the load, the level manager builds nothing until the game manager's first frame asks.
    json scene = mainScene(1);
    scene["objects"][1]["active"] = false;
    ASSERT_TRUE(h.loadSceneJson(scene.dump(), &r)) << r.text();
    EXPECT_EQ(h.first<TownProbe>(), nullptr);
    h.at("/Levels").GetComponent<LevelManager>()->levelList.clear();
    h.step();
    EXPECT_EQ(Globals::LevelCount, 0);
    EXPECT_EQ(h.first<TownProbe>(), nullptr);
    EXPECT_TRUE(h.events("publisher").empty());
    EXPECT_TRUE(h.store.all().empty());
}

TEST_F(FlowTest, StartButtonSwapsTheScreensThenSendsStart) {
    loadMain(1, json::array({{{"name", "Probe"}, {"components", {{{"type", "NotificationProbe"}}}}}}));
    h.stepSeconds(0.3);
    ui()->StartLevelButton();
    EXPECT_FALSE(active("/Canvas/Start"));
    EXPECT_TRUE(active("/Canvas/InGame"));
    EXPECT_EQ(h.the<NotificationProbe>().seen, std::vector<NotificationType>{NotificationType::Start});
}

TEST_F(FlowTest, WinningKeepsOnlyLevelAndMoneyInOneTransactionAndReloads) {
    h.engine.store = &journal;
    journal.set(SaveKeys::money, 700);
    loadMain(3);
    h.step(2);
    // Progress of the level being won: an upgrade, the tutorial flag, an area, a site, an object.
    for (const char* key : {"magnetRadiusLevel", "holeLevel", "gameopened", "NextLevelActive", "saleLevel", "buildcount", "House1", "L0env3"})
        journal.set(key, 2);
    Ref<GameManager> before = h.first<GameManager>();
    ui()->NextLevel();
    h.stepSeconds(0.9);
    EXPECT_TRUE(before);  // the win state waits 1 s
    journal.log.clear();
    h.stepSeconds(0.2);
    EXPECT_FALSE(before);  // the scene was reloaded

    EXPECT_EQ(journal.all(), (std::vector<std::pair<std::string, int>>{{"level", 1}, {"levelIndex", 2}, {"money", 700}}));
    // Everything from the next level's number to the three kept keys is one atomic step.
    std::vector<std::string> expected{"begin", "in set levelIndex", "in set level", "in clear", "in set levelIndex",
                                      "in set level", "in set money", "commit"};
    ASSERT_GE(journal.log.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(journal.log.begin(), journal.log.begin() + long(expected.size())), expected);

    EXPECT_EQ(Globals::currentLevel, 2);
    EXPECT_EQ(Globals::currentLevelIndex, 1);
    EXPECT_EQ(Globals::moneyAmount, 700);
    EXPECT_EQ(h.field("LevelManager", "loadedLevel.@name"), "Town1");
    json reports = h.events("publisher");
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[1]["kind"], "levelCompleted");
    EXPECT_EQ(reports[2]["kind"], "levelStarted");
    EXPECT_EQ(reports[2]["level"], 2);
}

// Levels follow the list; winning the last entry picks any entry but the last at random, and play goes on
// in list order from there.
TEST_F(FlowTest, PastTheLastLevelTheNextIndexIsRandomButNeverTheLastEntry) {
    for (int levels : {3, 5, 1}) {
        SCOPED_TRACE(levels);
        Globals::reset();
        h.store.clearAll();
        loadMain(levels);
        std::set<int> picked;
        int previous = 0;
        for (int level = 1; level <= 60; ++level) {
            win();
            int index = Globals::currentLevelIndex;
            EXPECT_EQ(Globals::currentLevel, level + 1);
            EXPECT_EQ(h.store.get(SaveKeys::levelIndex), level + 1);
            EXPECT_EQ(h.store.get(SaveKeys::level), index);
            EXPECT_EQ(h.field("LevelManager", "loadedLevel.@name").dump(), "\"Town" + std::to_string(index) + "\"");
            if (previous < levels - 1) {
                EXPECT_EQ(index, previous + 1);
            } else {
                picked.insert(index);
            }
            previous = index;
        }
        ASSERT_FALSE(picked.empty());
        EXPECT_EQ(*picked.begin(), 0);
        EXPECT_EQ(*picked.rbegin(), std::max(0, levels - 2));         // never the last entry
        EXPECT_EQ(int(picked.size()), std::max(1, levels - 1));        // but each of the others
    }
}

TEST_F(FlowTest, RestartReportsAFailedLevelAndChangesNothingInTheStore) {
    h.store.set(SaveKeys::levelIndex, 3);
    h.store.set(SaveKeys::level, 2);
    h.store.set(SaveKeys::money, 120);
    h.store.set(SaveKeys::gameopened, 1);
    loadMain(3);
    h.step(2);
    auto saved = h.store.all();
    Ref<GameManager> before = h.first<GameManager>();
    ui()->RestartLevelButton();
    h.step();
    EXPECT_FALSE(before);
    EXPECT_EQ(h.store.all(), saved);
    EXPECT_EQ(h.events("publisher")[1]["kind"], "levelFailed");
    EXPECT_EQ(Globals::currentLevel, 3);
    EXPECT_EQ(Globals::currentLevelIndex, 2);
    EXPECT_EQ(Globals::moneyAmount, 120);
}

// An earning counts the label up over pi/2 s from what it shows; a purchase shows what is left at once. The
// label never steps away from the money, however close together the changes come (it once showed 124, then
// 123, with no purchase: a newer count restarted from the money before its change).
TEST_F(FlowTest, EarningsCountUpOverHalfPiSecondsAndPurchasesShowAtOnce) {
    loadMain(1);
    h.step(2);
    // Follows the label until it shows the money: it only rises on the way; returns the seconds it took.
    auto countUp = [&] {
        int previous = std::stoi(moneyLabel());
        int frames = 0;
        while (moneyLabel() != std::to_string(Globals::moneyAmount) && frames < 400) {
            h.step();
            ++frames;
            int shown = std::stoi(moneyLabel());
            EXPECT_GE(shown, previous) << "frame " << frames;
            EXPECT_LE(shown, Globals::moneyAmount) << "frame " << frames;
            previous = shown;
        }
        return frames * h.frameTime;
    };
    GameManager::Instance()->MoneyUpdate(1000);
    EXPECT_EQ(Globals::moneyAmount, 1000);
    EXPECT_EQ(h.store.get(SaveKeys::money), 1000);  // stored at once
    EXPECT_NEAR(countUp(), std::numbers::pi / 2, 1.5 * h.frameTime);

    // A purchase mid-count: the rest shows at once, and the count does not come back.
    GameManager::Instance()->MoneyUpdate(500);  // 1500
    h.stepSeconds(0.5);
    int midway = std::stoi(moneyLabel());
    EXPECT_GT(midway, 1000);
    EXPECT_LT(midway, 1500);
    GameManager::Instance()->MoneyUpdate(-400);  // 1100
    EXPECT_EQ(moneyLabel(), "1100");
    for (int f = 0; f < 120; ++f) {
        h.step();
        ASSERT_EQ(moneyLabel(), "1100") << "frame " << f;
    }
    // An earning during a count goes on from what the label shows, over a fresh pi/2 s.
    GameManager::Instance()->MoneyUpdate(900);  // 2000
    h.stepSeconds(0.5);
    midway = std::stoi(moneyLabel());
    GameManager::Instance()->MoneyUpdate(100);  // 2100
    h.step();
    EXPECT_GE(std::stoi(moneyLabel()), midway);
    EXPECT_NEAR(countUp(), std::numbers::pi / 2 - h.frameTime, 1.5 * h.frameTime);
    // A pickup every frame (the 124 -> 123 case): never a step back, and it ends on the money.
    for (int i = 0; i < 10; ++i) {
        GameManager::Instance()->MoneyUpdate(1);
        int before = std::stoi(moneyLabel());
        h.step();
        EXPECT_GE(std::stoi(moneyLabel()), before);
    }
    countUp();
    EXPECT_EQ(moneyLabel(), "2110");
    EXPECT_EQ(h.store.get(SaveKeys::money), 2110);
    // Paused mid-count, the label shows the money itself, not the count held where the pause caught it.
    GameManager::Instance()->MoneyUpdate(90);  // 2200
    h.stepSeconds(0.5);
    EXPECT_LT(std::stoi(moneyLabel()), 2200);
    Time::setTimeScale(0);
    h.step();
    EXPECT_EQ(moneyLabel(), "2200");
    Time::setTimeScale(1);
}

TEST_F(FlowTest, PauseStopsTimeAndSavesResumeRestoresTheExactScale) {
    h.engine.store = &journal;
    Time::setTimeScale(0.737f);
    loadMain(1);
    h.step(2);
    h.at("/Canvas/Pause").SetActive(true);
    journal.log.clear();
    ui()->pauseLevelButton();
    EXPECT_EQ(Time::timeScale(), 0.0f);
    EXPECT_EQ(journal.log, std::vector<std::string>{"checkpoint"});
    EXPECT_TRUE(active("/Canvas/Pause"));  // the scene's button shows the menu, the code does not hide it
    ui()->resumeLevelButton();
    EXPECT_EQ(Time::timeScale(), 0.737f);
    EXPECT_FALSE(active("/Canvas/Pause"));

    // A restart from the paused game does not carry the pause into the new scene.
    ui()->pauseLevelButton();
    ui()->RestartLevelButton();
    h.step();
    EXPECT_EQ(Time::timeScale(), 0.737f);
    EXPECT_EQ(h.the<GameManager>().firstTime, 0.737f);
}

TEST_F(FlowTest, DeveloperKeysOfTheGameManager) {
    h.store.set(SaveKeys::holeLevel, 4);
    h.store.set(SaveKeys::holeSpeedLevel, 2);
    h.store.set(SaveKeys::holeTimeLevel, 1);
    Globals::holeLevel = 4;
    loadMain(2, json::array({{{"name", "Debug"}, {"components", {{{"type", "Controller"}}}}}}));
    h.step(2);

    h.key("Space");
    h.step();
    EXPECT_EQ(Globals::moneyAmount, 50000);
    EXPECT_EQ(h.store.get(SaveKeys::money), 50000);
    GameManager::Instance()->GetMoney();
    EXPECT_EQ(Globals::moneyAmount, 100000);

    h.key("H");
    h.step();
    for (const char* k : {SaveKeys::holeLevel, SaveKeys::holeSpeedLevel, SaveKeys::holeTimeLevel}) {
        EXPECT_TRUE(h.store.has(k));
        EXPECT_EQ(h.store.get(k), 0);
    }
    EXPECT_EQ(Globals::holeLevel, 4);  // until the next scene load reads the zeros

    // After X the game manager hears no Win: W then leads nowhere.
    Ref<GameManager> gm = h.first<GameManager>();
    h.key("X");
    h.step();
    h.key("W");
    h.stepSeconds(1.5);
    EXPECT_TRUE(gm);
    EXPECT_EQ(Globals::currentLevel, 1);
}

TEST_F(FlowTest, DebugControllerSendsWFSEInOrderAndBothSubjectsReachEveryObserver) {
    loadMain(2, json::array({{{"name", "Debug"}, {"components", {{{"type", "Controller"}}}}},
                             {{"name", "Probe"}, {"components", {{{"type", "NotificationProbe"}}}}}}));
    // Before the observers are attached a key reaches nobody.
    h.key("W");
    h.step();
    h.stepSeconds(1.5);
    NotificationProbe* probe = h.first<NotificationProbe>();
    EXPECT_TRUE(probe->seen.empty());
    EXPECT_EQ(Globals::currentLevel, 1);

    for (const char* k : {"E", "S", "F"}) h.key(k);
    h.step();
    ui()->StartLevelButton();
    using N = NotificationType;
    EXPECT_EQ(probe->seen, (std::vector<N>{N::Fail, N::Start, N::Fail, N::Start}));

    // E (like F) shows the fail screen 1 s later.
    h.stepSeconds(0.9);
    EXPECT_FALSE(active("/Canvas/Fail"));
    h.stepSeconds(0.2);
    EXPECT_TRUE(active("/Canvas/Fail"));

    // W wins the level, and a Win from the transfer platform at the same moment does not win it twice.
    h.key("W");
    h.step();
    EXPECT_EQ(probe->seen.back(), N::Win);
    ui()->NextLevel();
    h.stepSeconds(1.1);
    EXPECT_EQ(Globals::currentLevel, 2);
    EXPECT_EQ(h.store.get(SaveKeys::levelIndex), 2);
}

// The whole opening and one won level, headless: start-up scene, main scene, loading panel, start button,
// money, Win, and the next level in a reloaded main scene.
TEST_F(FlowTest, FromStartUpThroughAWonLevelToTheNextOne) {
    json main = mainScene(2, json::array({
        {{"name", "Switch"}, {"components", {{{"type", "PlatformSwitchManager"}, {"joystickTutorialGO", {{"ref", "Joystick"}}}}}}},
        {{"name", "Joystick"}, {"active", false}},
        {{"name", "Loading"}, {"components", {{{"type", "LoadingGame"}, {"loadBar", {{"ref", "Loading/Bar"}}}}}},
         {"children", json::array({{{"name", "Bar"}, {"components", {{{"type", "Image"}}}}}})}},
    }));
    h.putFile("scenes/MainScene.json", main.dump());
    ASSERT_TRUE(h.loadSceneJson(R"({"objects": [{"name": "Startup", "components": [{"type": "Sceeneloadscript"}]}]})"));
    h.step();
    ASSERT_EQ(h.scene().name(), "MainScene");
    h.stepSeconds(4.9);
    EXPECT_TRUE(active("/Loading"));
    h.stepSeconds(0.2);
    EXPECT_TRUE(active("/Joystick"));  // a first play: the tutorials, then the hole phase on start
    ui()->StartLevelButton();
    EXPECT_TRUE(active("/Canvas/InGame"));
    GameManager::Instance()->MoneyUpdate(300);
    h.stepSeconds(1);
    EXPECT_FALSE(active("/Loading"));

    ui()->NextLevel();
    h.stepSeconds(1.1);
    ASSERT_EQ(h.scene().name(), "MainScene");
    EXPECT_EQ(Globals::currentLevel, 2);
    EXPECT_EQ(h.field("LevelManager", "loadedLevel.@name"), "Town1");
    EXPECT_EQ(Globals::moneyAmount, 300);
    EXPECT_EQ(moneyLabel(), "300");
    // A later load runs half a second; the win cleared "gameopened", so the new level starts as a first play.
    EXPECT_FALSE(active("/Joystick"));
    h.stepSeconds(0.6);
    EXPECT_TRUE(active("/Joystick"));
    h.stepSeconds(1);
    EXPECT_FALSE(active("/Loading"));
}

TEST_F(FlowTest, FailLevelButtonStoresTheCurrentLevel) {
    loadMain(3);
    h.step();
    Globals::currentLevel = 6;
    Globals::currentLevelIndex = 2;
    h.the<GameManager>().callMethod("failLevelbutton");
    EXPECT_EQ(h.store.get(SaveKeys::levelIndex), 6);
    EXPECT_EQ(h.store.get(SaveKeys::level), 2);
}

TEST_F(FlowTest, LevelDataIsCheckedWhenLoaded) {
    putLevels(2);
    h.putFile("assets/badreq.json", R"({"type": "CollectableArrangement", "Collectables": ["0"], "Collectables2": ["01", ""]})");
    h.putFile("assets/notown.json", R"({"type": "LevelScriptable", "levelFactor": 1})");
    struct Case { const char* levels; const char* reqs; std::vector<std::string> faults; };
    const Case cases[] = {
        {R"([{"asset": "assets/level0.json"}, {"asset": "assets/level1.json"}])", R"([{"asset": "assets/req0.json"}])",
         {"LevelManager.requirementList: expected a requirement asset for each of the 2 levels, found 1"}},
        {R"([{"asset": "assets/level0.json"}])", R"([{"asset": "assets/badreq.json"}])",
         {"CollectableArrangement.Collectables: expected at least as many entries as Collectables2 (2), found 1",
          "CollectableArrangement.Collectables2.1: expected a non-empty string of digits"}},
        {R"([{"asset": "assets/notown.json"}])", R"([{"asset": "assets/req0.json"}])",
         {"LevelScriptable.levelPrefab: expected the level's template"}},
    };
    for (const Case& c : cases) {
        std::string scene = std::string(R"({"objects": [{"name": "Levels", "components": [{"type": "LevelManager", "levelList": )") +
                            c.levels + R"(, "requirementList": )" + c.reqs + "}]}]}";
        DataReport r;
        EXPECT_FALSE(h.loadSceneJson(scene, &r)) << scene;
        ASSERT_EQ(r.errors().size(), c.faults.size()) << r.text();
        for (size_t i = 0; i < c.faults.size(); ++i)
            EXPECT_NE(r.errors()[i].line().find(c.faults[i]), std::string::npos) << r.errors()[i].line();
    }
}

}  // namespace
