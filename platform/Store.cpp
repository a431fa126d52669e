// Store: see Store.h.
//
// Sections: Store; SqliteStore (opening, writing); openStore (setting a damaged save aside, the memory
// fallback); userDataDir.
#include "platform/Store.h"

#include "platform/WebSave.h"

#include <sqlite3.h>

#include <algorithm>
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
    return S_ISREG(st.st_mode);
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

struct ReadResult {
    int rc = SQLITE_OK;
    int clamped = 0;
    std::string firstClamped;
};

// Reads the kv table into values. A value outside the 32-bit range can only come from an edited file; it is
// clamped so that money never wraps around.
ReadResult readValues(sqlite3* db, std::map<std::string, int>& values) {
    ReadResult result;
    sqlite3_stmt* select = nullptr;
    result.rc = sqlite3_prepare_v2(db, "SELECT key, value FROM kv", -1, &select, nullptr);
    if (result.rc != SQLITE_OK) return result;
    while ((result.rc = sqlite3_step(select)) == SQLITE_ROW) {
        const unsigned char* key = sqlite3_column_text(select, 0);
        sqlite3_int64 stored = sqlite3_column_int64(select, 1);
        sqlite3_int64 value = std::clamp<sqlite3_int64>(stored, INT32_MIN, INT32_MAX);
        std::string name = key ? reinterpret_cast<const char*>(key) : "";
        if (value != stored && result.clamped++ == 0) result.firstClamped = name;
        values[name] = int(value);
    }
    sqlite3_finalize(select);
    if (result.rc == SQLITE_DONE) result.rc = SQLITE_OK;
    return result;
}

bool tableExists(sqlite3* db, int* rc) {
    std::string found;
    *rc = exec(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'kv'", &found);
    return *rc == SQLITE_OK && found == "1";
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
// SqliteStore: opening
namespace {

// What a failed step says about the file: only a damaged one is set aside.
SqliteStore::OpenFailure failureOf(int code, bool fileExisted) {
    switch (code & 0xff) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED: return SqliteStore::OpenFailure::InUse;
        case SQLITE_READONLY: return SqliteStore::OpenFailure::ReadOnly;
        case SQLITE_FULL:
        case SQLITE_NOMEM: return SqliteStore::OpenFailure::Unavailable;
        case SQLITE_CANTOPEN:  // an existing file that cannot be opened is unreadable
            return fileExisted ? SqliteStore::OpenFailure::Damaged : SqliteStore::OpenFailure::Unavailable;
        default: return SqliteStore::OpenFailure::Damaged;  // not a database, malformed, I/O errors, odd schema
    }
}

}  // namespace

std::unique_ptr<SqliteStore> SqliteStore::open(const std::string& dir, OpenFailure* failure,
                                               std::string* message) {
    std::string path = (fs::path(dir) / kFileName).string();
    auto fail = [&](OpenFailure why, const std::string& text) -> std::unique_ptr<SqliteStore> {
        *failure = why;
        *message = text;
        return nullptr;
    };
    std::error_code mainError, logError;
    bool existed = exists(path);
    if (existed && fs::file_size(path, mainError) == 0 && !mainError && fs::file_size(path + "-wal", logError) > 0 &&
        !logError)
        // SQLite deletes a log that comes with an empty file, and that log may hold the whole save.
        return fail(OpenFailure::Damaged, "the file is empty but its log is not");

    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    std::unique_ptr<SqliteStore> store(new SqliteStore(db, path));  // closes db on every way out
    auto failed = [&](int code) {
        return fail(failureOf(code, existed), db && sqlite3_errcode(db) != SQLITE_OK ? sqlite3_errmsg(db)
                                                                                     : sqlite3_errstr(code));
    };
    if (rc != SQLITE_OK) return failed(rc);
    // Closing must not fold the log into a file found damaged: that is set aside as it was. A healthy store
    // checkpoints by itself before it closes.
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, kOpenBusyTimeoutMs);
    if (sqlite3_db_readonly(db, "main") == 1) return fail(OpenFailure::ReadOnly, "the file is read-only");

    // Read everything before the first write, so that a damaged file is set aside with its bytes untouched.
    std::string check;
    if ((rc = exec(db, "PRAGMA quick_check", &check)) != SQLITE_OK) return failed(rc);
    if (check != "ok") return fail(OpenFailure::Damaged, "it fails the integrity check");
    bool hasTable = tableExists(db, &rc);
    if (rc != SQLITE_OK) return failed(rc);
    if (hasTable) {
        ReadResult read = readValues(db, store->values_);
        if (read.rc != SQLITE_OK) return failed(read.rc);
        if (read.clamped > 0)
            printLine(std::to_string(read.clamped) + " value(s) in " + path +
                      " were outside the 32-bit range and were clamped (first: " + read.firstClamped + ")");
    }

    // A save is a few dozen small rows, and every commit appends whole pages to the log: 1 KiB pages (for a new
    // file; an existing one keeps its own) cut the log to a quarter, a change by ~20% and a checkpoint by ~3x.
    if ((rc = exec(db, "PRAGMA page_size=1024")) != SQLITE_OK) return failed(rc);
    std::string mode;
    if ((rc = exec(db, "PRAGMA journal_mode=WAL", &mode)) != SQLITE_OK) return failed(rc);
    if (mode != "wal") return fail(OpenFailure::Unavailable, "the folder does not support a write-ahead log");
    const char* setup[] = {
        "PRAGMA synchronous=NORMAL",
        "PRAGMA wal_autocheckpoint=0",
        "CREATE TABLE IF NOT EXISTS kv(key TEXT PRIMARY KEY, value INTEGER NOT NULL) WITHOUT ROWID",
    };
    for (const char* sql : setup)
        if ((rc = exec(db, sql)) != SQLITE_OK) return failed(rc);
    if (!store->prepareStatements()) return failed(sqlite3_errcode(db));
    sqlite3_busy_timeout(db, 0);
    *failure = OpenFailure::None;
    return store;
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
    for (sqlite3_stmt* statement : {upsert_, deleteAll_, deleteOne_, begin_, commit_, rollback_, checkpoint_})
        sqlite3_finalize(statement);
    sqlite3_close(db_);
    if (lockFd_ >= 0) ::close(lockFd_);  // the folder is free for the next copy once the file is closed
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
    transactionError_ = sqlite3_errmsg(db_);
    if (!sqlite3_get_autocommit(db_)) step(rollback_);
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
    if (!checkpoint_ || inTransaction()) return;
    catchUp();
    step(checkpoint_);
    persistSoon(*this, true);
}

