// Live reload: a changed data file takes effect between frames. A valid tuning asset changes in place; a
// template or scene change reloads the scene with the store untouched; invalid data keeps the old data with
// one line naming the file and field; nothing is written to the save.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "app/Harness.h"
#include "platform/DataWatch.h"
#include "test_support.h"
#include "upgrades/HoleUpgradeSettings.h"

namespace fs = std::filesystem;

namespace {
// Makes missing parent folders and replaces the whole file. The stream is a temporary that closes
// at the end of the statement, so the text is in the file before the caller's next step reads it.
void write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// The valid baseline, also written back to mend a broken file. [5, 6] must stay the first match
// for holeSpeed's list, since one test finds the list by that text.
const char* kHoleTable =
    R"({"type": "HoleUpgradeSettings", "holeRadius": [1, 2], "holeRadiusCost": [0, 30], "holeSpeed": [5, 6],
        "holeSpeedCost": [0, 70], "holeTime": [20, 25], "holeTimeCost": [0, 60]})";

// A small data folder: a scene that places a template, and an asset.
struct SmallData {
    TempDir dir{"twofold-reload"};
    SmallData() {
        write(dir.path / "scenes/Main.json", R"({"objects": [{"template": "templates/box.json"}, {"name": "Sun"}]})");
        write(dir.path / "templates/box.json", R"({"name": "Box", "children": [{"name": "Lid"}]})");
        write(dir.path / "assets/hole.json", kHoleTable);
    }
    void put(const std::string& path, const std::string& text) { write(dir.path / path, text); }
};

// Tests declare the SmallData before the Harness, so the harness is destroyed first and the folder
// object outlives the engine that reads from it.
HarnessOptions at(const SmallData& d) {
    HarnessOptions o;
    o.dataRoot = d.dir.str();
    return o;
}

// Counts the store's writes while a reload runs.
struct CountingStore final : Store {
    // Counts calls, not changes: storing the value a key already has still raises it, so a rewrite
    // that comparing all() would miss is caught.
    int writes = 0;
    void set(const std::string& key, int value) override { ++writes; values_[key] = value; }
    void clearAll() override { ++writes; values_.clear(); }
    std::string describe() const override { return "counting"; }
};

// Polls the watch until done() holds or `limit` has passed; true if it held.
bool pollUntil(DataWatch& watch, const std::function<bool()>& done, std::chrono::duration<double> limit) {
    auto t0 = std::chrono::steady_clock::now();
    while (!done() && std::chrono::steady_clock::now() - t0 < limit) {
        watch.poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}
}  // namespace

TEST(LiveReload, AValidAssetChangesInPlaceAndKeepsItsAddress) {
    SmallData d;
    Harness h(at(d));
    ASSERT_TRUE(h.loadScene("Main"));
    DataReport r;
    // Taken before the edit and kept: the new speeds are read through this pointer, so they show
    // only if the same object was changed.
    auto* table = dynamic_cast<HoleUpgradeSettings*>(h.engine.data->asset("assets/hole.json", r));
    ASSERT_TRUE(table);
    GameObject* box = h.find("/Box");

    // The first [5, 6] in the table is holeSpeed's value; its 6 characters become [5, 9.5]. 9.5 is
    // exact in a float, so the vectors below can be compared for equality.
    d.put("assets/hole.json", std::string(kHoleTable).replace(std::string(kHoleTable).find("[5, 6]"), 6, "[5, 9.5]"));
    DataWatch watch(h.engine);
    std::vector<std::string> lines;
    watch.log = [&](const std::string& l) { lines.push_back(l); };
    EXPECT_TRUE(watch.apply({"assets/hole.json"}));
    EXPECT_EQ(table->holeSpeed, (std::vector<float>{5, 9.5f}));
    EXPECT_EQ(h.engine.data->asset("assets/hole.json", r), table);
    EXPECT_EQ(h.find("/Box"), box) << "a tuning change needs no scene reload";
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("assets/hole.json: changed in place"), std::string::npos) << lines[0];
}

