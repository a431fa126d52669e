// The saved progress: what both stores promise, that the SQLite save survives crashes and reopening, that a
// damaged save is set aside with its bytes kept, and the memory fallback when the save folder is unwritable.
#include "platform/Store.h"

#include <gtest/gtest.h>

#include "test_temp_dir.h"
#include "raw_save.h"
#include <sqlite3.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <set>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {


// Binary mode keeps the bytes as stored, so damaged files can be compared exactly. A file that
// cannot be opened reads as an empty string rather than failing.
std::string readBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The temporary stream is flushed and closed at the end of the statement, so the bytes are in the
// file before the caller's next line opens it.
void writeBytes(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// The warning starts as "unset", so the check passes only when openStore itself empties it;
// leaving the string alone would fail too. A failed check is recorded and the store is still
// returned.
std::unique_ptr<Store> openCleanly(const std::string& dir) {
    std::string warning = "unset";
    std::unique_ptr<Store> store = openStore(dir, &warning);
    EXPECT_EQ(warning, "");
    return store;
}

// The files a damaged save was renamed to; the -shm index of its log is left out, it holds nothing of the save.
std::vector<fs::path> setAsideFiles(const fs::path& dir, bool withLogs) {
    std::vector<fs::path> found;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
        std::string name = entry.path().filename().string();
        bool companion = name.ends_with("-wal") || name.ends_with("-shm");
        // Without logs, one damaged save counts as one file even when its -wal was renamed beside
        // it.
        if (name.starts_with("save.db.damaged-") && !name.ends_with("-shm") && (withLogs || !companion))
            found.push_back(entry.path());
    }
    return found;
}

// Runs body in a child process that reports through the write end of a pipe; returns {pid, read end}.
std::pair<pid_t, int> startChild(const std::function<void(int reportFd)>& body) {
    int fds[2];
    // Callers assert that the pid is above zero. That catches this case and a failed fork alike,
    // since fork then returns -1.
    if (pipe(fds) != 0) return {-1, -1};
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        body(fds[1]);
        // The child must not return into the test: it would run the parent's remaining checks and
        // its copy of the TempDir would delete the folder. _exit ends it without running those
        // destructors.
        _exit(0);
    }
    // The parent drops its own copy of the write end. Otherwise a read would never see end of file
    // once the child is dead, and the loops that drain the pipe would hang.
    close(fds[1]);
    return {pid, fds[0]};
}

// SIGKILL cannot be caught, so no destructor in the child closes the store or rolls anything back.
// Waiting for the pid makes sure the process is gone, with its file locks released, before the
// caller opens the save again.
void killChild(pid_t pid) {
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
}

// ---------------------------------------------------------------------------------------------------------
// What every store promises
struct StoreKind {
    // Becomes the last part of the test's name, where GoogleTest takes letters, digits and
    // underscores.
    const char* name;
    std::function<std::unique_ptr<Store>(const std::string& dir)> open;
};

class StoreKinds : public testing::TestWithParam<StoreKind> {
protected:
    TempDir dir;
    // Declared after dir because it is opened from dir's path; members are destroyed in reverse,
    // so the store also closes before its folder is removed.
    std::unique_ptr<Store> store = GetParam().open(dir.str());
};

TEST_P(StoreKinds, ReadsWritesOverwritesAndClears) {
    // A key that was never set reads as 0, so has() is what tells it from a stored zero, as the
    // "zero" key below shows.
    EXPECT_EQ(store->get("money"), 0);
    EXPECT_FALSE(store->has("money"));

    store->set("money", 500);
    store->set("money", 750);
    store->set("level", 3);
    store->set("debt", INT32_MIN);
    store->set("zero", 0);
    EXPECT_EQ(store->get("money"), 750);
    EXPECT_TRUE(store->has("zero"));
    // The second write to money replaced the first instead of adding an entry, and the list comes
    // back sorted by key, not in the order of the calls.
    EXPECT_EQ(store->all(), (std::vector<std::pair<std::string, int>>{
                                {"debt", INT32_MIN}, {"level", 3}, {"money", 750}, {"zero", 0}}));

    store->clearAll();
    EXPECT_TRUE(store->all().empty());
    EXPECT_EQ(store->get("money"), 0);
}

