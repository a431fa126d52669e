// Recordings: a run recorded over any save replays to the same state hash; a recording keeps exactly the
// input it was given, once each; it refuses to replay on other data or another game version, naming what
// differs, unless told to play anyway.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "core/Version.h"
#include "test_support.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

Ran game(const std::string& args) { return runCommand(quoted(TWOFOLD_BINARY) + " " + args); }

json readJson(const fs::path& p) { return json::parse(readText(p), nullptr, false); }

size_t eventCount(const json& recording) {
    size_t n = 0;
    for (const json& f : recording["frames"]) n += f.size();
    return n;
}

}  // namespace

// Played into a save that has progress (sites bought, money, upgrades), then recorded from there mid-level:
// the recording holds that whole store and replays, with no save of its own, to the recorded run's hash.
TEST(Recording, MadeOverASaveWithProgressReplaysToTheSameHash) {
    TempDir dir("twofold-rec-save");
    const std::string save = (dir.path / "save").string(), rec = (dir.path / "run.json").string();
    ASSERT_EQ(game("--headless --autoplay --seconds 45 --save-dir " + quoted(save)).status, 0);
    Ran recorded = game("--headless --autoplay --seconds 15 --seed 3 --state-hash --save-dir " + quoted(save) +
                        " --record " + quoted(rec));
    ASSERT_EQ(recorded.status, 0) << recorded.err;
    json r = readJson(rec);
    ASSERT_TRUE(r.is_object());
    EXPECT_GT(r["store"].value("money", 0), 0) << "the save's progress is in the recording";
    EXPECT_GE(r["store"].size(), 10u) << r["store"].dump();
    EXPECT_EQ(r["version"], kGameVersion);
    EXPECT_TRUE(r["data"].contains("scenes/MainScene.json")) << "the data it read is named";
    Ran replayed = game("--headless --state-hash --replay " + quoted(rec));
    ASSERT_EQ(replayed.status, 0) << replayed.err;
    EXPECT_EQ(replayed.out, recorded.out);
}

// A tap script queues its five events at once; the frames take them one change at a time, and each is
// recorded once, with the frame it was queued before, in the script's order. Its replay ends where the
// script did. So does a script that takes the focus away and back (two more events, and the finger let go as
// the focus goes).
TEST(Recording, KeepsExactlyTheScriptsEventsAndReplaysToItsHash) {
    struct Case {
        const char* name;
        json steps;
        std::vector<std::string> kinds;
    };
    const std::vector<Case> cases = {
        {"taps",
         json::parse(R"([{"pointer": "down", "x": 540, "y": 700}, {"pointer": "up", "x": 540, "y": 700},
                         {"pointer": "down", "x": 600, "y": 800}, {"pointer": "move", "x": 640, "y": 820},
                         {"pointer": "up", "x": 640, "y": 820}, {"wait": {"frames": 30}}])"),
         {"down", "up", "down", "move", "up"}},
        {"focus",
         json::parse(R"([{"wait": {"seconds": 4}}, {"pointer": "down", "x": 540, "y": 700}, {"focus": false},
                         {"wait": {"frames": 20}}, {"focus": true}, {"pointer": "up", "x": 540, "y": 700},
                         {"wait": {"frames": 20}}])"),
         {"focus", "down", "up", "focus", "up"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir("twofold-rec-taps");
        const fs::path script = dir.path / "s.json", rec = dir.path / "run.json";
        std::ofstream(script) << json{{"scene", "MainScene"}, {"store", {{"gameopened", 1}, {"money", 40}}}, {"steps", c.steps}}.dump();
        Ran scripted = game("--headless --state-hash --script " + quoted(script.string()) + " --record " + quoted(rec.string()));
        ASSERT_EQ(scripted.status, 0) << scripted.err;
        json r = readJson(rec);
        ASSERT_TRUE(r.is_object());
        std::vector<std::string> kinds;
        for (const json& f : r["frames"])
            for (const json& e : f) kinds.push_back(e[0].get<std::string>());
        EXPECT_EQ(kinds, c.kinds);
        EXPECT_EQ(eventCount(r), c.kinds.size());
        EXPECT_EQ(r["store"], json({{"gameopened", 1}, {"money", 40}}));
        Ran replayed = game("--headless --state-hash --replay " + quoted(rec.string()));
        ASSERT_EQ(replayed.status, 0) << replayed.err;
        EXPECT_EQ(replayed.out, json::parse(scripted.out)["stateHash"].get<std::string>() + "\n");
    }
}