void SqliteStore::beginWrites() {
    transactionKeys_.clear();
    transactionCleared_ = false;
    transactionError_.clear();
    if (!step(begin_)) transactionError_ = sqlite3_errmsg(db_);  // the body then runs in memory only
}

bool SqliteStore::commitWrites() {
    if (!transactionLost() && !step(commit_)) {
        transactionError_ = sqlite3_errmsg(db_);
        if (!sqlite3_get_autocommit(db_)) step(rollback_);
    } else if (transactionError_.empty()) {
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
    if (!sqlite3_get_autocommit(db_)) step(rollback_);
    // The memory is put back as it was before the body, so the body's keys are where the file is, unless
    // they were behind already.
    transactionKeys_.clear();
    transactionCleared_ = false;
}

// SQLite rolls a transaction back by itself after some failures (a full disk, an I/O error), and so does a failed
// write here: whatever the body writes after that is kept in memory and marked, not committed piecemeal.
bool SqliteStore::transactionLost() const { return inTransaction() && sqlite3_get_autocommit(db_); }

bool SqliteStore::step(sqlite3_stmt* statement) {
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
    std::string why = transactionError_.empty() ? sqlite3_errmsg(db_) : transactionError_;
    transactionError_.clear();
    step(checkpoint_);
    if (catchUp() || stopped_) return;
    stopped_ = true;
    printLine("saving stopped: could not " + std::string(what) + " in " + path_ + " (" + why +
              "); play goes on, and the save catches up as soon as it can be written");
}

bool SqliteStore::catchUp() {
    if (unsavedChanges() == 0) return true;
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
    if (stopped_)
        printLine("saving resumed: " + std::to_string(written) + " change(s) written to " + path_);
    stopped_ = false;
    persistSoon(*this, false);
    if (afterWrite) afterWrite(WriteEvent::Commit);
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

// Best effort, for the memory fallback: whatever a read-only look at the save still shows.
std::map<std::string, int> readWhatCanBeRead(const std::string& path) {
    std::map<std::string, int> values;
    sqlite3* db = nullptr;
    if (exists(path) && sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        readValues(db, values).rc != SQLITE_OK)
        values.clear();
    sqlite3_close(db);
    return values;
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

}  // namespace

std::unique_ptr<Store> openStore(const std::string& dir, std::string* warning, bool* inUse) {
    std::string path = (fs::path(dir) / SqliteStore::kFileName).string();
    std::vector<std::string> told;
    auto tell = [&](const std::string& message) {
        printLine(message);
        told.push_back(message);
        if (warning) {
            *warning = told[0];
            for (size_t i = 1; i < told.size(); ++i) *warning += "; " + told[i];
        }
    };
    auto fallBack = [&](const std::string& why) -> std::unique_ptr<Store> {
        tell(why + "; progress will not be saved this session");
        return std::make_unique<MemoryStore>(readWhatCanBeRead(path));
    };
    if (warning) warning->clear();
    if (inUse) *inUse = false;

    std::string reason;
    if (!folderWritable(dir, &reason)) return fallBack("the save folder " + dir + " cannot be written (" + reason + ")");

    // The lock comes first: a second copy must not so much as set a file aside.
    std::string lockPath = (fs::path(dir) / SqliteStore::kLockName).string();
    std::string asideError;
    if (!plainOrAbsent(lockPath)) {
        std::string aside = setAside(lockPath, &asideError, {""});
        if (aside.empty())
            return fallBack("the save's lock " + lockPath + " is not a plain file and could not be moved aside (" +
                            asideError + ")");
        tell("the save's lock " + lockPath + " was not a plain file; it was kept as " + aside);
    }
    bool held = false;
    struct Lock {
        int fd;
        ~Lock() {
            if (fd >= 0) ::close(fd);
        }
        int release() { return std::exchange(fd, -1); }
    } lock{lockFolder(dir, &held, &reason)};
    if (lock.fd < 0) {
        if (!held) return fallBack("the save folder " + dir + " cannot be locked (" + reason + ")");
        tell("the save folder " + dir + " is in use by another copy of the game; this copy does not touch it");
        if (inUse) *inUse = true;
        return nullptr;
    }

    // A save, log or shared-memory file that is a link (or no plain file at all) is set aside with the others.
    const char* trio[] = {"", "-wal", "-shm"};
    if (std::any_of(std::begin(trio), std::end(trio), [&](const char* suffix) { return !plainOrAbsent(path + suffix); })) {
        std::string aside = setAside(path, &asideError);
        if (aside.empty())
            return fallBack("the save " + path + " is not a plain file of the save folder and could not be moved aside (" +
                            asideError + ")");
        tell("the save " + path + " (or its log) was a link or not a plain file; it was kept as " + aside +
             " and a new save was started");
    }

    SqliteStore::OpenFailure failure = SqliteStore::OpenFailure::None;
    std::unique_ptr<SqliteStore> store = SqliteStore::open(dir, &failure, &reason);
    if (store) {
        store->lockFd_ = lock.release();
        return store;
    }
    if (failure != SqliteStore::OpenFailure::Damaged)
        return fallBack("the save " + path + " cannot be used (" + reason + ")");

    std::string renameError;
    std::string aside = setAside(path, &renameError);
    if (aside.empty())
        return fallBack("the save " + path + " is damaged (" + reason + ") and could not be moved aside (" +
                        renameError + ")");
    std::string damaged = "the save " + path + " is damaged (" + reason + "); it was kept as " + aside;
    store = SqliteStore::open(dir, &failure, &reason);
    if (!store) return fallBack(damaged + ", but a new save cannot be created (" + reason + ")");
    store->lockFd_ = lock.release();
    tell(damaged + " and a new save was started");
    return store;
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
