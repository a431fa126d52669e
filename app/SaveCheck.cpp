#include "app/SaveCheck.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "platform/Store.h"

namespace fs = std::filesystem;

namespace {

// Every line PRAGMA integrity_check gives, joined; "ok" for a sound file, "missing" when there is none yet.
std::string integrityOf(const std::string& path) {
    std::error_code ignored;
    if (!fs::exists(path, ignored)) return "missing";
    sqlite3* db = nullptr;
    std::string result;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        result = std::string("cannot open: ") + (db ? sqlite3_errmsg(db) : "out of memory");
        sqlite3_close(db);
        return result;
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr) != SQLITE_OK) {
        result = std::string("cannot check: ") + sqlite3_errmsg(db);
    } else {
        int rc;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
            const unsigned char* line = sqlite3_column_text(statement, 0);
            if (!result.empty()) result += "; ";
            result += line ? reinterpret_cast<const char*>(line) : "";
        }
        if (rc != SQLITE_DONE) result += std::string(result.empty() ? "" : "; ") + "check failed: " + sqlite3_errmsg(db);
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return result;
}

}  // namespace

int runSaveCheck(const std::string& dir) {
    std::string path = (fs::path(dir) / SqliteStore::kFileName).string();
    std::string integrity = integrityOf(path);
    nlohmann::json out = {{"integrity", integrity}, {"warning", ""}, {"keys", nlohmann::json::object()}};
    bool ok = integrity == "ok" || integrity == "missing";
    if (ok) {
        // Only a sound file is opened: a damaged one would be set aside, and the harness must see it as it is.
        std::string warning;
        std::unique_ptr<Store> store = openStore(dir, &warning);
        out["warning"] = warning;
        ok = warning.empty() && store;
        if (store) {
            out["store"] = store->describe();
            for (const auto& [key, value] : store->all()) out["keys"][key] = value;
        }
    }
    out["ok"] = ok;
    std::printf("%s\n", out.dump().c_str());
    return ok ? 0 : 1;
}

void armCrashInSaveStep(Store& store, long n) {
    store.afterWrite = [&store, n, writes = 0L](Store::WriteEvent event) mutable {
        if (event == Store::WriteEvent::Commit) {
            if (writes > 0) std::raise(SIGKILL);  // the step had fewer changes: die just after it is saved
            return;
        }
        if (store.inTransaction() && ++writes >= n) std::raise(SIGKILL);
    };
}

void armSaveJournal(Store& store, const std::string& path) {
    // Kept open for the life of the process, which ends by a kill more often than not.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::fprintf(stderr, "twofold: cannot write the save journal %s: %s\n", path.c_str(), std::strerror(errno));
        return;
    }
    store.afterWrite = [&store, fd, next = std::move(store.afterWrite)](Store::WriteEvent event) {
        if (event == Store::WriteEvent::Commit || !store.inTransaction()) {
            nlohmann::json state = nlohmann::json::object();
            for (const auto& [key, value] : store.all()) state[key] = value;
            std::string line = state.dump() + "\n";
            // One write() per line: a kill can cut only the last line short, never interleave two.
            [[maybe_unused]] ssize_t written = ::write(fd, line.data(), line.size());  // best effort
        }
        if (next) next(event);
    };
}
