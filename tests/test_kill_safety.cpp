// Kill safety and the long soak: the win reset killed at each of its writes, the save checker the kill harness
// relies on, and the two harnesses themselves (tools/killtest.py, tools/soak.py) in their short CI form.
// TWOFOLD_LONG=1 runs the full forms instead: 200 kills and two hours of game time.
#include <gtest/gtest.h>

#include "test_support.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sys/wait.h>
#include <unistd.h>

#include "app/Harness.h"
#include "app/SaveCheck.h"
#include "core/SaveKeys.h"
#include "flow/GameManager.h"
#include "platform/Store.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

std::string tool(const char* name) { return "python3 " + quoted(std::string(TWOFOLD_SOURCE_DIR) + "/tools/" + name); }

// The last line of the output as JSON (the harnesses print their summary last).
json lastJson(const std::string& out) {
    size_t end = out.find_last_not_of("\n");
    if (end == std::string::npos) return nullptr;
    size_t start = out.rfind('\n', end);
    return json::parse(out.substr(start == std::string::npos ? 0 : start + 1, end + 1), nullptr, false);
}

using Keys = std::vector<std::pair<std::string, int>>;

}  // namespace

// A level ready to be won, killed right after each write of the win reset (and right after its commit): the
// save holds the whole finished level or the clean start of the next one, never a mix.
TEST(KillSafety, TheWinResetKilledAtAnyWriteLeavesTheLevelBeforeOrTheNextOne) {
    const Keys before = {{"NextLevelActive", 1}, {"buildcount", 3}, {"gameopened", 1}, {"holeLevel", 1},
                         {"level", 0}, {"levelIndex", 3}, {"money", 950}, {"saleLevel", 1}};
    int endedBefore = 0, endedAfter = 0;
    for (long n = 1; n <= 8; ++n) {
        SCOPED_TRACE("killed at write " + std::to_string(n));
        TempDir dir;
        {
            std::unique_ptr<Store> store = openStore(dir.str());
            for (const auto& [k, v] : before) store->set(k, v);
        }
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            std::unique_ptr<Store> store = openStore(dir.str());
            Harness h;
            h.engine.store = store.get();
            if (!h.loadScene("MainScene")) _exit(3);
            h.step(3);
            if (!GameManager::Instance()) _exit(4);
            armCrashInSaveStep(*store, n);
            GameManager::Instance()->WinState();
            _exit(5);  // the step wrote nothing inside a transaction
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 5) << "the win reset is not one transaction";
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "child " << (WIFEXITED(status) ? "exited with " + std::to_string(WEXITSTATUS(status)) : "died otherwise");

        std::string warning;
        std::unique_ptr<Store> store = openStore(dir.str(), &warning);
        EXPECT_EQ(warning, "");
        Keys after = store->all();
        if (after == before) {
            ++endedBefore;
        } else {
            ++endedAfter;
            ASSERT_EQ(after.size(), 3u) << "a half-cleared save";
            EXPECT_EQ(store->get(SaveKeys::levelIndex), 4);
            EXPECT_EQ(store->get(SaveKeys::money), 950);
            EXPECT_TRUE(store->has(SaveKeys::level));
        }
    }
    // The step has several writes, and the last kill comes after its commit.
    EXPECT_GE(endedBefore, 3);
    EXPECT_GE(endedAfter, 1);
}