TEST_P(StoreKinds, TransactionsNestAndAThrowingBodyChangesNothing) {
    store->set("money", 100);
    // The inner transaction joins the outer one: its change stands beside the outer's, and the
    // clear before it removes the money set outside. What remains is gameopened = 1 and level = 2.
    store->transaction([&] {
        store->clearAll();
        store->transaction([&] { store->set("gameopened", 1); });
        store->set("level", 2);
    });
    EXPECT_EQ(store->all(), (std::vector<std::pair<std::string, int>>{{"gameopened", 1}, {"level", 2}}));
    EXPECT_FALSE(store->inTransaction());

    // The body fails after both a set and a clear, so undoing it has to bring back removed keys as
    // well as the old level. The exception must still reach the caller.
    EXPECT_THROW(store->transaction([&] {
        store->set("level", 3);
        store->clearAll();
        throw std::runtime_error("level script failed");
    }),
                 std::runtime_error);
    EXPECT_EQ(store->all(), (std::vector<std::pair<std::string, int>>{{"gameopened", 1}, {"level", 2}}));
    store->set("money", 5);  // the store is usable afterwards
    EXPECT_EQ(store->get("money"), 5);
}

INSTANTIATE_TEST_SUITE_P(Store, StoreKinds,
                         testing::Values(StoreKind{"Memory", [](const std::string&) -> std::unique_ptr<Store> {
                                             // The memory store needs no folder. The SQLite kind
                                             // goes through openCleanly, so each of its tests also
                                             // checks that opening gave no warning.
                                             return std::make_unique<MemoryStore>();
                                         }},
                                         StoreKind{"Sqlite", [](const std::string& dir) { return openCleanly(dir); }}),
                         [](const testing::TestParamInfo<StoreKind>& param) { return param.param.name; });

// ---------------------------------------------------------------------------------------------------------
// The SQLite save on disk
TEST(StoreSqlite, ChangesSurviveReopeningAndTheCheckpointEmptiesTheLog) {
    TempDir dir;
    {
        // The inner scope closes this store before the folder is opened again, so the values read
        // later come from disk.
        std::unique_ptr<Store> store = openCleanly(dir.str());
        EXPECT_EQ(store->describe(), dir.save());
        store->set("money", 900);
        store->set("level", 4);
        store->transaction([&] {
            store->clearAll();
            store->set("level", 5);
            store->set("gameopened", 1);
        });
        EXPECT_THROW(store->transaction([&] {
            store->set("level", 99);
            throw std::runtime_error("interrupted");
        }),
                     std::runtime_error);
        // The log must be cut to zero bytes, not merely copied into the save. file_size throws
        // when the file is missing, so the log also has to exist still.
        store->checkpoint();
        EXPECT_EQ(fs::file_size(dir.save() + "-wal"), 0u);
        store->set("money", 42);  // only in the log until the next checkpoint
    }
    std::unique_ptr<Store> reopened = openCleanly(dir.str());
    // Traced through: the transaction cleared money = 900 and level = 4, then set level = 5 and
    // gameopened = 1. The level 99 was undone with its failed body, and money = 42 came after the
    // checkpoint.
    EXPECT_EQ(reopened->all(), (std::vector<std::pair<std::string, int>>{{"gameopened", 1}, {"level", 5}, {"money", 42}}));
}

TEST(StoreSqlite, ACrashInsideATransactionKeepsNoneOfItsChanges) {
    TempDir dir;
    auto [pid, report] = startChild([&](int reportFd) {
        // Opened inside the child, because an SQLite connection must not be carried across a fork.
        std::unique_ptr<Store> store = openStore(dir.str(), nullptr);
        store->set("money", 100);
        store->transaction([&] {
            store->set("money", 50);
            store->set("level", 2);
            char mid = 'x';
            // The byte tells the parent that both changes were made inside the still open
            // transaction. Without it the parent might look, or kill, too early.
            if (write(reportFd, &mid, 1) != 1) _exit(1);
            pause();  // killed here, halfway through the level's changes
        });
    });
    ASSERT_GT(pid, 0);
    char mid = 0;
    // Blocks until the child has reached the middle of its transaction; a child that died earlier
    // gives end of file and fails here.
    ASSERT_EQ(read(report, &mid, 1), 1);
    // Another connection sees only what was committed while the transaction is open...
    EXPECT_EQ(rawQuery(dir.save(), "SELECT value FROM kv WHERE key = 'money'"), "100");
    killChild(pid);
    close(report);

    // ...and after the crash nothing of it is there.
    EXPECT_EQ(rawQuery(dir.save(), "PRAGMA quick_check"), "ok");
    std::unique_ptr<Store> store = openCleanly(dir.str());
    EXPECT_EQ(store->all(), (std::vector<std::pair<std::string, int>>{{"money", 100}}));
}

