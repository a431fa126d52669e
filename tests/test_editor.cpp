// The level editor's commands (app/inspector/EditCommands.h) on the shipped game: each command done and
// undone leaves the town and its files as they were, byte for byte; a long undo and redo; a save after place,
// move and delete writes exactly the expected lines, and the game and the JSON Schemas accept the result; a
// save the data check refuses names the file and field and writes nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/Session.h"
#include "app/inspector/EditCommands.h"
#include "platform/Data.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "test_editing.h"
#include "test_support.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {
const char* kLevel = "templates/levels/level1.json";
const char* kArea = "templates/levels/level1_area0.json";

struct Editing : EditingLevel1 {
    Editing() : EditingLevel1("twofold-editor") {}
    // What the editor may change in the town and on the sites: every object's path, local transform and
    // activity, and the fields of the sites' and the level's lists.
    std::string snapshot(bool lists = true) {
        std::string out;
        std::function<void(GameObject*)> walk = [&](GameObject* o) {
            if (o->name == "(deleted)") return;
            const glm::vec3 p = o->transform.localPosition(), r = o->transform.localEulerAngles(), s = o->transform.localScale();
            char line[256];
            std::snprintf(line, sizeof line, " %.4f %.4f %.4f  %.3f %.3f %.3f  %.3f %.3f %.3f %d\n", p.x, p.y, p.z, r.x, r.y, r.z,
                          s.x, s.y, s.z, int(o->activeSelf()));
            out += o->path() + line;
            // By name: an object put back by an undo goes last among its siblings.
            std::vector<GameObject*> kids;
            for (size_t i = 0; i < o->transform.childCount(); ++i) kids.push_back(o->transform.child(i)->gameObject());
            std::stable_sort(kids.begin(), kids.end(), [](GameObject* a, GameObject* b) { return a->name < b->name; });
            for (GameObject* k : kids) walk(k);
        };
        for (const char* root : {"/Level/Town", "/Area0/Site0"}) walk(find(root));
        json v;
        std::string why;
        for (const char* f : {"L1environments", "L2environments"}) {
            if (!lists) break;
            session.query.get({{"component", "EnvironmentList"}, {"field", f}}, v, why);
            out += v.dump() + "\n";
        }
        for (const char* f : {"buildPosTR", "woodCountTotal"}) {
            session.query.get({{"object", "/Area0/Site0"}, {"component", "BuyBuild"}, {"field", f}}, v, why);
            out += v.dump() + "\n";
        }
        std::vector<std::string> names;
        for (size_t i = 0; i < find("/Level/Town")->transform.childCount(); ++i)
            names.push_back(find("/Level/Town")->transform.child(i)->gameObject()->name);
        std::sort(names.begin(), names.end());  // an object put back goes last among its siblings
        for (auto& n : names) out += n + ",";
        return out;
    }
    void run(const json& edit) {
        std::string error;
        ASSERT_TRUE(edits->run(edit, error)) << edit.dump() << ": " << error;
    }
};
}  // namespace

TEST(Editor, EachCommandUndoesToTheByteAndRedoesTheSame) {
    Editing e;
    const std::string level = readText(e.dir.path / kLevel), area = readText(e.dir.path / kArea);
    const json cases[] = {
        {{"op", "move"}, {"object", "/Level/Town/House01"}, {"to", {-14, 0, 2}}},
        {{"op", "rotate"}, {"object", "/Level/Town/Bench01"}, {"to", {0, 45, 0}}},
        {{"op", "scale"}, {"object", "/Level/Town/Lamp01"}, {"to", {1.5, 2, 1.5}}},
        {{"op", "place"}, {"template", "templates/town/bench_mint.json"}, {"at", {3, 0, -2}}},
        {{"op", "place"}, {"template", "templates/town/car_pink.json"}, {"at", {1, 0, 1}}, {"name", "MyCar"}},
        {{"op", "duplicate"}, {"object", "/Level/Town/Bench02"}},
        {{"op", "delete"}, {"object", "/Level/Town/Bench03"}},
        {{"op", "delete"}, {"object", "/Level/Town/House01"}},
        {{"op", "reparent"}, {"object", "/Level/Town/House02"}, {"parent", "/Level/Streets"}},
        {{"op", "repoint"}, {"object", "/Area0/Site0"}, {"component", "BuyBuild"}, {"field", "buildPosTR"}, {"to", "/Area0/Site0/Floor"}},
        {{"op", "set"}, {"object", "/Area0/Site0"}, {"component", "BuyBuild"}, {"field", "woodCountTotal"}, {"value", 8}},
        {{"op", "select"}, {"objects", {"/Level/Town/House01", "/Level/Town/Bench01"}}},
    };
    for (const json& c : cases) {
        SCOPED_TRACE(c.dump());
        // An object put back by undoing a delete is built anew: what pointed at it live (the level's tier
        // lists) points at it again after a save, not before; its file is put back byte for byte.
        const bool lists = c["op"] != "delete";
        const std::string before = e.snapshot(lists);
        e.run(c);
        e.session.frame();  // what a delete took out is gone, what a place built has had its first frame
        const std::string done = e.snapshot(lists);
        const std::string doneLevel = e.edits->textOf(kLevel), doneArea = e.edits->textOf(kArea);
        if (c["op"] != "select") { EXPECT_NE(done + doneLevel + doneArea, before + level + area) << "the command changed something"; }
        e.run({{"op", "undo"}});
        e.session.frame();
        EXPECT_EQ(e.snapshot(lists), before);
        EXPECT_TRUE(e.edits->textOf(kLevel) == level) << "the level's file is as it was";
        EXPECT_TRUE(e.edits->textOf(kArea) == area) << "the area's file is as it was";
        EXPECT_TRUE(e.edits->changedFiles().empty());
        e.run({{"op", "redo"}});
        e.session.frame();
        EXPECT_EQ(e.snapshot(lists), done);
        EXPECT_TRUE(e.edits->textOf(kLevel) == doneLevel);
        e.run({{"op", "undo"}});
        e.session.frame();
    }
    std::vector<std::string> errors;
    EXPECT_TRUE(e.edits->save(errors));
    EXPECT_EQ(readText(e.dir.path / kLevel), level) << "nothing left to save";
}

