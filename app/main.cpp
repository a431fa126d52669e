// twofold: the game. Window by default; --headless for tests, scenarios, the automatic player and benchmarks.
#include <csignal>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "app/App.h"
#include "platform/FloatChars.h"

static const char* kUsage =
    "usage: twofold [--headless] [--frames N] [--seconds S] [--data DIR] [--save-dir DIR] [--seed N]\n"
    "               [--scene NAME] [--script FILE] [--autoplay [--until win|level:N]] [--record FILE]\n"
    "               [--replay FILE [--replay-any-data]] [--state-hash] [--screenshot FILE.png] [--startup-report]\n"
    "               [--watch | --no-watch] [--inspect]   (window: live reload of data/, on in a development\n"
    "               run; the inspector, also F1) [--data-checked]   (window: data checked whole as it was packed)\n"
    "       twofold --headless --audit [--levels 1-10] [--sizes 540x960,540x1170,540x1200,720x960] [--seed N]\n"
    "               [--every K] [--audit-shots DIR] [--seconds S]   (the frame audit; JSON report on stdout)\n"
    "       twofold --describe [--schema DIR]   (the data's types; with DIR, their JSON Schemas)\n"
    "       twofold --bench FRAMES [--seed N] [--bench-content 1..64] [--bench-bare-bullet] [--bench-level1-only]\n";

namespace {
// Memory held back for the way out of an out-of-memory failure. The first allocation that fails frees it and
// fails: the unwinding that follows runs destructors that allocate as they go (a JSON value takes its
// children apart on a stack of its own), and without room for them a destructor's failure aborts the game
// instead of letting it end with its one line. (Natively the executable's own malloc ends the game at the
// first failure before anything unwinds, app/OutOfMemory.cpp; this serves the builds without it: the
// sanitized ones and the web's.)
char* gRainyDay = nullptr;
constexpr size_t kRainyDayBytes = size_t(1) << 20;

void outOfMemory() {
    delete[] gRainyDay;
    gRainyDay = nullptr;
    std::set_new_handler(nullptr);
    throw std::bad_alloc();
}
}  // namespace

int main(int argc, char** argv) {
    pinNumbersToC();  // the window's start-up sets the process's locale; numbers here never follow it
    std::vector<std::string> args(argv + 1, argv + argc);
    AppOptions options;
    std::string error;
    if (!parseAppOptions(args, options, error)) {
        if (error == "help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        std::fprintf(stderr, "twofold: %s (twofold --help lists the options)\n", error.c_str());
        return 2;
    }
    // A file-size limit (ulimit -f) makes a write fail with EFBIG, which every writer reports, rather than
    // ending the game without a word.
    std::signal(SIGXFSZ, SIG_IGN);
    gRainyDay = new char[kRainyDayBytes];
    std::set_new_handler(outOfMemory);
    try {
        return runApp(options);
    } catch (const std::bad_alloc&) {
        // Every change to the save is its own commit or an all-or-nothing transaction, so nothing half-done
        // is left behind by the way out.
        std::fputs("twofold: out of memory\n", stderr);
        return 1;
    }
}
