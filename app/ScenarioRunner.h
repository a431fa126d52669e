// The scenario runner: plays a JSON script of timed input, calls, sets, expectations and queries against
// the real game, headless, and reports in one JSON object on standard output.
//   exit 0: every expectation held; 1: one failed (the run still goes to the end); 2: a script or data error.
#pragma once
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

class GameSession;

// Drives the game with pointer input only, one frame at a time (the automatic player).
class FramePlayer {
public:
    virtual ~FramePlayer() = default;
    // Queues this frame's input; called before each frame runs.
    virtual void beforeFrame() = 0;
    // The goal it was given is reached (never, for a player told to play on).
    virtual bool done() const = 0;
    // What it is doing now, for logs and reports ("start", "hole", "junk", "site", "upgrade", ...).
    virtual std::string activity() const = 0;
};
using FramePlayerFactory = std::function<std::unique_ptr<FramePlayer>(GameSession&)>;

struct ScenarioOptions {
    std::string dataDir;
    bool dataGiven = true;               // false: dataDir is the game's own data, not named by --data, and an
                                         // edit step's save does not write there
    std::string saveDir;                 // empty: the store lives in memory
    std::optional<uint32_t> seed;        // overrides the script's
    double watchdogSeconds = 4 * 3600;   // game time after which a script is stopped
    double watchdogRealSeconds = 1200;   // wall-clock time after which a script is stopped
    FramePlayerFactory autoplayer;       // for the "autoplay" step
    std::string recordPath;              // write the run's input here
    bool stateHash = false;              // add "stateHash" to the report
};

struct ScenarioResult {
    int exitCode = 0;
    nlohmann::json report;
    std::string error;  // the one-line message for exit 2
};

// The bounds of a run's settings, for scripts and recordings alike.
inline constexpr double kShortestFrame = 0.001, kLongestFrame = 0.1;  // frameTime, seconds
inline constexpr int kLargestImage = 4096;                            // screen and screenshot sides, pixels

// Checks a script's shape; false with "step N: ..." in `error`.
bool checkScenario(const nlohmann::json& script, std::string& error);
// Checks a recording (--record's output) the same way before it is replayed: its settings, and that every
// frame is a list of input events the game writes; false with "frame N, event K: ..." in `error`.
bool checkRecording(const nlohmann::json& recording, std::string& error);
// What differs between the game and data a recording was made with and these (the game's version, each
// data file it read: changed, or no longer readable), a line each; empty when they are the same.
std::vector<std::string> recordingDataDifferences(const nlohmann::json& recording, const class DataLibrary& data);
ScenarioResult runScenario(const nlohmann::json& script, const ScenarioOptions& options);
// Reads the file, runs it, prints the report (stdout) or the error (stderr); returns the exit status.
int runScenarioFile(const std::string& path, const ScenarioOptions& options);

// Compares a value read from the game with an expectation step's comparison; `why` says what differed.
bool compareValues(const nlohmann::json& step, const nlohmann::json& actual, const nlohmann::json* other,
                   std::string& why);
