// Runs of the game in a hostile world: pictures written where they cannot be, a file-size limit, too little
// memory. Each failure is said in a line and ends the run with status 1; nothing half-written is left.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "test_support.h"

namespace fs = std::filesystem;

namespace {

std::string game() { return quoted(TWOFOLD_BINARY) + " --data " + quoted(std::string(TWOFOLD_SOURCE_DIR) + "/data"); }

bool isPng(const fs::path& p) { return readText(p).rfind("\x89PNG", 0) == 0; }

// Nothing but `keep` in the folder: no temporary or partial file stayed behind.
std::vector<std::string> leftIn(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    return names;
}

}  // namespace

// A picture that cannot be written is a failed run or step, with the reason; one that can is a whole PNG.
TEST(HostileRuns, PicturesThatCannotBeWrittenFailWithTheReason) {
    TempDir dir;
    const std::string shot = (dir.path / "end.png").string();
    Ran ok = runCommand(game() + " --headless --frames 10 --save-dir " + quoted((dir.path / "s").string()) +
                        " --screenshot " + quoted(shot));
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_TRUE(isPng(shot));

    struct Case {
        const char* name;
        std::string command;
        const char* said;  // in stderr or the report
    } cases[] = {
        {"headless_to_a_full_device", game() + " --headless --frames 5 --screenshot /dev/full", "No space left on device"},
        {"headless_into_a_missing_folder", game() + " --headless --frames 5 --screenshot " + quoted((dir.path / "none/x.png").string()),
         "cannot write"},
        {"script_to_a_full_device", "cd " + quoted(dir.str()) + " && printf '%s' '{\"steps\": [{\"wait\": {\"frames\": 2}}, "
                                    "{\"screenshot\": {\"file\": \"/dev/full\"}}]}' > s.json && " + game() + " --script s.json",
         "No space left on device"},
        {"window_to_a_full_device",
         "command -v xvfb-run >/dev/null || exit 1; " + underXvfb() + game() + " --frames 5 --no-watch --save-dir " +
             quoted((dir.path / "w").string()) + " --screenshot /dev/full", "No space left on device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ran r = runCommand(c.command);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE((r.err + r.out).find(c.said), std::string::npos) << r.err << r.out;
        if (std::string(c.name).starts_with("script")) {
            EXPECT_NE(r.out.find("\"ok\":false"), std::string::npos) << r.out;
        }
    }
}

// A real full disk (a small tmpfs: root only, as in CI): the picture fails and no part of it is left there.
TEST(HostileRuns, APictureOnAFullDiskLeavesNothingBehind) {
    SmallDisk mountPoint("64k");
    if (!mountPoint.mounted) GTEST_SKIP() << "cannot mount a small disk here (needs root)";
    Ran r = runCommand(game() + " --headless --frames 5 --screenshot " + quoted((mountPoint.path / "end.png").string()));
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
    EXPECT_TRUE(leftIn(mountPoint.path).empty());
}

// A file-size limit (ulimit -f) is a failing write, not a silent end by SIGXFSZ: the recording says so and
// leaves no part of itself, the save says it could not keep up.
TEST(HostileRuns, AFileSizeLimitIsAFailedWriteWithAMessage) {
    TempDir dir;
    Ran r = runCommand("ulimit -f 4; " + game() + " --headless --autoplay --frames 1500 --record " +
                       quoted((dir.path / "rec.json").string()) + " --save-dir " + quoted((dir.path / "save").string()));
    EXPECT_EQ(r.status, 1) << r.err;  // -1 would be a signal
    EXPECT_NE(r.err.find("could not write the recording"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("File too large"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir.path / "rec.json"));
}

// Too little memory for a headless run, wherever the limit falls (while the data is read and checked, a
// scene is built, Bullet's world is made, the automatic player plays): the one line and status 1, never an
// abort or a crash; and the save it leaves opens as it was, undamaged. Each limit here once ended in an
// abort (std::bad_alloc where nothing may throw) or a crash (a library writing through a null from malloc).
TEST(HostileRuns, OutOfMemoryIsOneLineAndStatusOne) {
#if defined(TWOFOLD_SANITIZED)
    GTEST_SKIP() << "the sanitizers reserve more address space than the limit";
#endif
    TempDir dir;
    int ranOut = 0;
    for (int kb : {42500, 45500, 46000, 47500, 49000, 50000, 53000, 55000, 57000, 59000}) {
        SCOPED_TRACE("ulimit -v " + std::to_string(kb));
        const std::string save = quoted((dir.path / ("save" + std::to_string(kb))).string());
        Ran r = runCommand("ulimit -v " + std::to_string(kb) + "; " + game() + " --headless --autoplay --frames 3000 --save-dir " + save);
        if (r.status == 0) {  // a machine whose libraries need less: the run played through
            EXPECT_EQ(r.err, "");
            continue;
        }
        ++ranOut;
        EXPECT_EQ(r.status, 1) << r.err;  // -1 would be a signal
        EXPECT_EQ(r.err, "twofold: out of memory\n");
        Ran again = runCommand(game() + " --headless --frames 10 --save-dir " + save);
        EXPECT_EQ(again.status, 0) << again.err;
        EXPECT_EQ(again.err.find("damaged"), std::string::npos) << again.err;
    }
    EXPECT_GT(ranOut, 0) << "no limit was low enough to run out";
}

// SIGTERM ends the window's game at its next frame, with status 0 and the save closed cleanly. (A frame that
// never comes, a GL driver hung in a swap, is ended by the handler's alarm a few seconds later.)
TEST(HostileRuns, SigtermEndsAWindowedGame) {
    if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
    TempDir dir;
    const fs::path script = dir.path / "run.sh";
    std::ofstream(script) << game() << " --no-watch --save-dir " << quoted((dir.path / "save").string())
                          << " 2>/dev/null &\necho $! > " << quoted((dir.path / "pid").string()) << "\nwait $!\necho $? > "
                          << quoted((dir.path / "status").string()) << "\n";
    Ran r = runCommand(underXvfb() + "sh " + quoted(script.string()) + " & "
                       "for i in $(seq 100); do [ -s " + quoted((dir.path / "pid").string()) + " ] && break; sleep 0.05; done; "
                       "sleep 2; kill -TERM $(cat " + quoted((dir.path / "pid").string()) + "); wait");
    EXPECT_EQ(readText(dir.path / "status"), "0\n") << r.err;
    EXPECT_FALSE(fs::exists(dir.path / "save" / "save.db-wal") && fs::file_size(dir.path / "save" / "save.db-wal") > 0);
}
