// The start-up's timeline: named moments with the time since the process started and the memory it held
// then, kept only while someone asked for them (the window's --startup-report). Where the time and memory
// of a start go: the data check, the save, the window and its GL context, each shader program, each frame
// until the start screen is up.
#pragma once
#include <string>
#include <vector>

namespace startupTrace {

struct Mark {
    std::string what;
    double ms;     // since the process started
    double rssMb;  // resident then
};

void enable(bool on);
bool enabled();
// Adds a moment to the timeline when it is kept (from any thread); costs nothing otherwise.
void mark(const std::string& what);
// Read once the start is over, when nothing marks any more.
const std::vector<Mark>& marks();

}  // namespace startupTrace

// Milliseconds since the program's statics started (before main), and the process's peak and present
// resident memory in MB.
double msSinceProcessStart();
double peakRssMb();
double residentMb();