TEST(LiveReload, InvalidDataKeepsTheOldDataWithOneLineNamingFileAndField) {
    struct Case { const char* text; const char* where; } cases[] = {
        {R"({"type": "HoleUpgradeSettings", "holeSpeed": "fast"})", "assets/hole.json: HoleUpgradeSettings.holeSpeed: expected a list"},
        {R"({"type": "HoleUpgradeSettings", "holeSpeed": [5, 6)", "assets/hole.json: malformed JSON"},
        {R"({"type": "HoleUpgradeSettings", "speed": [5, 6]})", "assets/hole.json: HoleUpgradeSettings.speed: unknown field"},
        {R"({"type": "Material"})", "assets/hole.json: HoleUpgradeSettings.type: an asset in use cannot change its type"},
    };
    // Data, engine and watcher are new for each case, so a refusal in one cannot colour the next.
    for (const Case& c : cases) {
        SmallData d;
        Harness h(at(d));
        ASSERT_TRUE(h.loadScene("Main"));
        DataReport r;
        auto* table = dynamic_cast<HoleUpgradeSettings*>(h.engine.data->asset("assets/hole.json", r));
        d.put("assets/hole.json", c.text);
        DataWatch watch(h.engine);
        std::vector<std::string> lines;
        watch.log = [&](const std::string& l) { lines.push_back(l); };
        EXPECT_FALSE(watch.apply({"assets/hole.json"}));
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(c.where), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find("keeps the old data"), std::string::npos) << lines[0];
        EXPECT_EQ(table->holeSpeed, (std::vector<float>{5, 6})) << c.text;
        h.step(2);  // the game runs on
        // Mended, the same file is taken again.
        d.put("assets/hole.json", kHoleTable);
        // A refusal is not remembered against the file: the same watcher accepts it once its text
        // is valid.
        EXPECT_TRUE(watch.apply({"assets/hole.json"})) << lines.back();
    }
}

TEST(LiveReload, ATemplateThatGainsOrLosesObjectsReloadsTheScene) {
    SmallData d;
    Harness h(at(d));
    ASSERT_TRUE(h.loadScene("Main"));
    DataWatch watch(h.engine);
    watch.log = [](const std::string&) {};

    d.put("templates/box.json", R"({"name": "Box", "children": [{"name": "Lid"}, {"name": "Ribbon"}]})");
    ASSERT_TRUE(watch.apply({"templates/box.json"}));
    EXPECT_TRUE(h.find("/Box/Ribbon"));
    EXPECT_TRUE(h.find("/Sun"));

    // Drops both children, Lid from the start and Ribbon from the edit above, so an object left
    // over from the earlier scene would be found.
    d.put("templates/box.json", R"({"name": "Box"})");
    ASSERT_TRUE(watch.apply({"templates/box.json"}));
    EXPECT_FALSE(h.find("/Box/Lid"));
    EXPECT_FALSE(h.find("/Box/Ribbon"));
    EXPECT_NE(watch.lastLine().find("scene Main reloaded"), std::string::npos) << watch.lastLine();

    // A template that names a template that is not there is refused as a whole.
    d.put("templates/box.json", R"({"name": "Box", "children": [{"template": "templates/none.json"}]})");
    // The JSON parses and its fields are known; what fails is the reference, so it has to be
    // followed before the running scene is given up.
    EXPECT_FALSE(watch.apply({"templates/box.json"}));
    EXPECT_TRUE(h.find("/Box")) << "the scene stays as it was";
    EXPECT_NE(watch.lastLine().find("templates/none.json"), std::string::npos) << watch.lastLine();
}

