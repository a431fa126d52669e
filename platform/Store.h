// Store: the player's saved progress, integer values under the game's string keys.
// The game reads and writes it through core/'s save-key names; app/ opens it once with openStore().
//
// Sections: Store; MemoryStore; SqliteStore; opening; where saves live.
//
// Every store keeps the whole save in memory, so get() is a map lookup and never touches the disk. The SQLite
// store writes each change at once, in its own commit, on the frame thread (a few tens of microseconds). The
// automatic WAL checkpoint would stall a frame for ~10 ms once per thousand commits, so it is off: the game calls
// checkpoint() at scene loads, on pause, when going to the background and at exit.
//
// Errors never throw: they print one line to stderr and the store keeps serving the values it holds. A change
// that could not be written (a full disk, an I/O error) stays marked, and every marked change is written in one
// transaction as soon as writing works again: at the next change, checkpoint or close. Saving stopping and
// saving resuming are one line each, with nothing in between.
//
// One copy of the game per save folder: openStore() takes an advisory lock on dir/save.lock first (the system
// drops it when the process ends, however it ends); a second copy is refused and never writes.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// ---------------------------------------------------------------------------------------------------------
// Store
class Store {
public:
    virtual ~Store() = default;
    Store() = default;
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    int get(const std::string& key) const;  // 0 when missing
    bool has(const std::string& key) const;
    std::vector<std::pair<std::string, int>> all() const;  // sorted by key

    virtual void set(const std::string& key, int value) = 0;
    virtual void clearAll() = 0;

    // Runs the body's changes as one atomic step: after a crash either all of them are saved or none. A call
    // inside another transaction just runs its body as part of the outer one. If the body throws, its changes
    // are undone (on disk and in memory) and the exception goes on to the caller.
    void transaction(const std::function<void()>& body);
    bool inTransaction() const { return inTransaction_; }

    // Crash tests stop the process at chosen points of a save: called after each change is handed to the
    // database inside a transaction (inTransaction() says so) or written outside one, and after each commit
    // that reached the file. A write that failed calls nothing until the catch-up that saves it commits.
    enum class WriteEvent { Change, Commit };
    std::function<void(WriteEvent)> afterWrite;

    virtual void checkpoint() {}  // folds the write-ahead log into the file; call at safe moments only
    virtual std::string describe() const = 0;  // where the save lives, for messages and the debug window

protected:
    virtual void beginWrites() {}
    virtual bool commitWrites() { return true; }  // false when the changes are not in the file (yet)
    virtual void rollbackWrites() {}

    std::map<std::string, int> values_;  // the whole save; the source of every read

private:
    bool inTransaction_ = false;
};

// ---------------------------------------------------------------------------------------------------------
// MemoryStore: tests, scenarios, and the fallback when the save folder cannot be written.
class MemoryStore final : public Store {
public:
    MemoryStore() = default;
    explicit MemoryStore(std::map<std::string, int> values) { values_ = std::move(values); }

    void set(const std::string& key, int value) override { values_[key] = value; }
    void clearAll() override { values_.clear(); }
    std::string describe() const override { return "memory"; }
};

// ---------------------------------------------------------------------------------------------------------
// SqliteStore: dir/save.db, one table kv(key, value), WAL journal, synchronous=NORMAL (a power cut may lose the
// last few commits but never damages the file; a crash of the game loses nothing that set() returned from).
class SqliteStore final : public Store {
public:
    static constexpr const char* kFileName = "save.db";
    static constexpr const char* kLockName = "save.lock";

    // Why an open failed: openStore() sets a damaged file aside, and plays from memory for the others.
    enum class OpenFailure { None, Damaged, InUse, ReadOnly, Unavailable };

    // Opens or creates dir/save.db and reads every value. Null on failure, with the reason and a message.
    static std::unique_ptr<SqliteStore> open(const std::string& dir, OpenFailure* failure, std::string* message);
    ~SqliteStore() override;

    void set(const std::string& key, int value) override;
    void clearAll() override;
    void checkpoint() override;  // writes what is behind, then PRAGMA wal_checkpoint(TRUNCATE)
    std::string describe() const override { return path_; }

    // Changes held in memory that the file does not have yet (0 while saving works).
    size_t unsavedChanges() const { return clearUnsaved_ ? values_.size() + 1 : unsaved_.size(); }

private:
    SqliteStore(sqlite3* db, std::string path) : db_(db), path_(std::move(path)) {}
    bool prepareStatements();
    void beginWrites() override;
    bool commitWrites() override;
    void rollbackWrites() override;
    bool step(sqlite3_stmt* statement);  // steps to the end and resets
    bool write(const std::string& key, int value);
    void markUnsaved(const std::string& key);
    void lose();
    void failed(const char* what);  // a write failed: fold the log in, try again, and report once if still behind
    bool catchUp();                 // writes every unsaved change in one transaction
    bool transactionLost() const;

    sqlite3* db_ = nullptr;
    std::string path_;
    sqlite3_stmt* upsert_ = nullptr;
    sqlite3_stmt* deleteAll_ = nullptr;
    sqlite3_stmt* deleteOne_ = nullptr;
    sqlite3_stmt* begin_ = nullptr;
    sqlite3_stmt* commit_ = nullptr;
    sqlite3_stmt* rollback_ = nullptr;
    sqlite3_stmt* checkpoint_ = nullptr;
    int lockFd_ = -1;  // the folder's lock, held while the store is open

    // What the file is behind the memory by: keys whose last write failed, and whether a clear was lost (then
    // the whole save is written again). Changes inside a transaction are noted too, in case its commit fails.
    std::set<std::string> unsaved_;
    bool clearUnsaved_ = false;
    std::set<std::string> transactionKeys_;
    bool transactionCleared_ = false;
    std::string transactionError_;  // why a write inside the open transaction failed, for the report
    bool stopped_ = false;  // "saving stopped" was said, and "saving resumed" is owed

    friend std::unique_ptr<Store> openStore(const std::string&, std::string*, bool*);
};

// ---------------------------------------------------------------------------------------------------------
// Opening
//
// Opens dir/save.db (creating the folder when missing) and checks it. A damaged, truncated, foreign or
// unreadable file is renamed to save.db.damaged-YYYYmmdd-HHMMSS[-N] (never over an existing file) and play starts
// on a fresh save. When the folder cannot be written the game plays on a MemoryStore holding whatever could be
// read. Either way one line goes to stderr and, when given, into *warning (empty when all went well).
//
// A save file, log or lock that is a symbolic link (it would make the game write outside the folder) or not a
// regular file is set aside the same way, before anything opens it.
//
// When another copy of the game holds the folder's lock, nothing is opened and nothing is written: the result is
// null, *inUse is set (when given) and *warning says so.
std::unique_ptr<Store> openStore(const std::string& dir, std::string* warning = nullptr, bool* inUse = nullptr);

// ---------------------------------------------------------------------------------------------------------
// Where saves live: $XDG_DATA_HOME/twofold-town/, else $HOME/.local/share/twofold-town/ (with a trailing slash).
std::string userDataDir();
