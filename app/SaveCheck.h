// Crash-safety support for the kill harness (tools/killtest.py): a look at the save a killed game left behind,
// and a way to make the game die at a chosen write of a multi-write save step.
#pragma once
#include <string>

class Store;

// twofold --check-save DIR: runs SQLite's full integrity check on DIR/save.db through a read-only connection,
// then opens it the way the game's next start will (openStore), and prints one JSON object to stdout:
// {"ok": true, "integrity": "ok", "warning": "", "keys": {"money": 120, ...}}. Exit status 0 when the file
// passes and opens without a warning, 1 otherwise. Opening folds the log into the file, as a start would.
int runSaveCheck(const std::string& dir);

// twofold --crash-in-save-step N: the process kills itself (SIGKILL, as a phone's task killer would) right
// after the N-th change written inside the first store transaction, or right after that transaction's commit
// when it has fewer changes. The game's one transaction is the win reset, so this stops it mid-step.
void armCrashInSaveStep(Store& store, long n);

// twofold --save-journal FILE: after every commit (a change outside a transaction, or a transaction's end) the
// whole save is appended to FILE as one JSON line, so a harness that kills the game knows the last committed
// state exactly. Installed after armCrashInSaveStep, so a crash at a commit comes after its line.
void armSaveJournal(Store& store, const std::string& path);
