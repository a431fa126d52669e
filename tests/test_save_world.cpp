// The save in a hostile world: a disk full when the game opens it, a folder path longer than SQLite takes,
// save.lock deleted under a running copy, a save file with other names or another program's tables, the file,
// its log or its folder removed or replaced while playing, and values of the wrong SQL type.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <unistd.h>

#include "fault_vfs.h"
#include "platform/Store.h"
#include "raw_save.h"
#include "test_temp_dir.h"

namespace fs = std::filesystem;

namespace {

void rawExec(const std::string& file, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

std::string money(const fs::path& dir) { return rawQuery((dir / "save.db").string(), "SELECT value FROM kv WHERE key = 'money'"); }

bool anySetAside(const fs::path& dir) {
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().starts_with("save.db.damaged-")) return true;
    return false;
}

// A save of 800 money and level 3, closed cleanly.
void goodSave(const fs::path& dir) {
    std::unique_ptr<Store> store = openStore(dir.string());
    ASSERT_NE(store, nullptr);
    store->set("money", 800);
    store->set("levelIndex", 3);
}

}  // namespace

// A full disk at open says nothing about the save: it is kept where it is, played from, and written once space
// is back. A real full disk (a small tmpfs: root only, as in CI), with and without a save there already.
TEST(SaveWorld, AFullDiskAtOpenKeepsTheSaveAndCatchesUpWhenSpaceReturns) {
    for (bool saveThere : {true, false}) {
        SCOPED_TRACE(saveThere ? "a save there" : "no save yet");
        SmallDisk mountPoint("256k");
        if (!mountPoint.mounted) GTEST_SKIP() << "cannot mount a small disk here (needs root)";
        const fs::path saves = mountPoint.path / "save";
        if (saveThere) {
            goodSave(saves);
            fs::remove(saves / "save.db-wal");  // as after a copy: SQLite must make these again
            fs::remove(saves / "save.db-shm");
        }
        const fs::path filler = mountPoint.path / "filler";
        {
            std::ofstream out(filler, std::ios::binary);
            std::string block(1024, 'x');
            while (out.write(block.data(), std::streamsize(block.size()))) {
            }
        }
        std::string warning;
        std::unique_ptr<Store> store = openStore(saves.string(), &warning);
        ASSERT_NE(store, nullptr);
        EXPECT_FALSE(anySetAside(saves)) << warning;
        EXPECT_EQ(store->get("money"), saveThere ? 800 : 0) << warning;
        store->set("money", 900);
        fs::remove(filler);
        store->checkpoint();
        EXPECT_EQ(money(saves), "900") << warning;
        store.reset();
        std::string again;
        store = openStore(saves.string(), &again);
        EXPECT_EQ(again, "");
        EXPECT_EQ(store->get("money"), 900);
        EXPECT_EQ(store->get("levelIndex"), saveThere ? 3 : 0);
    }
}

// The same without root: a file system that reports a full disk for every write while the first save is made.
TEST(SaveWorld, ASaveThatCannotBeMadeAtFirstIsMadeOnceWritesGoThrough) {
    TempDir dir;
    FaultVfs vfs;
    FaultVfs::plan.fullFrom = 0;
    FaultVfs::plan.fullUntil = 1L << 40;
    std::string warning;
    std::unique_ptr<Store> store = openStore(dir.str(), &warning);
    ASSERT_NE(store, nullptr);
    EXPECT_NE(warning.find("saved as soon as"), std::string::npos) << warning;
    store->set("money", 5);
    store->transaction([&] { store->set("level", 2); });
    FaultVfs::plan.fullUntil = 0;
    store->checkpoint();
    EXPECT_EQ(money(dir.path), "5");
    EXPECT_EQ(rawQuery(dir.save(), "SELECT value FROM kv WHERE key = 'level'"), "2");
    EXPECT_FALSE(anySetAside(dir.path));
}

// Any folder the system takes works, however long its path (SQLite alone stops at 512 bytes), and a good save
// moved there is played from, never called damaged.
TEST(SaveWorld, AFolderOfAnyLengthHoldsTheSave) {
    for (size_t length : {600, 3000}) {
        SCOPED_TRACE(length);
        TempDir top;
        fs::path deep = top.path;
        while (deep.string().size() < length) deep /= std::string(200, 'd');
        goodSave(top.path);
        fs::create_directories(deep);
        for (const char* f : {"save.db", "save.db-wal", "save.db-shm"})
            if (fs::exists(top.path / f)) fs::rename(top.path / f, deep / f);
        {
            std::string warning;
            std::unique_ptr<Store> store = openStore(deep.string(), &warning);
            ASSERT_NE(store, nullptr);
            EXPECT_EQ(warning, "");
            EXPECT_EQ(store->get("money"), 800);
            store->set("money", 801);
        }
        EXPECT_FALSE(anySetAside(deep));
        EXPECT_EQ(openStore(deep.string())->get("money"), 801);
    }
}