// Other data (a hole speed of 9 where the recording's had 5) or another version of the game: refused with
// what differs named, and nothing played; --replay-any-data plays it anyway, and ends elsewhere.
TEST(Recording, RefusesOtherDataOrAnotherVersionNamingWhatDiffers) {
    ShippedDataCopy data("twofold-rec-data");
    TempDir dir("twofold-rec-other");
    const fs::path rec = dir.path / "run.json";
    Ran recorded = game("--headless --autoplay --seconds 20 --state-hash --record " + quoted(rec.string()));
    ASSERT_EQ(recorded.status, 0) << recorded.err;
    ASSERT_EQ(game("--headless --replay " + quoted(rec.string()) + " --data " + quoted(data.str())).status, 0)
        << "a copy of the same data is the same data";

    const fs::path hole = data.path / "assets/hole_upgrades.json";
    std::string text = readText(hole);
    const std::string slow = R"("holeSpeed": [5,)";
    const size_t at = text.find(slow);
    ASSERT_NE(at, std::string::npos) << "the first hole speed is 5";
    text.replace(at, slow.size(), R"("holeSpeed": [9,)");
    std::ofstream(hole) << text;
    Ran refused = game("--headless --state-hash --replay " + quoted(rec.string()) + " --data " + quoted(data.str()));
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.out, "");
    EXPECT_NE(refused.err.find("assets/hole_upgrades.json: not the file the recorded run read"), std::string::npos) << refused.err;
    EXPECT_EQ(refused.err.find("scenes/MainScene.json"), std::string::npos) << "only what differs is named";
    Ran anyway = game("--headless --state-hash --replay-any-data --replay " + quoted(rec.string()) + " --data " + quoted(data.str()));
    EXPECT_EQ(anyway.status, 0) << anyway.err;
    EXPECT_EQ(anyway.out.size(), 17u);
    EXPECT_NE(anyway.out, recorded.out);

    json r = readJson(rec);
    r["version"] = "0.9";
    std::ofstream(dir.path / "old.json") << r.dump();
    Ran old = game("--headless --replay " + quoted((dir.path / "old.json").string()));
    EXPECT_EQ(old.status, 2);
    EXPECT_NE(old.err.find(std::string("made by version 0.9 of the game, this is ") + kGameVersion), std::string::npos) << old.err;
}

// A replay starts from the recording's own store: a save folder that holds a game is refused, untouched.
TEST(Recording, ReplayRefusesASaveFolderThatHoldsAGame) {
    TempDir dir("twofold-rec-into");
    const std::string save = (dir.path / "save").string(), rec = (dir.path / "run.json").string();
    ASSERT_EQ(game("--headless --frames 30 --record " + quoted(rec)).status, 0);
    ASSERT_EQ(game("--headless --autoplay --seconds 10 --save-dir " + quoted(save)).status, 0);
    Ran before = game("--check-save " + quoted(save));
    Ran r = game("--headless --replay " + quoted(rec) + " --save-dir " + quoted(save));
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("holds a saved game"), std::string::npos) << r.err;
    EXPECT_EQ(game("--check-save " + quoted(save)).out, before.out);
    EXPECT_EQ(game("--headless --replay " + quoted(rec) + " --save-dir " + quoted((dir.path / "empty").string())).status, 0);
}
