// The designer's walk through the level editor, scripted (tests/walks/designer_walk.json, the scripted twin of
// the walk tried in the window): a copy of level 1 made by "New level from this one", then five props moved,
// three placed from the palette, two deleted and the first site's building changed to the toy shop, saved into
// the --data folder. Only the new level's own files change; the game's own check and the JSON Schemas take
// the result; and a new start plays the new town as saved, to a win.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/Session.h"
#include "app/inspector/NewLevel.h"
#include "platform/Data.h"
#include "platform/Engine.h"
#include "test_support.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {
std::map<std::string, std::string> filesUnder(const fs::path& root) {
    std::map<std::string, std::string> out;
    for (auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) out[e.path().lexically_relative(root).generic_string()] = readText(e.path());
    return out;
}
}  // namespace

TEST(EditorWalk, TheScriptedWalkSavesANewLevelTheGameAndTheSchemasTakeAndPlaysItToAWin) {
    ShippedDataCopy dir{"twofold-walk"};
    {
        GameSession session{dir.str()};
        DataReport report;
        ASSERT_TRUE(session.validateData(report, "MainScene")) << report.text();
        ASSERT_TRUE(session.openSave(""));
        ASSERT_TRUE(session.engine.loadSceneNow("MainScene"));
        for (int i = 0; i < 5; ++i) session.frame();
        std::vector<std::string> errors;
        ASSERT_TRUE(newLevelFromCurrent(session, "walk", errors)) << (errors.empty() ? "" : errors.front());
    }
    const auto copied = filesUnder(dir.path);
    const std::string walk = std::string(TWOFOLD_SOURCE_DIR) + "/tests/walks/designer_walk.json";
    Ran r = runCommand(quoted(TWOFOLD_BINARY) + " --headless --script " + quoted(walk) + " --data " + quoted(dir.str()));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(json::parse(r.out)["ok"].get<bool>()) << r.out;

    // Only the new level's town and first area were written; level 1 is as it shipped.
    const auto saved = filesUnder(dir.path);
    std::vector<std::string> changed;
    for (const auto& [file, text] : saved)
        if (!copied.count(file) || copied.at(file) != text) changed.push_back(file);
    EXPECT_EQ(changed, (std::vector<std::string>{"templates/levels/walk.json", "templates/levels/walk_area0.json"}));
    const std::string town = saved.at("templates/levels/walk.json"), area = saved.at("templates/levels/walk_area0.json");
    for (const char* line : {"\"name\": \"House01\",\n          \"position\": [-14, 0, 3.5]",
                             "{\"template\": \"templates/town/cone_orange.json\", \"name\": \"Cone06\", \"position\": [5, 0, -2]}"})
        EXPECT_NE(town.find(line), std::string::npos) << line;
    EXPECT_EQ(town.find("\"Parasol01\""), std::string::npos) << "deleted, and off its tier list";
    EXPECT_NE(area.find("\"buildPrefab\": {\"template\": \"templates/buildings/level1/toys.json\"}"), std::string::npos);

    // The game's own check of the whole folder, and the JSON Schemas.
    {
        GameSession fresh{dir.str()};
        DataReport report;
        EXPECT_TRUE(fresh.validateData(report, "MainScene")) << report.text();
    }
    Ran schema = runCommand("python3 " + quoted(std::string(TWOFOLD_SOURCE_DIR) + "/tests/check_schema.py") + " " +
                            quoted(TWOFOLD_BINARY) + " " + quoted(dir.str()));
    EXPECT_EQ(schema.status, 0) << schema.out << schema.err;

    // Played from a new start: the town as saved, and the automatic player wins it.
    const json play = {{"scene", "MainScene"}, {"store", {{"level", 10}, {"gameopened", 1}}}, {"steps", {
        {{"wait", {{"frames", 5}}}},
        {{"expect", {{"object", "/Level/Town/House01"}, {"property", "position"}}}, {"near", {-14, 0, 3.5}}, {"label", "moved"}},
        {{"expect", {{"object", "/Level/Town/Parasol01"}, {"property", "exists"}}}, {"equals", false}, {"label", "deleted"}},
        {{"expect", {{"object", "/Level/Town/Cone06"}, {"property", "active"}}}, {"equals", true}, {"label", "placed, shown"}},
        {{"autoplay", {{"until", {{"store", "levelIndex"}}}, {"equals", 2}, {"timeout", 900}}}, {"label", "the new level won"}}}}};
    std::ofstream(dir.path / "play.json") << play.dump();
    Ran played = runCommand(quoted(TWOFOLD_BINARY) + " --headless --script " + quoted((dir.path / "play.json").string()) +
                            " --data " + quoted(dir.str()));
    EXPECT_EQ(played.status, 0) << played.out << played.err;
}
