// Saves under failing writes: a file system that fails chosen writes and syncs or reports a full disk for a while
// (fault_vfs.h), across a whole played level; a kill in the middle of such an episode; a real full disk; a
// second copy of the game on the same folder; stored extremes. TWOFOLD_LONG=1 runs a thousand episodes.
#include <gtest/gtest.h>

#include "fault_vfs.h"
#include "test_support.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "app/AutoPlayer.h"
#include "app/SaveCheck.h"
#include "app/Session.h"
#include "flow/GameManager.h"
#include "core/Globals.h"
#include "core/SaveKeys.h"
#include "platform/Store.h"

namespace fs = std::filesystem;
using nlohmann::json;
using Keys = std::vector<std::pair<std::string, int>>;

namespace {

// What the file holds, read by a second connection on the real file system (committed changes only).
Keys fileKeys(const std::string& dir) {
    Keys keys;
    sqlite3* db = nullptr;
    std::string path = (fs::path(dir) / SqliteStore::kFileName).string();
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, "unix") == SQLITE_OK) {
        sqlite3_stmt* select = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT key, value FROM kv ORDER BY key", -1, &select, nullptr) == SQLITE_OK)
            while (sqlite3_step(select) == SQLITE_ROW)
                keys.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(select, 0)),
                                  sqlite3_column_int(select, 1));
        sqlite3_finalize(select);
    }
    sqlite3_close(db);
    return keys;
}

// The game as the executable runs it headless: its data, a save folder, the automatic player.
struct Game {
    GameSession session{std::string(TWOFOLD_SOURCE_DIR) + "/data"};
    std::unique_ptr<FramePlayer> player;

    explicit Game(const std::string& dir, uint32_t seed = 3) {
        Globals::reset();
        DataReport report;
        EXPECT_TRUE(session.validateData(report, "StartScene")) << report.text();
        EXPECT_TRUE(session.openSave(dir));
        session.seed(seed);
        EXPECT_TRUE(session.engine.loadSceneNow("StartScene"));
        player = makeAutoPlayer(session, "");  // plays on past the win
        startLevel = Globals::currentLevel;
    }
    SqliteStore* store() const { return dynamic_cast<SqliteStore*>(session.store.get()); }
    int startLevel = 0;
    bool won() const { return Globals::currentLevel > startLevel; }
    // Plays until the condition holds or the frames run out; true if the condition held.
    template <class Condition>
    bool playUntil(Condition done, long maxFrames = 60 * 60 * 20) {
        for (long f = 0; f < maxFrames; ++f) {
            if (done()) return true;
            player->beforeFrame();
            session.frame();
        }
        return done();
    }
};

// The writes and syncs a whole level of level 1 makes, to spread the episodes over it.
const FaultPlan& aWholeLevel() {
    static FaultPlan counted = [] {
        TempDir dir;
        FaultVfs vfs;
        {
            Game game(dir.str());
            EXPECT_TRUE(game.playUntil([&] { return game.won(); }));
        }
        return FaultVfs::plan;
    }();
    return counted;
}
long writesInALevel() { return aWholeLevel().writes; }

struct Episode {
    const char* kind;
    long at;
};

FaultPlan planFor(const Episode& e) {
    FaultPlan p;
    if (std::string(e.kind) == "write") p.failWrite = e.at;
    // Syncs are rarer (checkpoints only): the same place in the level, in syncs.
    else if (std::string(e.kind) == "sync") p.failSync = e.at * aWholeLevel().syncs / aWholeLevel().writes;
    else p.fullFrom = e.at, p.fullUntil = e.at + 60;  // a full disk for a stretch of writes
    return p;
}

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

std::vector<Episode> episodes(int n) {
    const char* kinds[] = {"write", "sync", "full"};
    long total = writesInALevel();
    std::vector<Episode> list;
    for (int i = 0; i < n; ++i) list.push_back({kinds[i % 3], total * (2 * i + 1) / (2 * n)});
    return list;
}

}  // namespace

