// Runs the game refuses before it starts: bad options, scripts and recordings, and data files too large for
// their limits. Each gets one line on stderr naming what is wrong and exit status 2, creates nothing in its
// save folder, and stays within its memory bound (three times the file's size plus 64 MB) while refusing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "test_support.h"

namespace fs = std::filesystem;

namespace {

struct Refusal {
    int status = -1;  // exit status, or -1 for a signal or a hang
    std::string err;
    long peakKb = 0;
};

// Runs the game with `args` (stderr to a file), killed after 30 s; the child's own peak memory.
Refusal runGame(const std::vector<std::string>& args, const fs::path& scratch) {
    const fs::path err = scratch / "err";
    pid_t pid = fork();
    if (pid == 0) {
        std::FILE* e = std::freopen(err.c_str(), "w", stderr);
        std::FILE* o = std::freopen("/dev/null", "w", stdout);
        (void)e, (void)o;
        std::vector<char*> argv{const_cast<char*>(TWOFOLD_BINARY)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(TWOFOLD_BINARY, argv.data());
        _exit(127);
    }
    Refusal r;
    int status = 0;
    rusage usage{};
    for (int waited = 0; wait4(pid, &status, WNOHANG, &usage) == 0; waited += 10) {
        if (waited > 30000) {
            kill(pid, SIGKILL);
            wait4(pid, &status, 0, &usage);
            r.err = "still running after 30 s\n";
            return r;
        }
        usleep(10000);
    }
    if (WIFEXITED(status)) r.status = WEXITSTATUS(status);
    r.err = readText(err);
    r.peakKb = usage.ru_maxrss;
    return r;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// A data folder of one empty scene, scenes/Main.json, to start with.
void smallData(const fs::path& dir) {
    fs::create_directories(dir / "scenes");
    std::ofstream(dir / "scenes/Main.json") << "{\"objects\": []}\n";
}

struct RefusedRun {
    const char* name;
    std::vector<std::string> args;  // "{data}": the shipped data; "{scratch}": this run's folder; "{file}": the file
    std::string file;               // what "{file}" holds, when the run names one
    const char* where;              // the start of the line
    const char* what;               // a part of the rest
};

void PrintTo(const RefusedRun& c, std::ostream* os) { *os << c.name; }

const std::string kScript = "{scratch}/file.json";

const RefusedRun kRuns[] = {
    // The command line: numbers finite, whole where counted, and in range
    {"seed_too_large", {"--headless", "--frames", "1", "--seed", "99999999999999999999"}, "", "twofold: --seed needs a whole number from 0 to 4294967295", ""},
    {"frames_with_an_exponent", {"--headless", "--frames", "1e3"}, "", "twofold: --frames needs a whole number", "found 1e3"},
    {"frames_below_zero", {"--headless", "--frames", "-1"}, "", "twofold: --frames needs a whole number", "found -1"},
    {"seconds_not_a_number", {"--headless", "--seconds", "nan"}, "", "twofold: --seconds needs a number of seconds", "found nan"},
    {"seconds_infinite", {"--headless", "--seconds", "inf"}, "", "twofold: --seconds needs a number of seconds", "found inf"},
    {"bench_town_too_large", {"--bench", "10", "--bench-content", "65"}, "", "twofold: --bench-content needs a whole number from 1 to 64", ""},
    {"until_not_a_goal", {"--headless", "--frames", "5", "--autoplay", "--until", "lose"}, "", "twofold: bad --until goal lose", ""},
    {"data_folder_missing", {"--headless", "--frames", "5", "--data", "/nonexistent/twofold-data"}, "",
     "/nonexistent/twofold-data: no data folder there", ""},
    {"first_scene_missing", {"--headless", "--frames", "5", "--scene", "Elsewhere"}, "", "scenes/Elsewhere.json: file not found under ", ""},
    // An empty value is no value, not the option left out
    {"empty_script", {"--script", ""}, "", "twofold: --script needs a value, found an empty one", ""},
    {"empty_replay", {"--replay", ""}, "", "twofold: --replay needs a value, found an empty one", ""},
    {"empty_record", {"--headless", "--frames", "5", "--record", ""}, "", "twofold: --record needs a value, found an empty one", ""},
    {"empty_data", {"--headless", "--frames", "5", "--data", ""}, "", "twofold: --data needs a value, found an empty one", ""},
    {"empty_scene", {"--headless", "--frames", "5", "--scene", ""}, "", "twofold: --scene needs a value, found an empty one", ""},
    {"empty_until", {"--headless", "--autoplay", "--until", ""}, "", "twofold: --until needs a value, found an empty one", ""},
    {"empty_screenshot", {"--headless", "--frames", "5", "--screenshot", ""}, "", "twofold: --screenshot needs a value, found an empty one", ""},
    {"empty_save_dir", {"--headless", "--frames", "5", "--save-dir", ""}, "", "twofold: --save-dir needs a value, found an empty one", ""},
    {"empty_seed", {"--headless", "--frames", "5", "--seed", ""}, "", "twofold: --seed needs a value, found an empty one", ""},
    // Scripts: settings in range, a step does one thing
    {"script_frame_time_too_small", {"--script", kScript}, R"({"frameTime": 1e-300, "steps": []})", "scenario ",
     "frameTime must be a number of seconds from 0.001 to 0.1"},
    {"script_frame_time_too_large", {"--script", kScript}, R"({"frameTime": 0.5, "steps": []})", "scenario ", "frameTime must be"},
    {"script_screenshot_too_large", {"--script", kScript},
     R"({"steps": [{"screenshot": {"file": "a.png", "size": [16384, 16384]}}]})", "scenario ",
     "step 1: screenshot size must be [width, height] in whole pixels, 1 to 4096"},
    {"script_step_of_two_kinds", {"--script", kScript},
     R"({"steps": [{"wait": {"frames": 1}}, {"wait": {"frames": 10}, "call": {"component": "UIManager", "method": "StartLevelButton"}}]})",
     "scenario ", "step 2: a step does one thing, found wait and call"},
    {"script_seed_too_large", {"--script", kScript}, R"({"seed": 4294967296, "steps": []})", "scenario ", "seed must be a whole number"},
    // Recordings are checked like scripts, frame by frame
    {"replay_frame_not_a_list", {"--replay", kScript}, R"({"frames": [[["down", 1, 2]], 7]})", "twofold: ",
     "not a recording (frame 1: expected a list of input events)"},
    {"replay_unknown_event", {"--replay", kScript}, R"({"frames": [[], [["tap", 1, 2]]]})", "twofold: ",
     "not a recording (frame 1, event 0: expected"},
    {"replay_pointer_far_off_screen", {"--replay", kScript}, R"({"frames": [[["down", 1e39, 2]]]})", "twofold: ", "frame 0, event 0"},
    {"replay_frame_time_too_small", {"--replay", kScript}, R"({"frameTime": 1e-300, "frames": []})", "twofold: ", "frameTime must be"},
    {"replay_unknown_key", {"--replay", kScript}, R"({"frames": [], "speed": 100})", "twofold: ", "unknown key speed"},
    {"replay_focus_not_a_flag", {"--replay", kScript}, R"({"frames": [[["focus", 0]]]})", "twofold: ", "frame 0, event 0: expected"},
    {"replay_frame_times_short", {"--replay", kScript}, R"({"frames": [[], []], "frameTimes": [0.016]})", "twofold: ",
     "frameTimes must give one time for each frame"},
};

class RefusedRuns : public ::testing::TestWithParam<RefusedRun> {};

TEST_P(RefusedRuns, OneLineExitTwoAndNoSaveFolder) {
    const RefusedRun& c = GetParam();
    TempDir scratch;
    const fs::path save = scratch.path / "save";
    std::vector<std::string> args{"--data", std::string(TWOFOLD_SOURCE_DIR) + "/data", "--save-dir", save.string()};
    for (std::string a : c.args) {
        if (a == kScript) {
            a = (scratch.path / "file.json").string();
            std::ofstream(a) << c.file;
        }
        args.push_back(a);
    }
    Refusal r = runGame(args, scratch.path);
    const std::vector<std::string> got = lines(r.err);
    EXPECT_EQ(r.status, 2) << r.err;
    ASSERT_FALSE(got.empty()) << r.err;
    EXPECT_EQ(got[0].rfind(c.where, 0), 0u) << got[0];
    EXPECT_NE(got[0].find(c.what), std::string::npos) << got[0];
    // A data fault ends with the count of faults; everything else is the one line.
    if (got.size() == 2) {
        EXPECT_EQ(got[1], "the game's data has 1 fault(s); nothing was started");
    }
    EXPECT_LE(got.size(), 2u) << r.err;
    EXPECT_FALSE(fs::exists(save));
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedRuns, ::testing::ValuesIn(kRuns),
                         [](const ::testing::TestParamInfo<RefusedRun>& param) { return std::string(param.param.name); });

// Files too large for their limits, made here rather than kept: each is refused by name, within three times
// its size plus 64 MB of memory.
struct LargeFile {
    const char* name;
    const char* path;                      // under the data folder, or "script" for a scenario script
    std::function<void(std::ostream&)> fill;
    const char* what;
};

void PrintTo(const LargeFile& c, std::ostream* os) { *os << c.name; }

const LargeFile kLarge[] = {
    {"data_file_over_a_megabyte", "assets/numbers.json",
     [](std::ostream& o) { o << '['; for (int i = 0; i < 600000; ++i) o << "1,"; o << "1]"; },
     "assets/numbers.json: the file is 1200003 bytes, more than the 1.0 MB a file may be"},
    {"list_of_400000_numbers", "assets/numbers.json",
     [](std::ostream& o) { o << '['; for (int i = 0; i < 400000; ++i) o << "1,"; o << "1]"; },
     "assets/numbers.json: malformed JSON: a list or object of more than 100000 entries"},
    {"values_in_many_short_lists", "assets/numbers.json",
     [](std::ostream& o) {
         o << '[';
         for (int list = 0; list < 10; ++list) {
             o << (list ? ",[" : "[");
             for (int i = 0; i < 30000; ++i) o << (i ? ",1" : "1");
             o << ']';
         }
         o << ']';
     },
     "assets/numbers.json: malformed JSON: more than 250000 values"},
    {"objects_up_to_the_limit", "templates/many.json",
     [](std::ostream& o) { o << '['; for (int i = 0; i < 90000; ++i) o << "{\"a\":1},"; o << "{}]"; },
     "templates/many.json: a template must be one object"},
    {"text_of_a_megabyte", "assets/text.json",
     [](std::ostream& o) { o << "{\"name\": \"" << std::string(1000000, 'a') << "\"}"; },
     "assets/text.json: type: an asset needs a \"type\""},
    {"script_over_a_megabyte", "script",
     [](std::ostream& o) { o << "{\"steps\": [" << std::string(2000000, ' ') << "]}"; },
     "scenario "},
};

class LargeFiles : public ::testing::TestWithParam<LargeFile> {};

TEST_P(LargeFiles, RefusedByNameWithinTheirMemoryBound) {
    const LargeFile& c = GetParam();
    TempDir scratch;
    const fs::path data = scratch.path / "data";
    smallData(data);
    const bool script = std::string(c.path) == "script";
    const fs::path file = script ? scratch.path / "script.json" : data / c.path;
    fs::create_directories(file.parent_path());
    {
        std::ofstream out(file);
        c.fill(out);
    }
    std::vector<std::string> args{"--data", data.string(), "--scene", "Main", "--save-dir", (scratch.path / "save").string()};
    if (script) args.insert(args.end(), {"--script", file.string()});
    else args.insert(args.end(), {"--headless", "--frames", "5"});
    Refusal r = runGame(args, scratch.path);
    EXPECT_EQ(r.status, 2) << r.err.substr(0, 300);
    const std::vector<std::string> got = lines(r.err);
    ASSERT_FALSE(got.empty());
    EXPECT_LE(got.size(), 2u) << r.err.substr(0, 300);
    EXPECT_EQ(got[0].rfind(c.what, 0), 0u) << got[0].substr(0, 300);
#ifndef __SANITIZE_ADDRESS__  // the address sanitizer's own books take more than the bound
    const long boundKb = long(3 * fs::file_size(file) / 1024) + 64 * 1024;
    EXPECT_LE(r.peakKb, boundKb) << "peak " << r.peakKb << " KB";
#endif
    EXPECT_FALSE(fs::exists(scratch.path / "save"));
}

INSTANTIATE_TEST_SUITE_P(Cases, LargeFiles, ::testing::ValuesIn(kLarge),
                         [](const ::testing::TestParamInfo<LargeFile>& param) { return std::string(param.param.name); });

}  // namespace

namespace {

// A window run checks its data beside the opening of its window (hidden until the data has passed): bad
// data is refused the same way, with nothing written.
TEST(RefusedWindowRun, BadDataIsRefusedWithNoSaveFolder) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);  // the GL driver's few bytes at exit (see ./check)
    TempDir scratch;
    const fs::path data = scratch.path / "data", save = scratch.path / "save";
    smallData(data);
    fs::create_directories(data / "assets");
    std::ofstream(data / "assets/grey.json") << "{\"type\": \"Material\", \"color\": [1, 1]}\n";
    Refusal r = runGame({"--data", data.string(), "--scene", "Main", "--save-dir", save.string(), "--frames", "5"},
                        scratch.path);
    EXPECT_EQ(r.status, 2) << r.err;
    const std::vector<std::string> got = lines(r.err);
    ASSERT_FALSE(got.empty()) << r.err;
    EXPECT_EQ(got[0].rfind("assets/grey.json", 0), 0u) << r.err;
    EXPECT_EQ(got.back(), "the game's data has 1 fault(s); nothing was started") << r.err;
    EXPECT_FALSE(fs::exists(save));
}

}  // namespace
