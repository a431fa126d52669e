// The scenario runner as outside checks use it: the real executable, a script file, a report on stdout.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sys/wait.h>

#include "app/ScenarioRunner.h"
#include "test_support.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Runs the real executable and checks its exit status, stdout and stderr, and calls checkScenario
// and compareValues directly for the script checks and the comparison rules. A test builds a
// ScenarioDir, writes scripts or scenes into it and passes their paths to runGame, so the folder
// must outlive the run. Status 1 stands for failed expectations or a missing display, 2 for a
// refused script or refused data. The prefix goes before the quoted program path, which lets a
// test change the environment of that one run.
Ran runGame(const std::string& args, const std::string& prefix = "") {
    return runCommand(prefix + " " + quoted(TWOFOLD_BINARY) + " " + args);
}

// A tiny data folder of its own, so the runner's mechanics are tested apart from the shipped content.
struct ScenarioDir {
    // The process id keeps test processes running side by side apart. Within one process the path
    // is the same each time, so two of these must not be alive together: the first to go would
    // delete the other's files.
    fs::path root = fs::temp_directory_path() / ("twofold-scenario-" + std::to_string(::getpid()));
    ScenarioDir() {
        fs::create_directories(root / "data/scenes");
        // The temporary stream closes at the end of the statement, so the scene is on disk before
        // the game can look for it.
        std::ofstream(root / "data/scenes/Tiny.json") << R"({"objects": [{"name": "Hub", "components": [{"type": "ObserverManager"}]},
            {"name": "Box", "position": [1, 2, 3]}]})";
    }
    ~ScenarioDir() { fs::remove_all(root); }
    std::string script(const std::string& name, const json& j) const {
        fs::path p = root / name;
        std::ofstream(p) << j.dump();
        return p.string();
    }
    std::string data() const { return (root / "data").string(); }
};

TEST(ScenarioRunner, ReportsQueriesAndEveryFailureWithExitOne) {
    ScenarioDir d;
    // Steps count from 1. Only the first one lets frames pass before step 6, so frameCount is
    // still 10 there. Step 5 fails because step 4 has just moved the box, and step 9 fails on the
    // level.
    json script = json::parse(R"({"scene": "Tiny", "store": {"money": 500}, "steps": [
        {"wait": {"frames": 10}},
        {"query": {"store": "money"}, "as": "money"},
        {"expect": {"object": "/Box", "property": "position"}, "near": [1, 2, 3], "tol": 0.001},
        {"set": {"object": "/Box", "property": "position"}, "value": [4, 5, 6]},
        {"expect": {"object": "/Box", "property": "position"}, "equals": [1, 2, 3], "label": "moved"},
        {"expect": {"time": "frameCount"}, "equals": 10},
        {"expect": {"object": "/Nope", "property": "exists"}, "equals": false},
        {"waitUntil": {"time": "time"}, "atLeast": 1.0, "timeout": 2},
        {"expect": {"globals": "currentLevel"}, "equals": 2, "label": "level"}]})");
    Ran r = runGame("--headless --data " + d.data() + " --script " + d.script("a.json", script));
    ASSERT_EQ(r.status, 1) << r.err;
    json rep = json::parse(r.out);  // stdout holds the report and nothing else
    EXPECT_FALSE(rep["ok"]);
    EXPECT_EQ(rep["queries"]["money"], 500);
    // Must stop here on a wrong size, since the lines below index both entries. The second
    // failure, from step 9, shows that a failed expectation does not end the run.
    ASSERT_EQ(rep["failures"].size(), 2u);
    EXPECT_EQ(rep["failures"][0]["step"], 5);
    EXPECT_EQ(rep["failures"][0]["label"], "moved");
    EXPECT_EQ(rep["failures"][0]["actual"], json({4, 5, 6}));
    EXPECT_EQ(rep["failures"][1]["label"], "level");
    EXPECT_GE(rep["time"].get<double>(), 1.0);
}