TEST(StoreSqlite, KillNineKeepsTheLastCommittedValue) {
    // The fixed seed gives the same three kill points on each run with the same standard library.
    std::mt19937 random(7);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        TempDir dir;
        auto [pid, report] = startChild([&](int reportFd) {
            std::unique_ptr<Store> store = openStore(dir.str(), nullptr);
            // Has no end of its own: the child runs until it is killed or its pipe breaks.
            for (int32_t value = 1;; ++value) {
                store->set("money", value);
                // A write this small to a pipe is never split, so the parent reads whole values
                // even when the kill comes between two of them.
                if (write(reportFd, &value, sizeof value) != sizeof value) _exit(1);  // sent once committed
            }
        });
        ASSERT_GT(pid, 0);
        int32_t lastReported = 0;
        const int32_t killAfter = std::uniform_int_distribution<int32_t>(300, 3000)(random);
        // Waits for the child to report at least killAfter commits. If the child dies by itself,
        // read returns 0 and the loop ends early, which the last check of the round catches.
        while (lastReported < killAfter && read(report, &lastReported, sizeof lastReported) == sizeof lastReported) {
        }
        killChild(pid);
        // The child kept committing while the parent was reading, so reports may still sit in the
        // pipe. Draining them to end of file gives the last value it is known to have committed.
        for (int32_t value; read(report, &value, sizeof value) == sizeof value;) lastReported = value;
        close(report);

        EXPECT_EQ(rawQuery(dir.save(), "PRAGMA integrity_check"), "ok");
        std::unique_ptr<Store> store = openCleanly(dir.str());
        // At least, not equal: the kill can fall after a commit and before its report. With 1500
        // as the last report, the save may rightly hold 1501.
        EXPECT_GE(store->get("money"), lastReported);
        EXPECT_GE(lastReported, killAfter);
    }
}

TEST(StoreSqlite, ValuesOutsideThirtyTwoBitsAreClamped) {
    TempDir dir;
    openCleanly(dir.str()).reset();  // creates the table
    // Written with raw SQL because a store's values are ints and could not carry these numbers.
    rawQuery(dir.save(), "INSERT INTO kv VALUES ('money', 5000000000), ('debt', -5000000000), ('level', 7)");
    std::unique_ptr<Store> store = openCleanly(dir.str());
    // Clamped, not wrapped: cut to its low 32 bits, 5000000000 would read as 705032704.
    EXPECT_EQ(store->get("money"), INT32_MAX);
    EXPECT_EQ(store->get("debt"), INT32_MIN);
    EXPECT_EQ(store->get("level"), 7);
}

// ---------------------------------------------------------------------------------------------------------
// Damaged saves

// A real save holding enough keys to span many pages, checkpointed into the main file.
std::string bigSaveBytes() {
    TempDir dir;
    {
        std::unique_ptr<Store> store = openCleanly(dir.str());
        // One transaction makes this a single commit instead of 3000.
        store->transaction([&] {
            for (int i = 0; i < 3000; ++i) store->set("upgrade-" + std::to_string(i), i);
        });
    }
    // Read after the scope above has closed the store, since SQLite moves the log into the main
    // file when the last connection closes.
    return readBytes(dir.save());
}

// The seed is fixed, so a failing case can be repeated with the same bytes.
std::string randomBytes(size_t count) {
    std::mt19937 random(11);
    std::string bytes(count, '\0');
    for (char& c : bytes) c = char(random());
    return bytes;
}

struct DamagedCase {
    const char* name;
    // A function rather than a string, so the big saves are built when their test runs and not
    // while the suite is being registered.
    std::function<std::string()> bytes;
};

class StoreDamaged : public testing::TestWithParam<DamagedCase> {};

