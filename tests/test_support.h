// What the tests share beside a fresh folder (test_temp_dir.h): a whole file read, a copy of the shipped data
// to edit, a command run through the shell with what it printed, and the switch to the long forms.
#pragma once

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "test_temp_dir.h"

// TWOFOLD_LONG=1 runs the long forms of the soak, fuzz and kill tests instead of their short CI forms.
inline bool longRun() {
    const char* v = std::getenv("TWOFOLD_LONG");
    return v && std::string(v) == "1";
}

// The whole file, byte for byte; empty when it cannot be read.
inline std::string readText(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A fresh folder holding a copy of the shipped data/, for a test that edits the game's own files.
struct ShippedDataCopy : TempDir {
    explicit ShippedDataCopy(const std::string& prefix = "twofold-data") : TempDir(prefix) {
        std::filesystem::copy(std::string(TWOFOLD_SOURCE_DIR) + "/data", path, std::filesystem::copy_options::recursive);
    }
};

// One word for the shell, whatever it holds.
inline std::string quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The start of a command line that runs what follows it under a virtual X server of its own: a display
// number from the shell's process number (the next free one when that is taken), and a server that does not
// reset when its last client leaves. A reset signals xvfb-run once more; with many side by side, about one in
// ten then failed its own clean-up (exit 5, "problem while cleaning up temporary directory") and left its
// server running.
inline std::string underXvfb() { return "xvfb-run -a -n $(( $$ % 500 + 100 )) -s '-screen 0 1280x1024x24 -noreset' "; }

struct Ran {
    int status = -1;  // the exit status, or -1 when it did not exit (a signal)
    std::string out, err;
};

// Runs a command line through the shell and keeps what it printed on each stream. The command is given the
// standard streams only: a descriptor the suite itself was handed (a lock held by whatever started the
// suite) must not stay open in a server the command leaves running, such as an X server that xvfb-run failed
// to stop, where it would hold that lock long after the suite ended.
inline Ran runCommand(const std::string& command) {
    TempDir dir("twofold-run");
    const std::filesystem::path out = dir.path / "out", err = dir.path / "err";
    const std::string line = "( " + command + "\n) >" + quoted(out.string()) + " 2>" + quoted(err.string());
    int status = -1;
    if (pid_t child = fork(); child == 0) {
        closefrom(3);
        execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    } else if (child > 0) {
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }
    Ran r;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = readText(out);
    r.err = readText(err);
    return r;
}