TEST(ScenarioRunner, BadScriptsExitTwoWithTheStepAndWhatIsWrong) {
    struct Case { const char* script; std::string message; };
    const Case cases[] = {
        {R"({"steps": [{"wait": {"frames": 1}}, {"jump": 3}]})", "step 2: unknown step"},
        {R"({"steps": [{"expect": {"globals": "money"}}]})", "step 1: expect needs a comparison"},
        {R"({"steps": [{"waitUntil": {"store": "x"}, "equals": 1}]})", "step 1: waitUntil needs a timeout"},
        {R"({"steps": [{"pointer": "tap", "x": 1, "y": 2}]})", "step 1: pointer must be down, move or up"},
        {R"({"frameTime": -1, "steps": []})", "frameTime must be"},
        {R"({"store": {"money": "lots"}, "steps": []})", "store value money"},
        // Whole numbers past 32 bits are refused, not wrapped round to -1 or -2^31
        {R"({"store": {"money": 18446744073709551615}, "steps": []})", "store value money must be a 32-bit whole number"},
        {R"({"store": {"money": 18446744071562067968}, "steps": []})", "store value money must be a 32-bit whole number"},
        {R"({"store": {"money": 2147483648}, "steps": []})", "store value money must be a 32-bit whole number"},
        {R"({"steps": [{"pointer": "down", "x": 1e39, "y": 2}]})", "step 1: pointer needs x and y"},
        {R"({"steps": [{"drag": {"from": [0, 0], "to": [1e300, 0], "seconds": 1}}]})", "step 1: drag needs"},
        {R"({"steps": [{"key": "W", "query": {"store": "money"}, "as": "m"}]})", "step 1: a step does one thing, found key and query"},
        {R"({"steps": [{"focus": "away"}]})", "step 1: focus must be true"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(checkScenario(json::parse(c.script), error)) << c.script;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
    ScenarioDir d;
    Ran r = runGame("--headless --data " + d.data() + " --script " + d.script("bad.json", json::parse(cases[0].script)));
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.out.empty());
    EXPECT_NE(r.err.find("step 2: unknown step"), std::string::npos) << r.err;
}

// A set step's value is checked against what it sets before it is taken: the failure names the step, and the
// game goes on with the old value.
TEST(ScenarioRunner, SetValuesOutsideTheirFieldAreRefusedWithTheStep) {
    ScenarioDir d;
    json script = json::parse(R"({"scene": "Tiny", "steps": [
        {"wait": {"frames": 1}},
        {"set": {"object": "/Box", "property": "@position"}, "value": [1e39, 0, 0]},
        {"set": {"object": "/Box", "property": "@localScale"}, "value": [1, 200000, 1]},
        {"set": {"store": "money"}, "value": 18446744073709551615},
        {"set": {"store": "money"}, "value": 2.5},
        {"expect": {"object": "/Box", "property": "@position"}, "equals": [1, 2, 3]},
        {"expect": {"store": "money"}, "equals": 0}]})");
    Ran r = runGame("--headless --data " + d.data() + " --script " + d.script("set.json", script));
    ASSERT_EQ(r.status, 1) << r.err;
    json rep = json::parse(r.out);
    std::vector<int> steps;
    for (const json& f : rep["failures"]) steps.push_back(f["step"].get<int>());
    EXPECT_EQ(steps, (std::vector<int>{2, 3, 4, 5})) << rep.dump();
}

// A script that sets a starting store is refused over a save that holds a game: the player's keys are kept.
TEST(ScenarioRunner, AStartingStoreIsNeverWrittenOverASavedGame) {
    ScenarioDir d;
    const fs::path save = d.root / "save";
    json keep = json::parse(R"({"scene": "Tiny", "steps": [{"set": {"store": "money"}, "value": 700}]})");
    ASSERT_EQ(runGame("--headless --data " + d.data() + " --save-dir " + save.string() + " --script " + d.script("k.json", keep)).status, 0);
    json over = json::parse(R"({"scene": "Tiny", "store": {"money": 5}, "steps": []})");
    Ran r = runGame("--headless --data " + d.data() + " --save-dir " + save.string() + " --script " + d.script("o.json", over));
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("holds a game"), std::string::npos) << r.err;
    json look = json::parse(R"({"scene": "Tiny", "steps": [{"expect": {"store": "money"}, "equals": 700}]})");
    EXPECT_EQ(runGame("--headless --data " + d.data() + " --save-dir " + save.string() + " --script " + d.script("l.json", look)).status, 0);
}