TEST_P(StoreDamaged, IsSetAsideWithItsBytesKeptAndPlayStartsFresh) {
    TempDir dir;
    const std::string original = GetParam().bytes();
    writeBytes(dir.save(), original);

    std::string warning;
    {
        std::unique_ptr<Store> store = openStore(dir.str(), &warning);
        EXPECT_NE(warning.find("damaged"), std::string::npos) << warning;
        EXPECT_EQ(store->describe(), dir.save());
        EXPECT_TRUE(store->all().empty());
        // Written to the fresh save; reading it back at the end shows that the replacement is a
        // working save on disk and opens without a warning.
        store->set("money", 10);
    }
    std::vector<fs::path> aside = setAsideFiles(dir.path, false);
    // Stops the test here when nothing was set aside, since the lines below index the first entry.
    ASSERT_EQ(aside.size(), 1u);
    // The warning has to name the renamed file, so the player can find the old save.
    EXPECT_NE(warning.find(aside[0].string()), std::string::npos) << warning;
    EXPECT_EQ(readBytes(aside[0]), original);
    EXPECT_EQ(openCleanly(dir.str())->get("money"), 10);
}

INSTANTIATE_TEST_SUITE_P(Store, StoreDamaged,
                         testing::Values(DamagedCase{"RandomBytes", [] { return randomBytes(8192); }},
                                         DamagedCase{"TextFile", [] { return std::string("money=500\nlevel=3\n"); }},
                                         DamagedCase{"TruncatedSave",
                                                     [] {
                                                         std::string bytes = bigSaveBytes();
                                                         // Keeps the first 60 percent, so the header is whole
                                                         // but pages it counts on are missing.
                                                         return bytes.substr(0, bytes.size() * 6 / 10);
                                                     }},
                                         DamagedCase{"CutInsideTheHeader",
                                                     [] { return bigSaveBytes().substr(0, 60); }},
                                         DamagedCase{"ScribbledPages",
                                                     [] {
                                                         std::string bytes = bigSaveBytes();
                                                         std::string noise = randomBytes(bytes.size() / 2);
                                                         // Overwrites half the file's length from byte 4096
                                                         // on. The header and the file size stay right, so
                                                         // the damage shows only in the pages behind them.
                                                         return bytes.replace(4096, noise.size(), noise);
                                                     }}),
                         [](const testing::TestParamInfo<DamagedCase>& param) { return param.param.name; });

TEST(StoreDamagedTwice, KeepsBothDamagedFilesAndTheirLogs) {
    TempDir dir;
    for (const std::string& bytes : {std::string("first damaged save"), std::string("second damaged save")}) {
        writeBytes(dir.save(), bytes);
        writeBytes(dir.save() + "-wal", bytes + " log");
        std::string warning;
        // The returned store is dropped at once, which closes the fresh save before its files are
        // removed.
        openStore(dir.str(), &warning);
        EXPECT_NE(warning.find("damaged"), std::string::npos);
        // Clears away the fresh save and its companions so the next round starts from its own
        // damaged pair. Removing a file that is not there is no error.
        fs::remove(dir.save());
        fs::remove(dir.save() + "-wal");
        fs::remove(dir.save() + "-shm");
    }
    // Compares contents without regard to file names or directory order. The two rounds follow
    // each other closely, so the second set of names must not overwrite the first.
    std::multiset<std::string> contents;
    for (const fs::path& file : setAsideFiles(dir.path, true)) contents.insert(readBytes(file));
    EXPECT_EQ(contents, (std::multiset<std::string>{"first damaged save", "first damaged save log",
                                                    "second damaged save", "second damaged save log"}));
}

// ---------------------------------------------------------------------------------------------------------
// A save folder that cannot be written
// Not even the folder can be made: play goes on, and the save is made once it can be (the first-open case).
TEST(StoreUnwritable, AFolderUnderARegularFileIsSavedOnceItCanBeMade) {
    TempDir dir;
    // A regular file in the path stops the folder from being made even for root, so this case
    // needs no change of user.
    writeBytes(dir.path / "not-a-folder", "x");
    const fs::path saves = dir.path / "not-a-folder" / "twofold-town";
    std::string warning;
    std::unique_ptr<Store> store = openStore(saves.string(), &warning);
    EXPECT_NE(warning.find("saved as soon as the folder can be written"), std::string::npos) << warning;
    store->set("money", 3);
    EXPECT_EQ(store->get("money"), 3);
    fs::remove(dir.path / "not-a-folder");
    // With the obstacle gone, this call has to make the folder and the save and write the value
    // held until now.
    store->checkpoint();  // the game checkpoints at scene loads, on pause and at exit
    EXPECT_EQ(rawQuery((saves / "save.db").string(), "SELECT value FROM kv WHERE key = 'money'"), "3");
}