TEST(Editor, AHundredAndTwentyStepsUndoAndRedo) {
    Editing e;
    const std::string level = readText(e.dir.path / kLevel);
    for (int i = 0; i < 120; ++i) e.run({{"op", "move"}, {"object", "/Level/Town/House01"}, {"to", {-15 + 0.1 * i, 0, 3}}});
    const std::string last = e.edits->textOf(kLevel);
    EXPECT_EQ(e.edits->undoCount(), 120u);
    for (int i = 0; i < 120; ++i) e.run({{"op", "undo"}});
    EXPECT_EQ(e.edits->textOf(kLevel), level);
    EXPECT_NEAR(e.find("/Level/Town/House01")->transform.localPosition().x, -15.45f, 1e-4);
    std::string error;
    EXPECT_FALSE(e.edits->undo(error));
    EXPECT_EQ(error, "nothing to undo");
    for (int i = 0; i < 120; ++i) e.run({{"op", "redo"}});
    EXPECT_EQ(e.edits->textOf(kLevel), last);
    EXPECT_NEAR(e.find("/Level/Town/House01")->transform.localPosition().x, -15 + 11.9f, 1e-4);
    // A new command after undoing drops what could have been redone.
    e.run({{"op", "undo"}});
    e.run({{"op", "scale"}, {"object", "/Level/Town/House01"}, {"to", {2, 2, 2}}});
    EXPECT_EQ(e.edits->redoCount(), 0u);
}

TEST(Editor, SaveWritesExactlyThePlacedMovedAndDeletedLinesAndTheGameTakesThem) {
    Editing e;
    const std::string level = readText(e.dir.path / kLevel);
    e.run({{"op", "place"}, {"template", "templates/town/bench_mint.json"}, {"at", {3, 0, -2}}});
    e.run({{"op", "move"}, {"object", "/Level/Town/House01"}, {"to", {-14, 0, 3.55}}});
    e.run({{"op", "delete"}, {"object", "/Level/Town/Bench03"}});
    e.run({{"op", "save"}});
    std::string expected = level;
    auto replace = [&](const std::string& from, const std::string& to) {
        size_t at = expected.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        expected.replace(at, from.size(), to);
    };
    replace("          \"position\": [-15.45, 0, 3.55],", "          \"position\": [-14, 0, 3.55],");
    replace("        {\"ref\": \"Town/Bench03\"},\n", "");
    replace("        {\"ref\": \"Town/Flowerpot12\"}\n", "        {\"ref\": \"Town/Flowerpot12\"},\n        {\"ref\": \"Town/Bench08\"}\n");
    const size_t bench = expected.find("\"name\": \"Bench03\"");
    ASSERT_NE(bench, std::string::npos);
    const size_t start = expected.rfind("\n        {\n", bench), end = expected.find("\n        },", bench);
    expected.erase(start, end + 11 - start);
    const std::string saved = readText(e.dir.path / kLevel);
    // The new bench is the town's last child.
    const std::string placed = "{\"template\": \"templates/town/bench_mint.json\", \"name\": \"Bench08\", \"position\": [3, 0, -2]}";
    ASSERT_NE(saved.find(placed), std::string::npos) << saved.substr(0, 400);
    std::string withoutPlaced = saved;
    const size_t p = withoutPlaced.find(",\n        " + placed);
    ASSERT_NE(p, std::string::npos);
    withoutPlaced.erase(p, placed.size() + 10);
    EXPECT_TRUE(withoutPlaced == expected);
    // Only that file was written.
    ShippedDataCopy fresh;
    for (const auto& entry : fs::recursive_directory_iterator(fresh.path))
        if (entry.is_regular_file() && entry.path() != fresh.path / kLevel) {
            const fs::path rel = fs::relative(entry.path(), fresh.path);
            ASSERT_EQ(readText(e.dir.path / rel), readText(entry.path())) << rel;
        }
    // The game's own check and the JSON Schemas take the saved data (the one file that differs from the
    // shipped data, which DataSchema checks whole); a new start plays the new town.
    Ran schema = runCommand("python3 " + quoted(std::string(TWOFOLD_SOURCE_DIR) + "/tests/check_schema.py") + " " +
                            quoted(TWOFOLD_BINARY) + " " + quoted(e.dir.str()) + " files " + kLevel);
    EXPECT_EQ(schema.status, 0) << schema.out << schema.err;
    const json script = {{"scene", "MainScene"}, {"steps", {
        {{"wait", {{"frames", 5}}}},
        {{"expect", {{"object", "/Level/Town/Bench08"}, {"property", "position"}}}, {"near", {3, 0, -2}}},
        {{"expect", {{"object", "/Level/Town/Bench03"}, {"property", "exists"}}}, {"equals", false}},
        {{"expect", {{"object", "/Level/Town/House01"}, {"property", "position"}}}, {"near", {-14, 0, 3.55}}}}}};
    std::ofstream(e.dir.path / "check.json") << script.dump();
    Ran played = runCommand(quoted(TWOFOLD_BINARY) + " --headless --script " + quoted((e.dir.path / "check.json").string()) +
                            " --data " + quoted(e.dir.str()));
    EXPECT_EQ(played.status, 0) << played.out << played.err;
}