TEST(GameExecutable, RefusedDataExitsTwoBeforeAnythingRunsOrIsWritten) {
    ScenarioDir d;
    // Two faults on one object, in a scene that no argument names: both must be reported in the
    // same run.
    std::ofstream(d.root / "data/scenes/Broken.json") << R"({"objects": [{"name": "A", "components": [{"type": "Nope"}, {"type": "ObserverManager", "speed": 1}]}]})";
    fs::path save = d.root / "save";
    Ran r = runGame("--headless --frames 5 --data " + d.data() + " --save-dir " + save.string());
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("scenes/Broken.json: /A: Nope.type: unknown component type Nope"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("scenes/Broken.json: /A: ObserverManager.speed: unknown field"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(save));
}

// On a machine with no display the window cannot show: one line says so and how to play, before anything
// is read or written. A video driver chosen on purpose is taken at its word.
TEST(GameExecutable, NoDisplayIsOneLineAndExitOne) {
    ScenarioDir d;
    fs::path save = d.root / "save";
    // SDL_VIDEODRIVER is cleared as well, because a value inherited from the caller would count as
    // a chosen driver.
    Ran r = runGame("--frames 5 --save-dir " + save.string(), "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER");
    EXPECT_EQ(r.status, 1);
    // Compares the whole of stderr, so one extra line of output fails the test.
    EXPECT_EQ(r.err, "twofold: no display found (DISPLAY and WAYLAND_DISPLAY are not set): play from a desktop session, "
                     "or run --headless for tests and scripts\n");
    EXPECT_FALSE(fs::exists(save));
    // This one opens a window and GL: the driver leaks a little at exit, from code already unloaded by then,
    // so the leak check is off for it as for the render tests (see ./check).
    r = runGame("--frames 2 --save-dir " + save.string(),
                "env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=offscreen ASAN_OPTIONS=detect_leaks=0 XDG_DATA_HOME=" +
                    (d.root / "home").string());
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST(ScenarioRunner, ComparisonsFollowTheContract) {
    struct Case { const char* step; const char* actual; bool holds; };
    // Tolerance applies to each element: 1.05 and 2.95 are each 0.05 off, within 0.1. For
    // contains, text needs a substring, while a list needs one element with all the given fields:
    // extra fields such as time are ignored, but a matching kind with ms 35 instead of 70 is not
    // enough.
    const Case cases[] = {
        {R"({"equals": 3})", "3", true},
        {R"({"equals": 3})", "4", false},
        {R"({"equals": 1})", "1.0", true},       // a float field that holds a whole number
        {R"({"equals": 0.5})", "0.50005", true}, // fractions within 1e-4
        {R"({"near": [1, 2, 3], "tol": 0.1})", "[1.05, 2, 2.95]", true},
        {R"({"near": 1.0, "tol": 0.01})", "1.2", false},
        {R"({"atLeast": 2})", "2", true},
        {R"({"atMost": 2})", "2.5", false},
        {R"({"contains": "00:1"})", R"("00:15")", true},
        {R"({"contains": {"id": "Level 1 New Build 1"}})", R"([{"kind": "design", "id": "Level 1 New Build 1", "time": 3.0}])", true},
        {R"({"contains": {"kind": "vibrate", "ms": 70}})", R"([{"kind": "vibrate", "ms": 35}])", false},
        {R"({"count": 2})", "[1, 2]", true},
        {R"({"equals": "x"})", R"("y")", false},
    };
    for (const Case& c : cases) {
        std::string why;
        // No case here uses sameAs, so there is no second value to pass.
        EXPECT_EQ(compareValues(json::parse(c.step), json::parse(c.actual), nullptr, why), c.holds) << c.step << " vs " << c.actual;
    }
    std::string why;
    // sameAs compares against a value handed in by pointer: 1.005 and 1.0 differ by 0.005, within
    // the 0.01 allowed.
    json other = 1.0;
    EXPECT_TRUE(compareValues(json::parse(R"({"sameAs": {}, "tol": 0.01})"), 1.005, &other, why));
}

}  // namespace