// After every episode the file holds exactly what the game holds, key for key; after a clean exit and a
// relaunch too. Saving stopping and resuming are one line each. The episodes are dealt out to a few shards
// (every fourth episode to each), so ctest plays them side by side.
class EveryEpisode : public ::testing::TestWithParam<int> {};
constexpr int kEpisodeShards = 4;

TEST_P(EveryEpisode, TheSaveEqualsTheGame) {
#ifdef TWOFOLD_SANITIZED
    const int shortForm = 6;  // ten times slower there; the release run covers the twelve places
#else
    const int shortForm = 12;
#endif
    const std::vector<Episode> all = episodes(longRun() ? 1002 : shortForm);
    int ran = 0, failed = 0;
    for (size_t i = GetParam(); i < all.size(); i += kEpisodeShards) {
        const Episode& e = all[i];
        SCOPED_TRACE(std::string(e.kind) + " fault at write " + std::to_string(e.at));
        TempDir dir;
        Keys memory;
        testing::internal::CaptureStderr();
        {
            FaultVfs vfs;
            Game game(dir.str());
            ASSERT_NE(game.store(), nullptr);
            // Counted from here: the episodes are of play, not of opening the save.
            FaultPlan plan = planFor(e);
            for (long* n : {&plan.failWrite, &plan.fullFrom, &plan.fullUntil})
                if (*n >= 0) *n += FaultVfs::plan.writes;
            if (plan.failSync >= 0) plan.failSync += FaultVfs::plan.syncs;
            plan.writes = FaultVfs::plan.writes;
            plan.syncs = FaultVfs::plan.syncs;
            FaultVfs::plan = plan;
            game.playUntil([] { return FaultVfs::plan.over(); });
            // The next frames bring the next change, and with it the catch-up.
            game.playUntil([&] { return game.store()->unsavedChanges() == 0; }, 600);
            EXPECT_EQ(game.store()->unsavedChanges(), 0u);
            EXPECT_EQ(fileKeys(dir.str()), game.session.store->all());
            ran += 1;
            failed += FaultVfs::plan.failures > 0;
            game.playUntil([] { return false; }, 600);
            memory = game.session.store->all();
        }
        std::string said = testing::internal::GetCapturedStderr();
        EXPECT_LE(count(said, "saving stopped"), 1u) << said;
        EXPECT_EQ(count(said, "saving stopped"), count(said, "saving resumed")) << said;
        std::string warning;
        EXPECT_EQ(openStore(dir.str(), &warning)->all(), memory);
        EXPECT_EQ(warning, "");
    }
    // Every short episode's fault lands in play; of the long form's thousand a couple may fall past the win.
    EXPECT_GE(failed, ran - (longRun() ? 2 : 0)) << "the episodes must really fail writes";
}

INSTANTIATE_TEST_SUITE_P(SaveFaults, EveryEpisode, ::testing::Range(0, kEpisodeShards));

// A write that fails while the disk stays full is kept in memory and saved at the next checkpoint or at exit.
TEST(SaveFaults, AChangeMadeWhileTheDiskIsFullIsSavedAtTheCheckpoint) {
    TempDir dir;
    {
        FaultVfs vfs;
        std::unique_ptr<Store> store = openStore(dir.str());
        store->set("money", 5);
        FaultVfs::plan.fullFrom = FaultVfs::plan.writes;
        FaultVfs::plan.fullUntil = FaultVfs::plan.writes + 1000000;
        testing::internal::CaptureStderr();
        store->set("money", 6);
        store->set("saleLevel", 1);
        store->transaction([&] {
            store->clearAll();
            store->set("levelIndex", 2);
        });
        std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(count(said, "saving stopped"), 1u) << said;
        EXPECT_EQ(fileKeys(dir.str()), Keys({{"money", 5}}));
        // The lost clear and the key written after it (a lost clear writes the whole save again).
        EXPECT_EQ(dynamic_cast<SqliteStore&>(*store).unsavedChanges(), 2u);
        FaultVfs::plan.fullUntil = FaultVfs::plan.writes;  // space again
        testing::internal::CaptureStderr();
        store->checkpoint();
        said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(count(said, "saving resumed"), 1u) << said;
        EXPECT_EQ(fileKeys(dir.str()), Keys({{"levelIndex", 2}}));
    }
}

