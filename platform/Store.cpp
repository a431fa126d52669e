// Store: see Store.h.
//
// Sections: Store; SqliteStore (opening, writing); openStore (setting a damaged save aside, the memory
// fallback); userDataDir.
#include "platform/Store.h"

#include "platform/WebSave.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace fs = std::filesystem;

namespace {

// Opening is not on a frame: wait a while for another copy of the game that is mid-commit. Writes afterwards
// never wait, so a frame cannot stall on a lock.
constexpr int kOpenBusyTimeoutMs = 2000;

// save.db.damaged-<stamp>, then -1, -2...: far more damaged saves in one second than can really happen.
constexpr int kMaxAsideNamesPerSecond = 1000;

void printLine(const std::string& message) { std::fprintf(stderr, "save: %s\n", message.c_str()); }

// The non-throwing forms only: an unreadable folder is a message, never an exception.
bool exists(const std::string& path) {
    std::error_code ignored;
    return fs::exists(path, ignored);
}

// The name itself, a dangling link included.
bool nameTaken(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// A save file must be a plain file of the folder's own, or not there yet: a link would make the game write
// wherever it points.
bool plainOrAbsent(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT;
    return S_ISREG(st.st_mode) && st.st_nlink == 1;  // a hard link shares its bytes with a file elsewhere
}

// Steps one statement to the end; *firstText gets the first column of the first row.
int exec(sqlite3* db, const char* sql, std::string* firstText = nullptr) {
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    if (rc != SQLITE_OK) return rc;
    bool first = true;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        if (first && firstText) {
            const unsigned char* text = sqlite3_column_text(statement, 0);
            *firstText = text ? reinterpret_cast<const char*>(text) : "";
        }
        first = false;
    }
    sqlite3_finalize(statement);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// What reading the kv table found that the game did not write: values outside the 32-bit range (clamped, so
// that money never wraps around) and values that are no whole number at all (a text, a blob, NULL, a fraction;
// read as missing, 0). Either can only come from an edited file.
struct ReadResult {
    int rc = SQLITE_OK;
    struct Odd {
        const char* what;
        int count = 0;
        std::string first;
    };
    Odd clamped{"were outside the 32-bit range and were clamped"}, text{"were text, not whole numbers, and read as 0"},
        blob{"were binary data, not whole numbers, and read as 0"}, null{"were NULL and read as 0"},
        fraction{"were not whole numbers and read as 0"};
    void note(Odd& odd, const std::string& key) {
        if (odd.count++ == 0) odd.first = key;
    }
    // One line for each kind found.
    void report(const std::string& path) const {
        for (const Odd* odd : {&clamped, &text, &blob, &null, &fraction})
            if (odd->count > 0)
                printLine(std::to_string(odd->count) + " value(s) in " + path + " " + odd->what + " (first: " +
                          odd->first + ")");
    }
};

ReadResult readValues(sqlite3* db, std::map<std::string, int>& values) {
    ReadResult result;
    sqlite3_stmt* select = nullptr;
    result.rc = sqlite3_prepare_v2(db, "SELECT key, value FROM kv", -1, &select, nullptr);
    if (result.rc != SQLITE_OK) return result;
    while ((result.rc = sqlite3_step(select)) == SQLITE_ROW) {
        const unsigned char* key = sqlite3_column_text(select, 0);
        std::string name = key ? reinterpret_cast<const char*>(key) : "";
        switch (sqlite3_column_type(select, 1)) {
            case SQLITE_INTEGER: break;
            case SQLITE_TEXT: result.note(result.text, name); continue;
            case SQLITE_BLOB: result.note(result.blob, name); continue;
            case SQLITE_NULL: result.note(result.null, name); continue;
            default: result.note(result.fraction, name); continue;  // a whole REAL is stored as an integer
        }
        sqlite3_int64 stored = sqlite3_column_int64(select, 1);
        sqlite3_int64 value = std::clamp<sqlite3_int64>(stored, INT32_MIN, INT32_MAX);
        if (value != stored) result.note(result.clamped, name);
        values[name] = int(value);
    }
    sqlite3_finalize(select);
    if (result.rc == SQLITE_DONE) result.rc = SQLITE_OK;
    return result;
}

// The game's own table and nothing else: a database with other tables, indexes, views or triggers, or a kv
// table of other columns, is another program's (a hard link, a copy put in the wrong place) and is never written.
// Empty ("") when the file is ours or empty; *hasTable says whether kv is there.
std::string foreignSchema(sqlite3* db, bool* hasTable, int* rc) {
    *hasTable = false;
    std::string other, columns;
    *rc = exec(db, "SELECT type || ' ' || name FROM sqlite_master WHERE NOT (type = 'table' AND name = 'kv') "
                   "AND name NOT LIKE 'sqlite_%'", &other);
    if (*rc != SQLITE_OK) return {};
    if (!other.empty()) return "it is another program's database: it holds " + other;
    *rc = exec(db, "SELECT group_concat(name || ' ' || upper(type), ', ') FROM pragma_table_info('kv')", &columns);
    if (*rc != SQLITE_OK || columns.empty()) return {};
    *hasTable = true;
    if (columns != "key TEXT, value INTEGER") return "it is another program's database: its table kv has " + columns;
    return {};
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Store
int Store::get(const std::string& key) const {
    auto it = values_.find(key);
    return it == values_.end() ? 0 : it->second;
}

bool Store::has(const std::string& key) const { return values_.count(key) != 0; }

std::vector<std::pair<std::string, int>> Store::all() const { return {values_.begin(), values_.end()}; }

void Store::transaction(const std::function<void()>& body) {
    if (inTransaction_) {
        body();
        return;
    }
    std::map<std::string, int> before = values_;
    inTransaction_ = true;
    beginWrites();
    try {
        body();
    } catch (...) {
        values_ = std::move(before);
        rollbackWrites();
        inTransaction_ = false;
        throw;
    }
    bool saved = commitWrites();
    inTransaction_ = false;
    if (saved && afterWrite) afterWrite(WriteEvent::Commit);
}

// ---------------------------------------------------------------------------------------------------------
// SqliteStore: its states
//
// The store is always in one of three states, and every change, transaction and checkpoint goes through the
// one it is in. Memory holds the whole game in each; what differs is how far the file is behind it.
//
//                          a write fails, and so does the catch-up right after it: "saving stopped"
//     +----------+  --------------------------------------------------------------->  +-----------+
//     |  Saving  |                                                                     |  Stopped  | -+ each change
//     +----------+  <---------------------------------------------------------------  +-----------+  | and checkpoint
//       |    ^              a catch-up writes everything behind: "saving resumed"           |   ^    | tries the
//       |    |                                                                              |   +----+ catch-up
//       |    |  the folder opens again; the whole game is                                   |
//       |    |  written to it ("saving resumed")                  the file, its log or the  |
//       |    +-------------------------------------------------+  folder is gone or replaced|
//       |                                                      |                            |
//       |  the file, its log or the folder is gone or      +----------+                     |
//       +------------------------------------------------> | Detached | <-------------------+
//          replaced (noticed at the next write; one line)  +----------+
//                                                           ^  each change (at most once a second) and each
//      openStore: the folder or file cannot be opened ------+  checkpoint tries to open the folder again
//
// Saving: the file is open and has everything (a failed write whose catch-up goes through at once stays here).
// Stopped: the file is open, writes fail (a full disk, an I/O error); the changes behind are marked.
// Detached: no file is open (db_ is null); the folder's locks are let go; every change is behind.
//
// A failed write inside a transaction rolls the whole transaction back at once, so that no later statement and
// no commit can keep part of it; the rest of the body runs in memory, and at its end the catch-up writes the
// body's whole outcome together with everything else that is behind: all or nothing holds in every state.
namespace {

// What a failed step says about the file. Only a file that is no database or is malformed is damaged; a full
// disk, an I/O error, a busy or read-only file or one that cannot be opened say nothing about what it holds.
bool damages(int code) {
    switch (code & 0xff) {
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB: return true;
        default: return false;
    }
}

double steadySeconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// SQLite refuses a path longer than 512 bytes, and its own way of making a full path follows every link, so
// /proc/self/fd/N/save.db (the folder open as N) would become the long path again. A file system of its own that
// keeps such a name as it is opens the save by the short route; everything else is the default one's.
sqlite3_vfs* shortRouteVfs() {
    static sqlite3_vfs shortRoute;
    static sqlite3_vfs* base = nullptr;
    sqlite3_vfs* now = sqlite3_vfs_find(nullptr);
    if (now == &shortRoute) return now;
    if (base != now) {
        base = now;
        shortRoute = *now;
        shortRoute.zName = "twofold-short-route";
        shortRoute.xFullPathname = [](sqlite3_vfs*, const char* name, int size, char* out) {
            if (std::strncmp(name, "/proc/self/fd/", 14) != 0) return base->xFullPathname(base, name, size, out);
            if (int(std::strlen(name)) >= size) return SQLITE_CANTOPEN;
            std::strcpy(out, name);
            return SQLITE_OK;
        };
        sqlite3_vfs_register(&shortRoute, 0);
    }
    return &shortRoute;
}

constexpr size_t kLongestSqlitePath = 400;  // SQLite's limit is 512, with room for "-wal" and the like

// The name SQLite opens the save by, and its file system (null: the default). For a long path the folder is
// opened and *dirFd holds it; the caller closes it.
std::string sqliteName(const std::string& dir, const std::string& path, int* dirFd, sqlite3_vfs** vfs) {
    *vfs = nullptr;
#ifndef __EMSCRIPTEN__
    if (path.size() > kLongestSqlitePath) {
        *dirFd = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (*dirFd >= 0) {
            *vfs = shortRouteVfs();
            return "/proc/self/fd/" + std::to_string(*dirFd) + "/" + SqliteStore::kFileName;
        }
    }
#endif
    (void)dir;
    return path;
}

}  // namespace

SqliteStore::SqliteStore(std::string dir) : dir_(std::move(dir)), path_((fs::path(dir_) / kFileName).string()) {}

bool SqliteStore::connect(std::string* reason, bool* damaged) {
    *damaged = false;
    std::error_code mainError, logError;
    bool existed = exists(path_);
    if (existed && fs::file_size(path_, mainError) == 0 && !mainError && fs::file_size(path_ + "-wal", logError) > 0 &&
        !logError) {
        // SQLite deletes a log that comes with an empty file, and that log may hold the whole save.
        *damaged = true;
        *reason = "the file is empty but its log is not";
        return false;
    }
    createdFile_ = !existed;
    sqlite3_vfs* vfs = nullptr;
    std::string name = sqliteName(dir_, path_, &dirFd_, &vfs);
    int rc = sqlite3_open_v2(name.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                             vfs ? vfs->zName : nullptr);
    auto fail = [&](int code, const std::string& why = {}) {
        *damaged = damages(code);
        *reason = !why.empty() ? why
                  : db_ && sqlite3_errcode(db_) != SQLITE_OK ? sqlite3_errmsg(db_)
                                                             : sqlite3_errstr(code);
        detach();
        return false;
    };
    if (rc != SQLITE_OK) return fail(rc);
    // Closing must not fold the log into a file found damaged: that is set aside as it was. A healthy store
    // checkpoints by itself before it closes.
    sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, kOpenBusyTimeoutMs);
    if (sqlite3_db_readonly(db_, "main") == 1) return fail(SQLITE_READONLY, "the file is read-only");

    // Read everything before the first write, so that a damaged file is set aside with its bytes untouched.
    std::string check;
    if ((rc = exec(db_, "PRAGMA quick_check", &check)) != SQLITE_OK) return fail(rc);
    if (check != "ok") return fail(SQLITE_CORRUPT, "it fails the integrity check");
    bool hasTable = false;
    std::string foreign = foreignSchema(db_, &hasTable, &rc);
    if (rc != SQLITE_OK) return fail(rc);
    if (!foreign.empty()) return fail(SQLITE_NOTADB, foreign);
    std::map<std::string, int> read;
    if (hasTable) {
        ReadResult result = readValues(db_, read);
        if (result.rc != SQLITE_OK) return fail(result.rc);
        result.report(path_);
    }

    // A save is a few dozen small rows, and every commit appends whole pages to the log: 1 KiB pages (for a new
    // file; an existing one keeps its own) cut the log to a quarter, a change by ~20% and a checkpoint by ~3x.
    if ((rc = exec(db_, "PRAGMA page_size=1024")) != SQLITE_OK) return fail(rc);
    std::string mode;
    if ((rc = exec(db_, "PRAGMA journal_mode=WAL", &mode)) != SQLITE_OK) return fail(rc);
    if (mode != "wal") return fail(SQLITE_CANTOPEN, "the folder does not support a write-ahead log");
    const char* setup[] = {
        "PRAGMA synchronous=NORMAL",
        "PRAGMA wal_autocheckpoint=0",
        "CREATE TABLE IF NOT EXISTS kv(key TEXT PRIMARY KEY, value INTEGER NOT NULL) WITHOUT ROWID",
    };
    for (const char* sql : setup)
        if ((rc = exec(db_, sql)) != SQLITE_OK) return fail(rc);
    if (!prepareStatements()) return fail(sqlite3_errcode(db_));
    sqlite3_busy_timeout(db_, 0);
    if (firstOpen_) values_ = std::move(read);  // a store open already keeps its memory: it is newer
    noteFiles();
    return true;
}

bool SqliteStore::prepareStatements() {
    auto prepare = [&](const char* sql, sqlite3_stmt** statement) {
        return sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, statement, nullptr) == SQLITE_OK;
    };
    return prepare("INSERT INTO kv(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                   &upsert_) &&
           prepare("DELETE FROM kv", &deleteAll_) && prepare("DELETE FROM kv WHERE key = ?1", &deleteOne_) &&
           prepare("BEGIN IMMEDIATE", &begin_) &&
           prepare("COMMIT", &commit_) && prepare("ROLLBACK", &rollback_) &&
           prepare("PRAGMA wal_checkpoint(TRUNCATE)", &checkpoint_);
}

SqliteStore::~SqliteStore() {
    checkpoint();
    if (size_t behind = unsavedChanges())
        printLine("the last " + std::to_string(behind) + " change(s) could not be saved to " + path_);
    detach();
}

void SqliteStore::detach() {
    for (sqlite3_stmt** statement : {&upsert_, &deleteAll_, &deleteOne_, &begin_, &commit_, &rollback_, &checkpoint_}) {
        sqlite3_finalize(*statement);
        *statement = nullptr;
    }
    sqlite3_close(db_);
    db_ = nullptr;
    // The folder is free for the next copy once the file is closed.
    for (int* fd : {&lockFd_, &folderLockFd_, &dirFd_})
        if (*fd >= 0) ::close(std::exchange(*fd, -1));
    state_ = State::Detached;
}

namespace {
SqliteStore::FileId idOf(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    return {true, static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino)};
}
constexpr const char* kCompanions[] = {"", "-wal", "-shm"};
}  // namespace

void SqliteStore::noteFiles() {
    for (int i = 0; i < 3; ++i) files_[i] = idOf(path_ + kCompanions[i]);
}

// The save file and its log are still the ones open: a file deleted or replaced while the game writes to it
// would take every later change with it. A companion that SQLite makes later is noted then.
bool SqliteStore::stillThere() {
    for (int i = 0; i < 3; ++i) {
        FileId now = idOf(path_ + kCompanions[i]);
        if (!files_[i].present) files_[i] = now;
        else if (!now.present || now.device != files_[i].device || now.inode != files_[i].inode) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// SqliteStore: writing
//
// In a browser the save folder lives in memory: each commit goes into the page's journal at once and the
// file into the browser's own database soon after, a checkpoint's at once (platform/WebSave.h). Elsewhere
// the file is already on disk.
static void persistSoon(const Store& store, bool now) { webSaveCommitted(store, now); }

// Outside a transaction each change is its own commit. When one fails, the key is marked; the log is folded into
// the file (a log that filled a small disk is what usually failed), and everything marked is written again in
// one transaction. Only when that fails too has saving stopped: one line says so, and from then on each change
// tries the whole catch-up again until it goes through, which one more line reports.
//
// Inside a transaction a failed write rolls the whole transaction back at once, so that no later statement and
// no commit can keep part of it; the rest of the body runs in memory, and at its end the catch-up writes the
// body's whole outcome together with everything else that is behind: all or nothing still holds.
void SqliteStore::set(const std::string& key, int value) {
    auto [it, inserted] = values_.try_emplace(key, value);
    if (!inserted) {
        if (it->second == value) return;  // nothing new to write (a key that is behind is marked already)
        it->second = value;
    }
    // The crash tests' hook hears of a change inside a transaction as it is made, and of one outside only once
    // it is in the file (a catch-up reports its commit itself).
    if (inTransaction()) {
        transactionKeys_.insert(key);
        if (transactionLost()) markUnsaved(key);
        else if (!write(key, value)) lose();
        if (afterWrite) afterWrite(WriteEvent::Change);
    } else if (!ready(false)) {
        markUnsaved(key);  // detached: kept in memory until the folder opens again
    } else if (unsavedChanges() > 0) {
        markUnsaved(key);
        catchUp();
    } else if (write(key, value)) {
        persistSoon(*this, false);
        if (afterWrite) afterWrite(WriteEvent::Change);
    } else {
        markUnsaved(key);
        failed("save a change");
    }
}

// A write inside the transaction failed: the transaction is rolled back now, and everything it changed so far
// is marked; the rest of the body follows in memory.
void SqliteStore::lose() {
    transactionError_ = db_ ? sqlite3_errmsg(db_) : "no save file is open";
    if (db_ && !sqlite3_get_autocommit(db_)) step(rollback_);
    for (const std::string& k : transactionKeys_) markUnsaved(k);
    if (transactionCleared_) clearUnsaved_ = true;
}

void SqliteStore::clearAll() {
    values_.clear();
    if (inTransaction()) {
        transactionCleared_ = true;
        if (transactionLost()) clearUnsaved_ = true;
        else if (!step(deleteAll_)) lose();
        if (afterWrite) afterWrite(WriteEvent::Change);
    } else if (!ready(false)) {
        clearUnsaved_ = true;
    } else if (unsavedChanges() > 0) {
        clearUnsaved_ = true;
        catchUp();
    } else if (step(deleteAll_)) {
        persistSoon(*this, false);
        if (afterWrite) afterWrite(WriteEvent::Change);
    } else {
        clearUnsaved_ = true;
        failed("clear the save");
    }
}

void SqliteStore::checkpoint() {
    if (inTransaction() || !ready(true)) return;
    catchUp();
    step(checkpoint_);
    persistSoon(*this, true);
}

void SqliteStore::beginWrites() {
    transactionKeys_.clear();
    transactionCleared_ = false;
    transactionError_.clear();
    if (!ready(false)) transactionError_ = "no save file is open";  // the body then runs in memory only
    else if (!step(begin_)) transactionError_ = sqlite3_errmsg(db_);
}

bool SqliteStore::commitWrites() {
    if (!transactionLost() && !step(commit_)) {
        transactionError_ = sqlite3_errmsg(db_);
        if (!sqlite3_get_autocommit(db_)) step(rollback_);
    } else if (transactionError_.empty() && db_) {
        catchUp();  // the transaction is saved; anything from before it that is behind follows
        persistSoon(*this, false);
        return true;
    }
    for (const std::string& k : transactionKeys_) markUnsaved(k);
    if (transactionCleared_) clearUnsaved_ = true;
    failed("save a transaction");
    return false;  // a catch-up that went through has reported its own commit
}

void SqliteStore::rollbackWrites() {
    if (db_ && !sqlite3_get_autocommit(db_)) step(rollback_);
    // The memory is put back as it was before the body, so the body's keys are where the file is, unless
    // they were behind already.
    transactionKeys_.clear();
    transactionCleared_ = false;
}

// SQLite rolls a transaction back by itself after some failures (a full disk, an I/O error), and so does a failed
// write here: whatever the body writes after that is kept in memory and marked, not committed piecemeal.
bool SqliteStore::transactionLost() const { return inTransaction() && (!db_ || sqlite3_get_autocommit(db_)); }

bool SqliteStore::step(sqlite3_stmt* statement) {
    if (!statement) return false;  // detached
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    }
    sqlite3_reset(statement);
    return rc == SQLITE_DONE;
}

bool SqliteStore::write(const std::string& key, int value) {
    sqlite3_bind_text(upsert_, 1, key.data(), int(key.size()), SQLITE_STATIC);
    sqlite3_bind_int(upsert_, 2, value);
    bool ok = step(upsert_);
    sqlite3_clear_bindings(upsert_);  // the key's text belongs to the caller
    return ok;
}

void SqliteStore::markUnsaved(const std::string& key) {
    if (!clearUnsaved_) unsaved_.insert(key);  // a lost clear writes the whole save again anyway
}

void SqliteStore::failed(const char* what) {
    if (state_ == State::Detached) {
        transactionError_.clear();
        retryAttach(false);
        return;
    }
    std::string why = transactionError_.empty() ? sqlite3_errmsg(db_) : transactionError_;
    transactionError_.clear();
    step(checkpoint_);
    if (catchUp() || state_ == State::Stopped) return;
    state_ = State::Stopped;
    owed_ = true;
    printLine("saving stopped: could not " + std::string(what) + " in " + path_ + " (" + why +
              "); play goes on, and the save catches up as soon as it can be written");
}

bool SqliteStore::catchUp() {
    if (!db_) return false;
    if (unsavedChanges() == 0) {
        settled(0);
        return true;
    }
    if (!sqlite3_get_autocommit(db_) || !step(begin_)) return false;
    bool ok = true;
    size_t written = 0;
    if (clearUnsaved_) {
        ok = step(deleteAll_);
        for (auto it = values_.begin(); ok && it != values_.end(); ++it, ++written) ok = write(it->first, it->second);
    } else {
        for (auto it = unsaved_.begin(); ok && it != unsaved_.end(); ++it, ++written) {
            auto value = values_.find(*it);
            if (value != values_.end()) {
                ok = write(*it, value->second);
            } else {
                sqlite3_bind_text(deleteOne_, 1, it->data(), int(it->size()), SQLITE_STATIC);
                ok = step(deleteOne_);
                sqlite3_clear_bindings(deleteOne_);
            }
        }
    }
    if (ok) ok = step(commit_);
    if (!ok) {
        if (!sqlite3_get_autocommit(db_)) step(rollback_);
        return false;
    }
    unsaved_.clear();
    clearUnsaved_ = false;
    settled(written);
    persistSoon(*this, false);
    if (afterWrite) afterWrite(WriteEvent::Commit);
    return true;
}

// Everything is in the file: Saving again, and the line that saving had stopped gets its answer.
void SqliteStore::settled(size_t written) {
    if (owed_) printLine("saving resumed: " + std::to_string(written) + " change(s) written to " + path_);
    owed_ = false;
    state_ = State::Saving;
}

// Outside a transaction, before a write: a save lost while playing is noticed here, and a detached store tries
// its folder again (at most once a second, unless now).
bool SqliteStore::ready(bool now) {
    if (state_ != State::Detached && !stillThere()) lost();
    return state_ != State::Detached || retryAttach(now);
}

void SqliteStore::lost() {
    detach();
    unsaved_.clear();
    clearUnsaved_ = true;  // the file holds nothing of this game now: all of it is written again
    owed_ = true;
    printLine("the save " + path_ + " (or its log, or its folder) was removed or replaced while playing; play goes on, "
              "and the whole game is saved there again as soon as it can be");
    retryAttach(true);
}

bool SqliteStore::retryAttach(bool now) {
    double t = steadySeconds();
    if (!now && t - lastTry_ < 1.0) return false;
    lastTry_ = t;
    std::string reason;
    if (attach(printLine, &reason) != Attach::Attached) return false;
    if (createdFile_ || !unsaved_.empty()) clearUnsaved_ = true;  // memory is newer than whatever the file holds
    state_ = State::Stopped;  // until the catch-up has written what is behind
    catchUp();
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// openStore
namespace {

// "No such file or directory" from a folder that is there means its file system makes no new entries
// (/proc, /sys): say that instead.
std::string whyNotWritable(int err, fs::path there) {
    std::error_code ec;
    while (err == ENOENT && !there.empty() && !fs::exists(there, ec) && there.has_parent_path() && there != there.parent_path())
        there = there.parent_path();
    if (err == ENOENT && fs::is_directory(there, ec)) return "its file system does not take new files";
    return std::strerror(err);
}

bool folderWritable(const std::string& dir, std::string* reason) {
    std::error_code error;
    fs::create_directories(dir, error);
    if (error) {
        *reason = whyNotWritable(error.value(), dir);
        return false;
    }
    // Try it rather than trust permission bits: a read-only mount or an odd owner shows up here too.
    std::string probe = (fs::path(dir) / (".write-check-" + std::to_string(getpid()))).string();
    int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) {
        *reason = whyNotWritable(errno, dir);
        return false;
    }
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

// Best effort, for a save that cannot be opened for writing: the file read as it is, read-only, and where even
// that needs a write (the log's index in a read-only folder) as an unchanging file. False when it is there but
// cannot be read; true, with nothing, when there is no file.
std::string uriOf(const std::string& path) {
    std::string uri = "file:";
    const char* hex = "0123456789ABCDEF";
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '.' || c == '-' || c == '_') uri += char(c);
        else uri += {'%', hex[c >> 4], hex[c & 15]};
    }
    return uri;
}

bool readWhatCanBeRead(const std::string& dir, const std::string& path, std::map<std::string, int>& values) {
    if (!nameTaken(path)) return true;
    int dirFd = -1;
    sqlite3_vfs* vfs = nullptr;
    std::string name = sqliteName(dir, path, &dirFd, &vfs);
    bool read = false;
    for (bool unchanging : {false, true}) {
        sqlite3* db = nullptr;
        std::string open = unchanging ? uriOf(name) + "?immutable=1" : name;
        int flags = SQLITE_OPEN_READONLY | (unchanging ? SQLITE_OPEN_URI : 0);
        values.clear();
        bool hasTable = false;
        int rc = SQLITE_OK;
        if (sqlite3_open_v2(open.c_str(), &db, flags, vfs ? vfs->zName : nullptr) == SQLITE_OK &&
            foreignSchema(db, &hasTable, &rc).empty() && rc == SQLITE_OK) {
            ReadResult result;
            if (hasTable) result = readValues(db, values);
            read = result.rc == SQLITE_OK;
            if (read) result.report(path);
        }
        sqlite3_close(db);
        if (read) break;
    }
    if (dirFd >= 0) ::close(dirFd);
    if (!read) values.clear();
    return read;
}

bool renameNoReplace(const std::string& from, const std::string& to) {
#ifdef RENAME_NOREPLACE
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
#endif
    // A file system without RENAME_NOREPLACE: the name was checked free just before.
    return !exists(to) && std::rename(from.c_str(), to.c_str()) == 0;
}

// Renames the file and, for the save, its -wal/-shm companions to NAME.damaged-YYYYmmdd-HHMMSS[-N]; a link is
// renamed itself, never what it points to. Empty on failure, with the reason in *error.
std::string setAside(const std::string& path, std::string* error,
                     std::initializer_list<const char*> companions = {"", "-wal", "-shm"}) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    for (int n = 0; n < kMaxAsideNamesPerSecond; ++n) {
        std::string aside = path + ".damaged-" + stamp;
        if (n > 0) aside += '-' + std::to_string(n);
        if (std::any_of(companions.begin(), companions.end(),
                        [&](const char* suffix) { return nameTaken(aside + suffix); }))
            continue;
        bool moved = true;
        for (const char* suffix : companions) {
            if (!nameTaken(path + suffix)) continue;
            if (renameNoReplace(path + suffix, aside + suffix)) continue;
            if (errno == EEXIST && moved) break;  // taken since the look: try the next name
            *error = std::strerror(errno);
            return {};
        }
        if (std::any_of(companions.begin(), companions.end(),
                        [&](const char* suffix) { return nameTaken(path + suffix); })) {
            moved = false;
            continue;
        }
        return aside;
    }
    *error = "no free name";
    return {};
}

// The folder's lock: dir/save.lock, held with flock for as long as the returned descriptor is open. -1 when
// another process holds it (*inUse) or it cannot be had (*error).
int lockFolder(const std::string& dir, bool* inUse, std::string* error) {
    *inUse = false;
    std::string path = (fs::path(dir) / SqliteStore::kLockName).string();
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = std::strerror(errno);
        return -1;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        *inUse = errno == EWOULDBLOCK;
        *error = std::strerror(errno);
        ::close(fd);
        return -1;
    }
    // For a person looking into the folder: which process has it.
    std::string pid = std::to_string(getpid()) + "\n";
    if (::ftruncate(fd, 0) == 0) [[maybe_unused]] ssize_t written = ::pwrite(fd, pid.data(), pid.size(), 0);
    return fd;
}

