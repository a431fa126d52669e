// A save file looked at from outside the game, as a crash investigator (or another program) would.
#pragma once

#include <sqlite3.h>

#include <string>

// A second connection straight to the file, as a crash investigator would open it. Returns the first column of
// the first row, or "<none>".
inline std::string rawQuery(const std::string& file, const std::string& sql) {
    sqlite3* db = nullptr;
    std::string result = "<none>";
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK) {
            if (sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_text(statement, 0))
                result = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
            sqlite3_finalize(statement);
        } else {
            result = std::string("<error: ") + sqlite3_errmsg(db) + ">";
        }
    }
    sqlite3_close(db);
    return result;
}

