/*
 * Keeps a list of named moments, each stamped with the elapsed time and resident memory from
 * functions that callers can also use directly; marks made while recording is off are dropped.
 */
#include "platform/StartupTrace.h"

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <mutex>

namespace {
using Clock = std::chrono::steady_clock;
// Taken while the program's statics start, before main.
const Clock::time_point processStart = Clock::now();
bool on = false;
std::mutex guard;  // the data check marks its end from a thread of its own
std::vector<startupTrace::Mark>& list() {
    static std::vector<startupTrace::Mark> marks;
    return marks;
}
}  // namespace

double msSinceProcessStart() { return std::chrono::duration<double, std::milli>(Clock::now() - processStart).count(); }

double peakRssMb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    // Linux gives ru_maxrss in KiB, so 204800 becomes 200 MB.
    return double(u.ru_maxrss) / 1024.0;
}

double residentMb() {
#ifdef __EMSCRIPTEN__
    return 0;
#else
    long pages = 0, resident = 0;
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return 0;
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
    // statm counts pages: 25600 resident pages of 4096 bytes give 100 MB.
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
#endif
}

namespace startupTrace {

void enable(bool enable) { on = enable; }
bool enabled() { return on; }

void mark(const std::string& what) {
    if (!on) return;
    // Measured before taking the lock, so waiting for it does not inflate the time; marks from two
    // threads can therefore land slightly out of time order.
    Mark m{what, msSinceProcessStart(), residentMb()};
    std::lock_guard<std::mutex> lock(guard);
    list().push_back(std::move(m));
}

const std::vector<Mark>& marks() { return list(); }

}  // namespace startupTrace