// The folder itself, locked beside save.lock: deleting save.lock then frees nothing. -1 when it cannot be had
// (*inUse when another process holds it).
int lockFolderItself(const std::string& dir, bool* inUse) {
    *inUse = false;
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        *inUse = errno == EWOULDBLOCK;
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

SqliteStore::Attach SqliteStore::attach(const std::function<void(const std::string&)>& tell, std::string* reason) {
    std::string why;
    if (!folderWritable(dir_, &why)) {
        *reason = "the save folder " + dir_ + " cannot be written (" + why + ")";
        return Attach::Unavailable;
    }
    // The locks come first: a second copy must not so much as set a file aside.
    std::string lockPath = (fs::path(dir_) / kLockName).string();
    std::string asideError;
    if (!plainOrAbsent(lockPath)) {
        std::string aside = setAside(lockPath, &asideError, {""});
        if (aside.empty()) {
            *reason = "the save's lock " + lockPath + " is not a plain file and could not be moved aside (" + asideError + ")";
            return Attach::Unreadable;
        }
        tell("the save's lock " + lockPath + " was not a plain file; it was kept as " + aside);
    }
    bool held = false;
    struct Fd {
        int fd;
        ~Fd() {
            if (fd >= 0) ::close(fd);
        }
    } folder{lockFolderItself(dir_, &held)}, lock{-1};
    if (!held) lock.fd = lockFolder(dir_, &held, &why);
    if (held) {
        *reason = "the save folder " + dir_ + " is in use by another copy of the game; this copy does not touch it";
        return Attach::InUse;
    }
    if (lock.fd < 0) {
        *reason = "the save folder " + dir_ + " cannot be locked (" + why + ")";
        return Attach::Unavailable;
    }

    // A save, log or shared-memory file that is a link (or no plain file at all) is set aside with the others.
    if (std::any_of(std::begin(kCompanions), std::end(kCompanions),
                    [&](const char* suffix) { return !plainOrAbsent(path_ + suffix); })) {
        std::string aside = setAside(path_, &asideError);
        if (aside.empty()) {
            *reason = "the save " + path_ + " is not a plain file of the save folder and could not be moved aside (" +
                      asideError + ")";
            return Attach::Unreadable;
        }
        tell("the save " + path_ + " (or its log) was a link or not a plain file; it was kept as " + aside +
             " and a new save was started");
    }

    bool damaged = false;
    if (!connect(&why, &damaged)) {
        if (!damaged) {
            *reason = "the save " + path_ + " cannot be used (" + why + ")";
            return Attach::Unavailable;
        }
        std::string aside = setAside(path_, &asideError);
        if (aside.empty()) {
            *reason = "the save " + path_ + " is damaged (" + why + ") and could not be moved aside (" + asideError + ")";
            return Attach::Unreadable;
        }
        std::string damagedLine = "the save " + path_ + " is damaged (" + why + "); it was kept as " + aside;
        if (!connect(&why, &damaged)) {
            *reason = damagedLine + ", but a new save cannot be created (" + why + ")";
            return Attach::Unavailable;
        }
        tell(damagedLine + " and a new save was started");
    }
    lockFd_ = std::exchange(lock.fd, -1);
    folderLockFd_ = std::exchange(folder.fd, -1);
    state_ = State::Saving;
    return Attach::Attached;
}

std::unique_ptr<Store> openStore(const std::string& dir, std::string* warning, bool* inUse) {
    std::vector<std::string> told;
    auto tell = [&](const std::string& message) {
        printLine(message);
        told.push_back(message);
        if (warning) {
            *warning = told[0];
            for (size_t i = 1; i < told.size(); ++i) *warning += "; " + told[i];
        }
    };
    if (warning) warning->clear();
    if (inUse) *inUse = false;

    std::unique_ptr<SqliteStore> store(new SqliteStore(dir));
    std::string reason;
    SqliteStore::Attach got = store->attach(tell, &reason);
    store->firstOpen_ = false;
    switch (got) {
        case SqliteStore::Attach::Attached: return store;
        case SqliteStore::Attach::InUse:
            tell(reason);
            if (inUse) *inUse = true;
            return nullptr;
        case SqliteStore::Attach::Unavailable: {
            // Nothing says the save is bad: it stays where it is, and play goes on from it.
            std::map<std::string, int> values;
            if (readWhatCanBeRead(dir, store->path_, values)) {
                store->values_ = std::move(values);
                store->owed_ = true;
                store->lastTry_ = steadySeconds();
                tell(reason + "; play goes on from the saved progress, and it is saved as soon as the folder can be written");
                return store;
            }
            break;
        }
        case SqliteStore::Attach::Unreadable: break;
    }
    tell(reason + "; progress will not be saved this session");
    return std::make_unique<MemoryStore>();
}

// ---------------------------------------------------------------------------------------------------------
// userDataDir
std::string userDataDir() {
    std::string base;
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/') {  // a relative XDG_DATA_HOME is invalid and ignored
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !*home) {
            const passwd* user = getpwuid(getuid());
            home = user ? user->pw_dir : ".";
        }
        base = std::string(home) + "/.local/share";
    }
    if (base.back() != '/') base += '/';
    return base + "twofold-town/";
}
