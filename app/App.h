// The game executable's start: options from the command line, the engine wired to its store, services and
// data, the data checked before anything runs, and the loop (window or headless).
#pragma once
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

class GameSession;

struct AppOptions {
    bool headless = false;
    std::optional<long> frames;           // stop after this many frames
    std::optional<double> seconds;        // stop after this much game time
    std::string dataDir;                  // default: the data/ folder next to the sources or the binary
    bool dataGiven = false;               // --data named it
    std::string saveDir;                  // default: the user's data directory (memory when headless)
    std::optional<uint32_t> seed;
    std::string script;                   // a scenario to play headless
    std::string scene;                    // first scene (default: the start-up scene)
    bool autoplay = false;
    std::string until;                    // autoplay goal: "win" or "level:N"
    std::string record, replay;
    bool replayAnyData = false;           // replay a recording made with other data or another version
    bool stateHash = false;
    bool describe = false;
    std::string schemaDir;                // with --describe: write the data's JSON Schemas here
    std::optional<long> bench;            // the whole-game benchmark over this many frames
    bool benchBareBullet = false;         // the benchmark also replays its Bullet world in a plain one
    bool benchLevel1Only = false;         // the benchmark ends when level 1 is won
    std::optional<int> benchContent;      // the benchmark's town: this many times level 1's objects and junk
    std::string checkSave;                // crash tests: check the save in this folder, print its keys, exit
    std::optional<double> soakReport;     // headless: a line of live counts to stderr every this many game seconds
    std::optional<long> crashInSaveStep;  // crash tests: die at this write of the first multi-write save step
    std::string saveJournal;              // crash tests: every committed state of the save, a line each
    std::string screenshot;               // window: save a capture here after the run
    std::string renderSounds;             // designer aid: every sound and loop as a WAV file in this folder
    std::string soundLog;                 // window: each effect's start in audio seconds, a JSON line each
    bool startupReport = false;           // window: a line when the first playable frame is shown, one at exit
    bool dataChecked = false;             // window: the data was checked whole when it was packed (the web page)
    int width = 540, height = 960;
    std::optional<bool> watch;            // window: live reload of data/ (default: on in a development run)
    bool inspect = false;                 // window: start with the inspector open (F1 toggles it)
    bool audit = false;                   // headless: the frame audit of whole levels (app/Audit.h)
    std::string auditLevels = "1";        // with --audit: "1-10", "1,4"
    std::string auditSizes = "540x960,540x1200";
    std::optional<long> auditEvery;       // with --audit: draw and check every K-th frame (default 10)
    std::string auditShots;               // with --audit: the worst cases' cropped pictures go here
};

// Parses the command line; false with a message for a bad one.
bool parseAppOptions(const std::vector<std::string>& args, AppOptions& out, std::string& error);
std::string defaultDataDir();
// A development run plays the data of a source checkout (a designer at work), not an installed copy.
bool isDevelopmentData(const std::string& dataDir);
// Reads and parses a JSON file; false with "<path>: <reason>".
bool readJsonFile(const std::string& path, nlohmann::json& out, std::string& error);
int runApp(const AppOptions& options);
// Checks the game's data before a run starts anything (GameSession::validateData); when it is refused,
// prints every fault and the line that says nothing was started, and returns false.
bool dataReadyToStart(GameSession& session, const std::string& firstScene, bool everyFile = true);

inline constexpr const char* kStartupScene = "StartScene";