// The checker looks before it opens: a damaged file is reported and left where and as it was, so the harness
// sees what the kill did; a sound one is opened the game's way and its keys are printed.
TEST(KillSafety, SaveCheckReportsADamagedFileUntouchedAndPrintsASoundOne) {
    TempDir damaged;
    const std::string junk(8192, 'x');
    std::ofstream(damaged.path / "save.db", std::ios::binary) << junk;
    Ran bad = runCommand(quoted(TWOFOLD_BINARY) + " --check-save " + quoted(damaged.str()) + " 2>/dev/null");
    EXPECT_EQ(bad.status, 1);
    json badReport = json::parse(bad.out, nullptr, false);
    EXPECT_EQ(badReport.value("ok", true), false) << bad.out;
    std::ifstream in(damaged.path / "save.db", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), junk);
    EXPECT_EQ(std::distance(fs::directory_iterator(damaged.path), {}), 1);

    TempDir sound;
    openStore(sound.str())->set(SaveKeys::money, 77);
    Ran good = runCommand(quoted(TWOFOLD_BINARY) + " --check-save " + quoted(sound.str()));
    EXPECT_EQ(good.status, 0);
    json goodReport = json::parse(good.out, nullptr, false);
    EXPECT_EQ(goodReport.value("integrity", ""), "ok") << good.out;
    EXPECT_EQ(goodReport["keys"], json({{"money", 77}}));
}

// Random kills while the automatic player plays, each checked by a separate process (see tools/killtest.py).
// Ten chains of kills on saves of their own, so ctest runs them side by side: each chain kills the game twice
// on one save, the second run resuming what the first one left (200 kills in all with TWOFOLD_LONG=1); in the
// last chain every second run is killed inside the win reset.
class RandomKills : public ::testing::TestWithParam<int> {};

TEST_P(RandomKills, NeverDamageOrRollBackTheSave) {
    const int chain = GetParam();
    const int runs = longRun() ? 20 : 2;
    const std::string stepEvery = chain == 9 ? " --step-every 2" : "";
    // Each short chain's kills come a second or more into a run, so that even a loaded machine (or the
    // sanitizers' build) has started the game and committed something by then: a chain whose two kills both
    // came before the first commit would test nothing. The long form keeps kills from the very start.
    const std::string minDelay = longRun() ? "" : " --min-delay 1.0";
    Ran r = runCommand(tool("killtest.py") + " --json --runs " + std::to_string(runs) + " --seed " +
                       std::to_string(chain + 1) + stepEvery + minDelay + " --game " + quoted(TWOFOLD_BINARY));
    json summary = lastJson(r.out);
    ASSERT_TRUE(summary.is_object()) << r.out << r.err;
    EXPECT_EQ(r.status, 0) << summary["failures"].dump(1);
    EXPECT_EQ(summary.value("runs", 0), runs);
    EXPECT_EQ(summary.value("kills", 0) + summary.value("selfKillsInWinStep", 0), runs);
    EXPECT_GT(summary.value("commits", 0), 0);
    if (chain == 9) {
        // A run that starts on a finished level is a win-reset run too, so there may be more.
        EXPECT_GE(summary.value("winStepPre", 0) + summary.value("winStepPost", 0) + summary.value("winStepsNotReached", 0),
                  runs / 2)
            << "every second run of this chain is a kill in the win reset";
    }
}

INSTANTIATE_TEST_SUITE_P(KillSafety, RandomKills, ::testing::Range(0, 10));

// Game hours of automatic play: no crash, flat memory, nothing that piles up (see tools/soak.py).
TEST(Soak, TheAutomaticPlayerPlaysOnWithoutLeaks) {
    std::string seconds = longRun() ? "7200" : "600";
#ifdef TWOFOLD_SANITIZED
    // The address sanitizer keeps freed memory in quarantine, so resident memory grows by design there;
    // its own leak check stands in for the memory curve, and every count is still checked.
    const std::string memory = " --no-memory-check";
#else
    const std::string memory;
#endif
    Ran r = runCommand(tool("soak.py") + " --json --seconds " + seconds + memory + " --game " + quoted(TWOFOLD_BINARY));
    json summary = lastJson(r.out);
    ASSERT_TRUE(summary.is_object()) << r.out << r.err;
    EXPECT_EQ(r.status, 0) << summary["faults"].dump(1);
    EXPECT_GE(summary.value("levelsWon", 0), 1);
}
