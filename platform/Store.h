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
// One copy of the game per save folder: openStore() takes advisory locks on the folder itself and on
// dir/save.lock first (the system drops them when the process ends, however it ends); a second copy is refused
// and never writes, even when save.lock was deleted.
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
//
// Only damage is damage: a file that fails the integrity check, is no database, or is another program's. A full
// disk, an I/O error, a folder that cannot be written or a file that cannot be opened say nothing about the save:
// the store then plays from what it could read and saves as soon as the folder takes writes again (see the
// states drawn in Store.cpp). A save file, log or folder removed or replaced while playing is noticed at the
// next write and the whole game is written again.
class SqliteStore final : public Store {
public:
    static constexpr const char* kFileName = "save.db";
    static constexpr const char* kLockName = "save.lock";

    ~SqliteStore() override;

    void set(const std::string& key, int value) override;
    void clearAll() override;
    void checkpoint() override;  // writes what is behind, then PRAGMA wal_checkpoint(TRUNCATE)
    std::string describe() const override { return path_; }

    // Changes held in memory that the file does not have yet (0 while saving works).
    size_t unsavedChanges() const { return clearUnsaved_ ? values_.size() + 1 : unsaved_.size(); }
    // False while no file is open: the save could not be opened or was lost, and is tried again at writes.
    bool attached() const { return db_ != nullptr; }

    struct FileId {
        bool present = false;
        unsigned long long device = 0, inode = 0;
    };

private:
    explicit SqliteStore(std::string dir);
    enum class Attach { Attached, InUse, Unavailable, Unreadable };
    // Locks the folder and opens the file, setting aside what must not be opened; lines go to tell().
    Attach attach(const std::function<void(const std::string&)>& tell, std::string* reason);
    bool connect(std::string* reason, bool* damaged);        // opens the file as it is and reads every value
    void detach();                                          // closes the file and lets the folder's lock go
    bool retryAttach(bool now);                             // while detached: at most once a second unless now
    bool stillThere();                                      // the file and its log are the ones opened
    bool ready(bool now);  // before a write outside a transaction: notices a lost save, retries a detached one
    void lost();            // the file went while playing: detached, and everything is owed to the next file
    void settled(size_t written);  // everything is in the file: Saving
    void noteFiles();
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
    std::string dir_, path_;
    sqlite3_stmt* upsert_ = nullptr;
    sqlite3_stmt* deleteAll_ = nullptr;
    sqlite3_stmt* deleteOne_ = nullptr;
    sqlite3_stmt* begin_ = nullptr;
    sqlite3_stmt* commit_ = nullptr;
    sqlite3_stmt* rollback_ = nullptr;
    sqlite3_stmt* checkpoint_ = nullptr;
    int lockFd_ = -1;        // dir/save.lock, held while the store is open
    int folderLockFd_ = -1;  // the folder itself, held too: deleting save.lock does not free the save
    int dirFd_ = -1;         // the folder, for a path too long for SQLite (opened as /proc/self/fd/N/save.db)
    FileId files_[3];        // save.db, -wal, -shm as opened
    bool createdFile_ = false;  // the last connect() made a new file
    double lastTry_ = -1e9;
    bool firstOpen_ = true;  // the first connect() reads the file into memory; later ones write memory out  // seconds (steady clock) of the last attempt to open the save again

    // What the file is behind the memory by: keys whose last write failed, and whether a clear was lost (then
    // the whole save is written again). Changes inside a transaction are noted too, in case its commit fails.
    std::set<std::string> unsaved_;
    bool clearUnsaved_ = false;
    std::set<std::string> transactionKeys_;
    bool transactionCleared_ = false;
    std::string transactionError_;  // why a write inside the open transaction failed, for the report
    enum class State { Saving, Stopped, Detached };  // drawn in Store.cpp
    State state_ = State::Detached;
    bool owed_ = false;  // a line said saving had stopped (or the save could not be opened): "resumed" is owed

    friend std::unique_ptr<Store> openStore(const std::string&, std::string*, bool*);
};

// ---------------------------------------------------------------------------------------------------------
// Opening
//
// Opens dir/save.db (creating the folder when missing) and checks it. A damaged, truncated or foreign file is
// renamed to save.db.damaged-YYYYmmdd-HHMMSS[-N] (never over an existing file) and play starts on a fresh save.
// When the folder cannot be written or the file cannot be opened (a full disk, an I/O error, a read-only folder)
// the save stays where it is: play goes on from what could be read and is saved as soon as writing works. Only
// when the file cannot even be read does the game play on a MemoryStore that saves nothing this session. Either
// way one line goes to stderr and, when given, into *warning (empty when all went well).
//
// A save file, log or lock that is a symbolic link (it would make the game write outside the folder), has other
// names (a hard link) or is not a regular file is set aside the same way, before anything opens it.
//
// When another copy of the game holds the folder's lock, nothing is opened and nothing is written: the result is
// null, *inUse is set (when given) and *warning says so.
std::unique_ptr<Store> openStore(const std::string& dir, std::string* warning = nullptr, bool* inUse = nullptr);

// ---------------------------------------------------------------------------------------------------------
// Where saves live: $XDG_DATA_HOME/twofold-town/, else $HOME/.local/share/twofold-town/ (with a trailing slash).
std::string userDataDir();