// The shipped game: a construction site's requirement edited in its level template takes effect in the
// reloaded scene, which resumes from the save; the reload writes nothing to it.
TEST(LiveReload, ASiteRequirementEditedInTheShippedDataResumesFromTheSave) {
    ShippedDataCopy dir("twofold-reload-game");
    HarnessOptions o;
    o.dataRoot = dir.str();
    Harness h(o);
    CountingStore store;
    h.engine.store = &store;
    // Set before the scene loads so the game starts from it. This raises the count too, which is
    // why the count is later compared with a fresh reading and not with zero.
    store.set("money", 1234);
    ASSERT_TRUE(h.loadScene("MainScene"));
    h.stepSeconds(1.0);
    ASSERT_EQ(h.field("BuyBuild", "woodCountTotal"), 3);
    fs::path area = dir.path / "templates/levels/level1_area0.json";
    std::string text = readText(area);
    size_t at = text.find("\"woodCountTotal\": 3");
    ASSERT_NE(at, std::string::npos);
    // 19 is the length of "woodCountTotal": 3 with its quotes, so only the digit differs
    // afterwards.
    text.replace(at, 19, "\"woodCountTotal\": 7");
    write(area, text);

    // Both readings come after the first second of play, so what the game itself wrote by then is
    // not charged to the reload.
    auto before = store.all();
    int writes = store.writes;
    DataWatch watch(h.engine);
    watch.log = [](const std::string&) {};
    auto t0 = std::chrono::steady_clock::now();  // the whole reload: every file checked, the scene built
    ASSERT_TRUE(watch.apply({"templates/levels/level1_area0.json"})) << watch.lastLine();
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    std::printf("template reload of the shipped game: %.1f ms (%s)\n", ms, watch.lastLine().c_str());
    // Checked before the game steps again, since frames of play may write to the store on their
    // own.
    EXPECT_EQ(store.writes, writes) << "reloading writes nothing to the save";
    EXPECT_EQ(store.all(), before);
    h.stepSeconds(1.0);
    EXPECT_EQ(store.get("money"), 1234);
    EXPECT_EQ(h.get({{"globals", "moneyAmount"}}), 1234) << "play resumes from the saved state";
    EXPECT_EQ(h.field("BuyBuild", "woodCountTotal"), 7);
}

// A change that is sound on its own but breaks a rule across files (the first site asks for more wood than
// level 1's whole town can drop) is refused before anything of it is used: the level plays on as it was.
TEST(LiveReload, AnEditThatBreaksTheLevelAcrossFilesIsRefusedAndTheLevelPlaysOn) {
    ShippedDataCopy dir("twofold-reload-refused");
    HarnessOptions o;
    o.dataRoot = dir.str();
    Harness h(o);
    ASSERT_TRUE(h.loadScene("MainScene"));
    h.stepSeconds(1.0);
    ASSERT_EQ(h.field("BuyBuild", "woodCountTotal"), 3);
    Ref<GameObject> site = h.find(h.engine.scene()->firstActiveByType("BuyBuild")->gameObject()->path());
    fs::path area = dir.path / "templates/levels/level1_area0.json";
    std::string text = readText(area);
    size_t at = text.find("\"woodCountTotal\": 3");
    ASSERT_NE(at, std::string::npos);
    write(area, text.replace(at, 19, "\"woodCountTotal\": 900"));

    DataWatch watch(h.engine);
    std::vector<std::string> lines;
    watch.log = [&](const std::string& l) { lines.push_back(l); };
    EXPECT_FALSE(watch.apply({"templates/levels/level1_area0.json"}));
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("keeps the old data"), std::string::npos) << lines.back();
    EXPECT_NE(lines.back().find("level1"), std::string::npos) << lines.back();
    EXPECT_TRUE(site) << "the scene was not rebuilt";
    h.stepSeconds(0.5);
    EXPECT_EQ(h.field("BuyBuild", "woodCountTotal"), 3);
}