// Deleting save.lock under a running copy does not let a second one in: the folder itself is locked too. (The
// one-copy rule's other test is SaveFaults.ASecondCopyOfTheGameNeverChangesTheSave.)
TEST(SaveWorld, DeletingTheLockFileLetsNoSecondCopyIn) {
    TempDir dir;
    std::unique_ptr<Store> first = openStore(dir.str());
    ASSERT_NE(first, nullptr);
    first->set("money", 1);
    fs::remove(dir.path / "save.lock");
    std::string warning;
    bool inUse = false;
    EXPECT_EQ(openStore(dir.str(), &warning, &inUse), nullptr);
    EXPECT_TRUE(inUse) << warning;
    first.reset();
    EXPECT_NE(openStore(dir.str()), nullptr);
}

// A save file that is another program's database, by a hard link or in place, is set aside (one line) and never
// written; the other program's file keeps its bytes.
TEST(SaveWorld, AnotherProgramsDatabaseIsSetAsideAndNeverWritten) {
    struct Case {
        const char* name;
        const char* schema;  // made in the other program's file
        bool hardLink;       // save.db is a second name of that file (else a copy of it)
        const char* said;
    } cases[] = {
        {"hard_link", "CREATE TABLE kv(key TEXT PRIMARY KEY, value INTEGER NOT NULL) WITHOUT ROWID", true, "link"},
        {"other_tables", "CREATE TABLE notes(id INTEGER PRIMARY KEY, text TEXT); INSERT INTO notes(text) VALUES('x')",
         false, "another program's database"},
        {"other_columns", "CREATE TABLE kv(name TEXT, amount REAL)", false, "another program's database"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir, elsewhere;
        const std::string theirs = (elsewhere.path / "their.db").string();
        rawExec(theirs, c.schema);
        std::string before;
        {
            std::ifstream in(theirs, std::ios::binary);
            before.assign(std::istreambuf_iterator<char>(in), {});
        }
        if (c.hardLink) fs::create_hard_link(theirs, dir.path / "save.db");
        else fs::copy_file(theirs, dir.path / "save.db");
        std::string warning;
        std::unique_ptr<Store> store = openStore(dir.str(), &warning);
        ASSERT_NE(store, nullptr);
        EXPECT_NE(warning.find(c.said), std::string::npos) << warning;
        EXPECT_NE(warning.find("kept as"), std::string::npos) << warning;
        store->set("money", 7);
        store.reset();
        std::ifstream in(theirs, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), before);
        EXPECT_EQ(money(dir.path), "7");
        EXPECT_TRUE(anySetAside(dir.path));
    }
}

// The save, its log or its folder removed or replaced while playing: one line at the next write, and the
// whole game is written again where it can be.
TEST(SaveWorld, ASaveRemovedOrReplacedWhilePlayingIsWrittenAgainWhole) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> harm;
    } cases[] = {
        {"folder_removed", [](const fs::path& d) { fs::remove_all(d); }},
        {"file_replaced_by_a_folder", [](const fs::path& d) { fs::remove(d / "save.db"); fs::create_directory(d / "save.db"); }},
        {"log_deleted", [](const fs::path& d) { fs::remove(d / "save.db-wal"); fs::remove(d / "save.db-shm"); }},
        {"file_replaced", [](const fs::path& d) { fs::remove(d / "save.db"); std::ofstream(d / "save.db") << ""; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir top;
        const fs::path dir = top.path / "save";
        std::unique_ptr<Store> store = openStore(dir.string());
        ASSERT_NE(store, nullptr);
        store->set("money", 800);
        store->set("levelIndex", 3);
        c.harm(dir);
        testing::internal::CaptureStderr();
        store->set("money", 801);
        std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("removed or replaced while playing"), std::string::npos) << said;
        store.reset();
        std::unique_ptr<Store> again = openStore(dir.string());
        EXPECT_EQ(again->get("money"), 801) << said;
        EXPECT_EQ(again->get("levelIndex"), 3) << said;
    }
}

// Values the game never writes (a text, a blob, NULL, a fraction) read as 0, with one line for each kind.
TEST(SaveWorld, ValuesOfTheWrongTypeReadAsZeroWithALineEach) {
    TempDir dir;
    goodSave(dir.path);
    rawExec(dir.save(), "DROP TABLE kv; CREATE TABLE kv(key TEXT PRIMARY KEY, value INTEGER) WITHOUT ROWID;"
                        "INSERT INTO kv VALUES('money', 800), ('a', 'abc'), ('b', x'0102'), ('c', NULL), ('d', 12.75)");
    testing::internal::CaptureStderr();
    std::unique_ptr<Store> store = openStore(dir.str());
    std::string said = testing::internal::GetCapturedStderr();
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->get("money"), 800);
    for (const char* key : {"a", "b", "c", "d"}) EXPECT_EQ(store->get(key), 0) << key;
    for (const char* line : {"were text", "were binary data", "were NULL", "were not whole numbers"})
        EXPECT_NE(said.find(line), std::string::npos) << line << "\n" << said;
    EXPECT_FALSE(anySetAside(dir.path));
}
