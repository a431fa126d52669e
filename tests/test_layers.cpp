// The layers hold: platform/ knows no game code, core/ knows only the engine, a gameplay folder's headers
// name no other gameplay folder (its sources may, as the components' relations need), and nothing below
// app/ includes app/.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Serves twice: these folders are scanned next to platform and core, and crossing() treats them as
// peers of each other. A gameplay folder left out of the set is neither scanned nor kept out of
// the others' headers.
const std::set<std::string> kGameplay = {"flow", "character", "carry", "hole", "economy", "upgrades"};

// The folder an include names, or the including file's own folder for a bare file name.
std::string folderOf(const std::string& include, const std::string& own) {
    size_t slash = include.find('/');
    return slash == std::string::npos ? own : include.substr(0, slash);
}

// What a line's #include "..." names, or "" for any other line.
std::string includedBy(const std::string& line) {
    size_t at = line.find_first_not_of(" \t");
    // The first mark on the line must be '#', so an include behind // does not count. A blank line
    // stops at the npos test, before line[at] is read.
    if (at == std::string::npos || line[at] != '#') return "";
    // Blanks between '#' and the word are legal to the preprocessor, so they are skipped here too.
    at = line.find_first_not_of(" \t", at + 1);
    if (at == std::string::npos || line.compare(at, 7, "include") != 0) return "";
    size_t open = line.find_first_not_of(" \t", at + 7);
    if (open == std::string::npos || line[open] != '"') return "";
    size_t close = line.find('"', open + 1);
    // For #include "hole/Hole.h" the quotes are at 9 and 21, so 21 - 9 - 1 = 11 characters are
    // taken from 10 on: hole/Hole.h.
    return close == std::string::npos ? "" : line.substr(open + 1, close - open - 1);
}

// Why `folder`'s file `file` may not include something from `to`, or "" when it may.
std::string crossing(const std::string& folder, const fs::path& file, const std::string& to) {
    bool header = file.extension() == ".h";
    if (folder == "platform" && to != "platform") return "platform/ includes only platform/";
    if (folder == "core" && to != "core" && to != "platform") return "core/ includes only core/ and platform/";
    // platform and core are held to a list of what they may include, these folders to what they
    // may not. The app rule binds sources as well as headers, the second one headers alone:
    // HoleManager.h may not name economy, HoleManager.cpp may.
    if (kGameplay.count(folder)) {
        if (to == "app") return "the game's folders never include app/";
        if (header && kGameplay.count(to) && to != folder) return "a gameplay header includes no other gameplay folder's header";
    }
    return "";
}

TEST(Layers, NoIncludeCrossesTheLayers) {
    const fs::path root = TWOFOLD_SOURCE_DIR;
    std::vector<std::string> folders = {"platform", "core"};
    folders.insert(folders.end(), kGameplay.begin(), kGameplay.end());
    int files = 0;
    std::vector<std::string> faults;
    for (const std::string& folder : folders) {
        // A missing folder ends the test here with its name; the directory iterator would throw on
        // it.
        ASSERT_TRUE(fs::is_directory(root / folder)) << folder;
        for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
            const fs::path& p = entry.path();
            if (p.extension() != ".h" && p.extension() != ".cpp") continue;
            ++files;
            std::ifstream in(p);
            std::string line;
            for (int n = 1; std::getline(in, line); ++n) {
                const std::string included = includedBy(line);
                if (included.empty()) continue;
                std::string why = crossing(folder, p, folderOf(included, folder));
                if (!why.empty())
                    faults.push_back(fs::relative(p, root).string() + ":" + std::to_string(n) + ": " + included + " (" + why + ")");
            }
        }
    }
    // Without a floor on the count, a scan that found next to nothing would pass for want of
    // faults.
    EXPECT_GT(files, 100);
    for (const std::string& f : faults) ADD_FAILURE() << f;
}

// Feeds the rules fixed cases, so a rule that stopped refusing anything shows even while the tree
// has no fault. The files named are not opened: crossing() reads only the extension.
TEST(Layers, TheRulesCatchEachKindOfCrossing) {
    struct Case { const char* folder; const char* file; const char* to; bool allowed; };
    const Case cases[] = {
        {"platform", "Scene.h", "platform", true},
        {"platform", "Scene.cpp", "core", false},
        {"platform", "Engine.cpp", "hole", false},
        {"core", "Globals.cpp", "platform", true},
        {"core", "Globals.h", "flow", false},
        {"core", "Globals.cpp", "app", false},
        {"hole", "HoleManager.h", "core", true},
        {"hole", "HoleManager.h", "hole", true},
        {"hole", "HoleManager.h", "economy", false},
        {"hole", "HoleManager.cpp", "economy", true},
        {"flow", "GameManager.cpp", "app", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(crossing(c.folder, c.file, c.to).empty(), c.allowed) << c.folder << "/" << c.file << " -> " << c.to;
    EXPECT_EQ(folderOf("Stack.h", "carry"), "carry");
    EXPECT_EQ(includedBy("#include \"hole/Hole.h\""), "hole/Hole.h");
    EXPECT_EQ(includedBy("  #  include \"Stack.h\"  // the stack"), "Stack.h");
    EXPECT_EQ(includedBy("#include <vector>"), "");
    EXPECT_EQ(includedBy("// #include \"app/App.h\""), "");
    EXPECT_EQ(folderOf("platform/render/Camera.h", "carry"), "platform");
}

}  // namespace