// The level's yield (what its town drops against what its sites ask) is worked out once and kept; a site
// template given anew is checked again at the next load.
TEST(LiveReload, ASiteGivenAnewIsCheckedAgainstItsTownAtTheNextLoad) {
    Harness h;
    auto area = [](int wood) {
        return nlohmann::json{{"name", "Area"},
                              {"children", {{{"name", "Site"},
                                             {"components", {{{"type", "BoxCollider"}, {"isTrigger", true}},
                                                             {{"type", "BuyBuild"}, {"buyName", "s"}, {"currentWood", "sw"},
                                                              {"currentPlastic", "sp"}, {"currentIron", "si"},
                                                              {"woodCountTotal", wood}, {"plasticCountTotal", 1}}}}}}}}
            .dump();
    };
    h.putFile("levels/one.json", R"({"type": "LevelScriptable", "levelPrefab": {"template": "templates/town.json"}})");
    h.putFile("assets/requirements.json", R"({"type": "CollectableArrangement", "Collectables": ["01"], "Collectables2": ["01"]})");
    h.putFile("templates/town.json", R"({"name": "Town",
        "components": [{"type": "AvailableForPurchase", "saleBuilds": [{"template": "templates/area.json"}]}],
        "children": [{"name": "Bench", "components": [{"type": "Environments", "coinCount": 2}, {"type": "Rigidbody"}]}]})");
    h.putFile("templates/area.json", area(1));
    h.putFile("scenes/Main.json", R"({"objects": [{"name": "Levels", "components": [{"type": "LevelManager",
        "levelList": [{"asset": "levels/one.json"}], "requirementList": [{"asset": "assets/requirements.json"}]}]}]})");
    DataReport r;
    ASSERT_TRUE(h.loadScene("Main", &r)) << r.text();  // 2 asked, 2 dropped
    ASSERT_TRUE(h.loadScene("Main", &r)) << r.text();
    h.putFile("templates/area.json", area(2));
    EXPECT_FALSE(h.loadScene("Main", &r));
    EXPECT_NE(r.text().find("the level's sites ask for 3 pieces of junk in all, but its town's objects drop at most 2"),
              std::string::npos)
        << r.text();
}

// The small data's scene loaded, with a watch on its folder that keeps every line it says.
class LiveReloadWatch : public ::testing::Test {
protected:
    SmallData d;
    Harness h{at(d)};
    DataWatch watch{h.engine};
    std::vector<std::string> lines;
    void SetUp() override {
        ASSERT_TRUE(h.loadScene("Main"));
        watch.log = [&](const std::string& l) { lines.push_back(l); };
        ASSERT_TRUE(watch.start());
    }
};

TEST_F(LiveReloadWatch, TheWatcherSeesASavedFileWithinHalfASecond) {
    d.put("assets/hole.json.swp", "not data");  // an editor's swap file is no data
    d.put("templates/box.json", R"({"name": "Box", "children": [{"name": "Lid"}, {"name": "Bow"}]})");
    auto t0 = std::chrono::steady_clock::now();
    pollUntil(watch, [&] { return !lines.empty(); }, std::chrono::seconds(2));
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_LT(seconds, 0.5);
    EXPECT_TRUE(h.find("/Box/Bow"));
    // A folder made later is watched too.
    d.put("assets/new/far.json", R"({"type": "Material"})");
    pollUntil(watch, [&] { return lines.size() >= 2; }, std::chrono::seconds(2));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[1].find("assets/new/far.json"), std::string::npos) << lines[1];
}

// data/ deleted and copied back (a checkout, a sync tool): live reload watches the folder again and the next
// edit takes effect, with a line each when the folder goes and comes back.
TEST_F(LiveReloadWatch, TheWatcherWatchesAgainOnceTheDataFolderReturns) {
    auto pollFor = [&](const std::function<bool()>& done) { return pollUntil(watch, done, std::chrono::seconds(3)); };
    auto said = [&](const char* what) {
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(what) != std::string::npos; });
    };
    TempDir copy{"twofold-reload-copy"};
    std::filesystem::copy(d.dir.path, copy.path, std::filesystem::copy_options::recursive |
                                                  std::filesystem::copy_options::overwrite_existing);
    std::filesystem::remove_all(d.dir.path);
    ASSERT_TRUE(pollFor([&] { return said("is gone"); })) << ::testing::PrintToString(lines);
    std::filesystem::copy(copy.path, d.dir.path, std::filesystem::copy_options::recursive);
    ASSERT_TRUE(pollFor([&] { return said("watching it again"); })) << ::testing::PrintToString(lines);
    d.put("templates/box.json", R"({"name": "Box", "children": [{"name": "Lid"}, {"name": "Bow"}]})");
    EXPECT_TRUE(pollFor([&] { return h.find("/Box/Bow") != nullptr; })) << ::testing::PrintToString(lines);
}