TEST(Editor, ARefusedSaveNamesTheFileAndFieldAndWritesNothing) {
    Editing e;
    const std::string level = readText(e.dir.path / kLevel), area = readText(e.dir.path / kArea);
    e.run({{"op", "move"}, {"object", "/Level/Town/House01"}, {"to", {-14, 0, 3.55}}});
    e.run({{"op", "delete"}, {"object", "/Area0/Site0/Floor"}});  // the site's buyArea names it
    std::vector<std::string> errors;
    EXPECT_FALSE(e.edits->save(errors));
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors.front().find(std::string(kArea) + ": /Area0/Site0: BuyBuild.buyArea"), std::string::npos) << errors.front();
    EXPECT_EQ(readText(e.dir.path / kLevel), level);
    EXPECT_EQ(readText(e.dir.path / kArea), area);
    // Values no field takes never get as far as a save.
    std::string error;
    for (const json& v : {json(1e39), json(99999999999LL), json("many"), json(-1)}) {
        EXPECT_FALSE(e.edits->set({{"object", "/Area0/Site0"}, {"component", "BuyBuild"}, {"field", "woodCountTotal"}}, v, error)) << v;
    }
    // A file changed outside the game since the editor read it is not overwritten.
    e.run({{"op", "undo"}});
    std::ofstream(e.dir.path / kLevel, std::ios::app) << "\n";
    errors.clear();
    EXPECT_FALSE(e.edits->save(errors));
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors.front().find("changed outside the game"), std::string::npos) << errors.front();
    EXPECT_EQ(readText(e.dir.path / kLevel), level + "\n");
}

// A script's save writes into the folder --data names, never into the game's own data when none is named.
TEST(Editor, AScriptSavesOnlyIntoTheDataFolderItNames) {
    TempDir dir("twofold-editor-script");
    const json script = {{"scene", "MainScene"}, {"steps", {
        {{"wait", {{"frames", 5}}}},
        {{"edit", {{"op", "move"}, {"object", "/Level/Town/House01"}, {"to", {-14, 0, 3.55}}}}},
        {{"edit", {{"op", "save"}}}}}}};
    std::ofstream(dir.path / "s.json") << script.dump();
    const std::string before = readText(std::string(TWOFOLD_SOURCE_DIR) + "/data/" + kLevel);
    Ran r = runCommand(quoted(TWOFOLD_BINARY) + " --headless --script " + quoted((dir.path / "s.json").string()));
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("save writes to the --data folder, and none was given"), std::string::npos) << r.out;
    EXPECT_TRUE(readText(std::string(TWOFOLD_SOURCE_DIR) + "/data/" + kLevel) == before);
    // Malformed edit steps are refused before anything runs.
    for (const json& bad : {json{{"op", "fly"}}, json{{"op", "move"}, {"object", "/Level"}, {"to", {1e39, 0, 0}}},
                            json{{"op", "place"}, {"template", 3}, {"at", {0, 0, 0}}}}) {
        std::ofstream(dir.path / "bad.json") << json{{"steps", {{{"edit", bad}}}}}.dump();
        Ran refused = runCommand(quoted(TWOFOLD_BINARY) + " --headless --script " + quoted((dir.path / "bad.json").string()));
        EXPECT_EQ(refused.status, 2) << bad.dump() << refused.err;
        EXPECT_NE(refused.err.find("step 1: edit"), std::string::npos) << refused.err;
    }
}