// Root writes through chmod 0555, so as root (CI) the game's side runs in a child that has given up root.
// The folder as a copy or a backup leaves it: no -wal or -shm beside the save, which SQLite would have to make.
TEST(StoreUnwritable, AReadOnlyFolderPlaysFromTheSavedValues) {
    TempDir dir;
    openCleanly(dir.str())->set("money", 800);
    fs::remove(dir.path / "save.db-wal");
    fs::remove(dir.path / "save.db-shm");
    // Besides taking away writing, 0555 lets other users read and enter the folder. mkdtemp makes
    // it for its owner alone, which would shut out the child that has given up root.
    fs::permissions(dir.path, fs::perms(0555));
    // Returns text instead of using EXPECT, because a failure recorded in a forked child would
    // never reach the parent's results.
    auto play = [&]() -> std::string {  // what went wrong, or nothing
        std::string warning;
        std::unique_ptr<Store> store = openStore(dir.str(), &warning);
        if (warning.find("cannot be written") == std::string::npos) return "no warning: " + warning;
        if (store->get("money") != 800) return "the saved money is not there";
        // Accepted for this session; the query at the end of the test checks that the file still
        // holds 800.
        store->set("money", 1);
        return "";
    };
    if (geteuid() != 0) {
        EXPECT_EQ(play(), "");
    } else {
        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(pipeFds[0]);
            // The group goes first: once the user is no longer root, the process may not change
            // its group.
            std::string why = setgid(65534) == 0 && setuid(65534) == 0 ? play() : "cannot give up root";
            ssize_t written = write(pipeFds[1], why.data(), why.size());
            // Success is an empty message, for which write returns 0, and exit status 0.
            _exit(written == ssize_t(why.size()) && why.empty() ? 0 : 1);
        }
        close(pipeFds[1]);
        std::string why;
        char buffer[512];
        // Reads to end of file before waiting for the child, so a long message cannot fill the
        // pipe and leave both sides blocked.
        for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) why.append(buffer, size_t(n));
        close(pipeFds[0]);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_EQ(why, "");
        // A child that crashed may have sent no text at all, so an empty message alone does not
        // prove success.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(rawQuery(dir.save(), "SELECT value FROM kv WHERE key = 'money'"), "800");
}

// ---------------------------------------------------------------------------------------------------------
// Where saves live
TEST(StoreUserDataDir, FollowsXdgDataHomeThenHome) {
    struct Case {
        const char* xdg;  // nullptr: unset
        const char* home;
        const char* expected;
    };
    // XDG_DATA_HOME counts when it is an absolute path, and a trailing slash is not doubled.
    // Unset, empty and relative values fall back to .local/share under HOME.
    const Case cases[] = {
        {"/data/me", "/home/me", "/data/me/twofold-town/"},
        {"/data/me/", "/home/me", "/data/me/twofold-town/"},
        {nullptr, "/home/me", "/home/me/.local/share/twofold-town/"},
        {"", "/home/me", "/home/me/.local/share/twofold-town/"},
        {"relative/dir", "/home/me", "/home/me/.local/share/twofold-town/"},
    };
    // Copies the value, since the pointer from getenv may no longer hold once setenv changes the
    // variable.
    auto saved = [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    };
    // Null removes the variable, which is a different case from setting it to an empty string.
    auto put = [](const char* name, const char* value) { value ? setenv(name, value, 1) : unsetenv(name); };
    std::optional<std::string> xdg = saved("XDG_DATA_HOME"), home = saved("HOME");
    for (const Case& c : cases) {
        put("XDG_DATA_HOME", c.xdg);
        put("HOME", c.home);
        EXPECT_EQ(userDataDir(), c.expected) << (c.xdg ? c.xdg : "(unset)");
    }
    // The environment belongs to the whole process, so later tests would otherwise see the last
    // case. The loop uses EXPECT, not ASSERT, so a mismatch does not skip this.
    put("XDG_DATA_HOME", xdg ? xdg->c_str() : nullptr);
    put("HOME", home ? home->c_str() : nullptr);
}

}  // namespace
