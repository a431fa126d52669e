// A file system for the save's tests that fails on cue, the way SQLite tests itself: it passes every call to
// the real one and makes chosen writes or syncs fail (an I/O error) or report a full disk for a stretch.
// Registered as the default while a FaultVfs lives, so the game's own openStore() uses it unchanged.
#pragma once

#include <sqlite3.h>

#include <cstring>

// The failures to hand out and the counters they are matched against. Indices start at 0 and run
// over all files together, so failWrite = 0 fails the very first write; -1 matches none.
struct FaultPlan {
    long writes = 0;  // writes seen so far (every file: the save, its log)
    long syncs = 0;
    long failWrite = -1;  // this write fails with an I/O error
    long failSync = -1;   // this sync fails
    long fullFrom = -1;   // writes from here ...
    long fullUntil = -1;  // ... to before here report a full disk
    long failures = 0;    // failures handed out

    // The stretch is half open: fullFrom 3 and fullUntil 5 hit writes 3 and 4, and equal ends hit
    // nothing.
    bool writeFails(long n) const { return n == failWrite || (n >= fullFrom && n < fullUntil); }
    // True once the planned indices are all behind. A counter is one ahead of the last index seen,
    // so failWrite 4 has happened when writes is 5; with nothing planned this holds from the
    // start.
    bool over() const { return writes >= fullUntil && writes > failWrite && syncs > failSync; }
};

class FaultVfs {
public:
    // Static because SQLite's file methods receive only the file. Fill it in after constructing a
    // FaultVfs, since the constructor resets it.
    static inline FaultPlan plan;

    FaultVfs() {
        real_ = sqlite3_vfs_find(nullptr);
        vfs_ = *real_;
        vfs_.zName = "twofold-faults";
        // SQLite allocates szOsFile bytes for each file: room for the wrapper and, right behind
        // it, the real file.
        vfs_.szOsFile = int(sizeof(File)) + real_->szOsFile;
        vfs_.pAppData = this;
        vfs_.xOpen = &FaultVfs::open;
        plan = {};
        sqlite3_vfs_register(&vfs_, 1);
    }
    // Connections opened through this VFS must be closed first: they keep using vfs_, which goes
    // away with the object.
    ~FaultVfs() {
        sqlite3_vfs_unregister(&vfs_);
        sqlite3_vfs_register(real_, 1);
    }
    FaultVfs(const FaultVfs&) = delete;
    FaultVfs& operator=(const FaultVfs&) = delete;

private:
    struct File {
        // Must come first, because SQLite's sqlite3_file pointer is cast to File.
        sqlite3_file base;
        sqlite3_file* real;
    };
    static sqlite3_file* real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }

    static int open(sqlite3_vfs* vfs, const char* name, sqlite3_file* f, int flags, int* outFlags) {
        FaultVfs* self = static_cast<FaultVfs*>(vfs->pAppData);
        File* file = reinterpret_cast<File*>(f);
        file->real = reinterpret_cast<sqlite3_file*>(file + 1);
        // SQLite calls xClose only on a file whose pMethods is set, so base follows what the real
        // open left there, even when that open failed.
        file->base.pMethods = nullptr;
        int rc = self->real_->xOpen(self->real_, name, file->real, flags, outFlags);
        if (file->real->pMethods) {
            // Built once, from the first file opened, and shared by later ones; each call still
            // goes through its own file's real methods.
            static sqlite3_io_methods methods = makeMethods(file->real->pMethods);
            file->base.pMethods = &methods;
        }
        return rc;
    }

    static sqlite3_io_methods makeMethods(const sqlite3_io_methods* r) {
        sqlite3_io_methods m{};
        m.iVersion = r->iVersion;
        m.xClose = [](sqlite3_file* f) {
            int rc = real(f)->pMethods->xClose(real(f));
            f->pMethods = nullptr;
            return rc;
        };
        m.xRead = [](sqlite3_file* f, void* p, int n, sqlite3_int64 o) { return real(f)->pMethods->xRead(real(f), p, n, o); };
        m.xWrite = [](sqlite3_file* f, const void* p, int n, sqlite3_int64 o) {
            // Failed writes count too, so retries move a full-disk stretch towards its end. A
            // failed write never reaches the real file.
            long index = plan.writes++;
            if (plan.writeFails(index)) {
                ++plan.failures;
                // failWrite wins when it falls inside the full-disk stretch.
                return index == plan.failWrite ? SQLITE_IOERR_WRITE : SQLITE_FULL;
            }
            return real(f)->pMethods->xWrite(real(f), p, n, o);
        };
        m.xTruncate = [](sqlite3_file* f, sqlite3_int64 s) { return real(f)->pMethods->xTruncate(real(f), s); };
        m.xSync = [](sqlite3_file* f, int flags) {
            if (plan.syncs++ == plan.failSync) {
                ++plan.failures;
                return SQLITE_IOERR_FSYNC;
            }
            return real(f)->pMethods->xSync(real(f), flags);
        };
        m.xFileSize = [](sqlite3_file* f, sqlite3_int64* s) { return real(f)->pMethods->xFileSize(real(f), s); };
        m.xLock = [](sqlite3_file* f, int l) { return real(f)->pMethods->xLock(real(f), l); };
        m.xUnlock = [](sqlite3_file* f, int l) { return real(f)->pMethods->xUnlock(real(f), l); };
        m.xCheckReservedLock = [](sqlite3_file* f, int* o) { return real(f)->pMethods->xCheckReservedLock(real(f), o); };
        m.xFileControl = [](sqlite3_file* f, int op, void* a) { return real(f)->pMethods->xFileControl(real(f), op, a); };
        m.xSectorSize = [](sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); };
        m.xDeviceCharacteristics = [](sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); };
        // These methods exist only from the given versions on; the copied iVersion tells SQLite
        // which ones it may call.
        if (r->iVersion >= 2) {
            m.xShmMap = [](sqlite3_file* f, int i, int s, int e, void volatile** p) {
                return real(f)->pMethods->xShmMap(real(f), i, s, e, p);
            };
            m.xShmLock = [](sqlite3_file* f, int o, int n, int fl) { return real(f)->pMethods->xShmLock(real(f), o, n, fl); };
            m.xShmBarrier = [](sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); };
            m.xShmUnmap = [](sqlite3_file* f, int d) { return real(f)->pMethods->xShmUnmap(real(f), d); };
        }
        if (r->iVersion >= 3) {
            m.xFetch = [](sqlite3_file* f, sqlite3_int64 o, int n, void** p) { return real(f)->pMethods->xFetch(real(f), o, n, p); };
            m.xUnfetch = [](sqlite3_file* f, sqlite3_int64 o, void* p) { return real(f)->pMethods->xUnfetch(real(f), o, p); };
        }
        return m;
    }

    sqlite3_vfs* real_ = nullptr;
    sqlite3_vfs vfs_{};
};