// Killed at a random moment while the disk is full for a while: the save opens, passes the integrity check and
// holds the last state the game committed, or the one it was committing.
TEST(SaveFaults, AKillDuringAnEpisodeNeverDamagesOrRollsBackTheSave) {
    std::mt19937 random(7);
    int kills = longRun() ? 100 : 4;
    long total = writesInALevel();
    for (int k = 0; k < kills; ++k) {
        TempDir dir;
        std::string journal = (dir.path / "journal").string();
        std::string saves = (dir.path / "save").string();
        long at = long(random() % uint32_t(total / 3));  // within what the child reaches before the kill
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            FaultVfs vfs;
            Game game(saves);
            FaultVfs::plan.fullFrom = FaultVfs::plan.writes + at;
            FaultVfs::plan.fullUntil = FaultVfs::plan.fullFrom + 200;
            armSaveJournal(*game.session.store, journal);
            game.playUntil([] { return false; });
            _exit(0);  // played on for twenty minutes: never reached
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20 + random() % 400));
        kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);

        std::vector<json> committed;
        std::ifstream in(journal);
        for (std::string line; std::getline(in, line);) {
            json state = json::parse(line, nullptr, false);
            if (!state.is_discarded()) committed.push_back(state);  // a kill may cut the last line short
        }
        std::string warning;
        std::unique_ptr<Store> store = openStore(saves, &warning);
        EXPECT_EQ(warning, "");
        json found = json::object();
        for (const auto& [key, value] : store->all()) found[key] = value;
        if (committed.empty()) continue;
        // Either the last committed state, or one newer than any in the journal (its line not yet written).
        bool last = found == committed.back();
        bool older = std::find(committed.begin(), committed.end() - 1, found) != committed.end() - 1;
        EXPECT_TRUE(last || !older) << "kill " << k << ": the save went back to an earlier state";
    }
}

// A real disk that fills up for a moment under the game: a small tmpfs (root only, as in CI).
TEST(SaveFaults, ARealFullDiskForAMomentLosesNothing) {
    TempDir reference;
    SmallDisk mountPoint("1m");
    if (!mountPoint.mounted) GTEST_SKIP() << "cannot mount a small disk here (needs root)";
    std::string saves = (mountPoint.path / "save").string();
    std::string game = std::string("'") + TWOFOLD_BINARY + "' --headless --autoplay --seconds 250 --seed 11";
    // The filler takes every free block for 0.15 s, a moment after the game started.
    std::string filler = (mountPoint.path / "filler").string();
    std::thread fill([&] {
        // From when the game has its save open (a full disk before that is a save that cannot be opened).
        for (int i = 0; i < 2000 && !fs::exists(saves + "/save.db"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::ofstream out(filler, std::ios::binary);
        std::string block(4096, 'x');
        while (out.write(block.data(), std::streamsize(block.size()))) {
        }
        out.close();
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        fs::remove(filler);
    });
    int disturbed = std::system((game + " --save-dir '" + saves + "' 2>/dev/null").c_str());
    fill.join();
    int calm = std::system((game + " --save-dir '" + reference.str() + "' 2>/dev/null").c_str());
    EXPECT_EQ(disturbed, 0);
    EXPECT_EQ(calm, 0);
    EXPECT_EQ(fileKeys(saves), fileKeys(reference.str()));
    EXPECT_FALSE(fileKeys(saves).empty());
}

// A second copy on the same folder is refused before it touches anything, and says so in one line.
TEST(SaveFaults, ASecondCopyOfTheGameNeverChangesTheSave) {
    TempDir dir;
    std::unique_ptr<Store> first = openStore(dir.str());
    first->set(SaveKeys::levelIndex, 4);
    first->checkpoint();
    auto bytes = [&] {
        std::ifstream in(dir.save(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    std::string before = bytes();

    std::string warning;
    bool inUse = false;
    EXPECT_EQ(openStore(dir.str(), &warning, &inUse), nullptr);
    EXPECT_TRUE(inUse);
    EXPECT_NE(warning.find("in use by another copy"), std::string::npos) << warning;

    std::string err = (dir.path / "second.err").string();
    int status = std::system((std::string("'") + TWOFOLD_BINARY + "' --headless --autoplay --seconds 30 --save-dir '" +
                              dir.str() + "' 2>'" + err + "'")
                                 .c_str());
    EXPECT_NE(status, 0);
    std::ifstream in(err);
    std::string said((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(count(said, "\n"), 1u) << said;
    EXPECT_EQ(bytes(), before);
    EXPECT_EQ(first->get(SaveKeys::levelIndex), 4);

    first.reset();  // the first copy quits: the folder is free again
    EXPECT_NE(openStore(dir.str()), nullptr);
}

// A save file, log or lock that is a link is set aside as a damaged file would be; what it points to is not
// touched and nothing is written outside the folder.
TEST(SaveFaults, LinksOutOfTheSaveFolderAreSetAside) {
    for (const char* name : {"save.db", "save.db-wal", "save.lock"}) {
        SCOPED_TRACE(name);
        TempDir dir, elsewhere;
        {
            std::unique_ptr<Store> other = openStore(elsewhere.str());
            other->set(SaveKeys::money, 1);
        }
        std::string target = (elsewhere.path / name).string();
        std::ofstream(target, std::ios::app).close();
        auto listing = [&] {
            std::map<std::string, uintmax_t> files;
            for (const auto& f : fs::directory_iterator(elsewhere.path)) files[f.path().filename()] = f.file_size();
            return files;
        };
        auto before = listing();
        fs::create_symlink(target, dir.path / name);

        std::string warning;
        std::unique_ptr<Store> store = openStore(dir.str(), &warning);
        ASSERT_NE(store, nullptr);
        EXPECT_NE(warning.find("kept as"), std::string::npos) << warning;
        store->set(SaveKeys::money, 99);
        store.reset();
        EXPECT_FALSE(fs::is_symlink(dir.path / name));
        EXPECT_EQ(listing(), before);
        EXPECT_EQ(openStore(dir.str())->get(SaveKeys::money), 99);
    }
}

// Stored extremes: the level number and the counts stop at their maximum instead of wrapping round, and a
// stored value past it is clamped with one line (the sanitizer build checks there is no overflow).
TEST(SaveFaults, CountsThatOnlyGrowStopAtTheirMaximum) {
    EXPECT_EQ(SaveKeys::countUp(SaveKeys::kMaxCount), SaveKeys::kMaxCount);
    EXPECT_EQ(SaveKeys::countUp(INT32_MAX), SaveKeys::kMaxCount);
    EXPECT_EQ(SaveKeys::countUp(41), 42);
    EXPECT_EQ(SaveKeys::countUp(SaveKeys::kMaxLevelNumber, SaveKeys::kMaxLevelNumber), SaveKeys::kMaxLevelNumber);

    for (int stored : {INT32_MAX, SaveKeys::kMaxLevelNumber}) {
        SCOPED_TRACE(stored);
        TempDir dir;
        {
            std::unique_ptr<Store> s = openStore(dir.str());
            s->set(SaveKeys::levelIndex, stored);
            s->set(SaveKeys::buildcount, INT32_MAX);
            s->set(SaveKeys::gameopened, 1);
            s->set(SaveKeys::NextLevelActive, 1);
        }
        Game game(dir.str());
        game.playUntil([] { return false; }, 60);
        ASSERT_NE(GameManager::Instance(), nullptr);
        EXPECT_EQ(Globals::currentLevel, SaveKeys::kMaxLevelNumber);
        GameManager::Instance()->WinState();
        game.playUntil([] { return false; }, 600);
        EXPECT_EQ(Globals::currentLevel, SaveKeys::kMaxLevelNumber);
        EXPECT_EQ(game.session.store->get(SaveKeys::levelIndex), SaveKeys::kMaxLevelNumber);
    }
}
