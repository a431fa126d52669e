#include "app/App.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <unistd.h>

#if __has_include("app/AutoPlayer.h")
#include "app/AutoPlayer.h"
#define TWOFOLD_HAS_AUTOPLAYER 1
#endif
#include "app/Bench.h"
#include "app/Describe.h"
#include "app/GameRegistration.h"
#include "app/SaveCheck.h"
#include "app/SoakReport.h"
#include "app/ScenarioRunner.h"
#include "app/Session.h"
#include "app/WindowRun.h"
#include "core/Globals.h"
#include "platform/Data.h"
#include "platform/Engine.h"
#include "platform/Services.h"
#include "platform/Store.h"

namespace fs = std::filesystem;

std::string defaultDataDir() {
    // Next to the binary first (an installed game), then the source tree it was built from.
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        for (fs::path p : {exe.parent_path() / "data", exe.parent_path().parent_path().parent_path() / "data"})
            if (fs::is_directory(p / "scenes", ec)) return p.string();
    }
    return std::string(TWOFOLD_SOURCE_DIR) + "/data";
}

bool isDevelopmentData(const std::string& dataDir) {
    std::error_code ec;
    fs::path sources = fs::weakly_canonical(fs::path(TWOFOLD_SOURCE_DIR) / "data", ec);
    return !ec && fs::weakly_canonical(dataDir, ec) == sources && fs::exists(fs::path(TWOFOLD_SOURCE_DIR) / "CMakeLists.txt", ec);
}

bool parseAppOptions(const std::vector<std::string>& args, AppOptions& o, std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) { error = a + " needs a value"; return false; }
            out = args[++i];
            return true;
        };
        auto number = [&](auto& out) {
            std::string v;
            if (!value(v)) return false;
            char* end = nullptr;
            double d = std::strtod(v.c_str(), &end);
            if (end == v.c_str() || *end != '\0' || d < 0) { error = a + " needs a non-negative number, found " + v; return false; }
            out = static_cast<std::remove_reference_t<decltype(*out)>>(d);
            return true;
        };
        if (a == "--headless") o.headless = true;
        else if (a == "--frames") { if (!number(o.frames)) return false; }
        else if (a == "--seconds") { if (!number(o.seconds)) return false; }
        else if (a == "--seed") { if (!number(o.seed)) return false; }
        else if (a == "--data") { if (!value(o.dataDir)) return false; }
        else if (a == "--save-dir") { if (!value(o.saveDir)) return false; }
        else if (a == "--script") { if (!value(o.script)) return false; o.headless = true; }
        else if (a == "--scene") { if (!value(o.scene)) return false; }
        else if (a == "--autoplay") o.autoplay = true;
        else if (a == "--until") { if (!value(o.until)) return false; }
        else if (a == "--record") { if (!value(o.record)) return false; }
        else if (a == "--replay") { if (!value(o.replay)) return false; o.headless = true; }
        else if (a == "--state-hash") o.stateHash = true;
        else if (a == "--describe") o.describe = true;
        else if (a == "--bench") { if (!number(o.bench)) return false; o.headless = true; }
        else if (a == "--bench-content") {
            if (!number(o.benchContent)) return false;
            if (*o.benchContent < 1 || *o.benchContent > 64) { error = a + " needs a whole number from 1 to 64"; return false; }
        }
        else if (a == "--screenshot") { if (!value(o.screenshot)) return false; }
        else if (a == "--startup-report") o.startupReport = true;
        else if (a == "--watch") o.watch = true;
        else if (a == "--no-watch") o.watch = false;
        // Hidden, for the crash and soak harnesses (tools/killtest.py, tools/soak.py).
        else if (a == "--check-save") { if (!value(o.checkSave)) return false; }
        else if (a == "--soak-report") { if (!number(o.soakReport)) return false; }
        else if (a == "--crash-in-save-step") { if (!number(o.crashInSaveStep)) return false; }
        else if (a == "--save-journal") { if (!value(o.saveJournal)) return false; }
        else if (a == "--help" || a == "-h") { error = "help"; return false; }
        else { error = "unknown option " + a; return false; }
    }
    if (o.dataDir.empty()) o.dataDir = defaultDataDir();
    if (o.scene.empty()) o.scene = kStartupScene;
    return true;
}

bool readJsonFile(const std::string& path, nlohmann::json& out, std::string& error) {
    std::ifstream in(path);
    if (!in) { error = path + ": cannot be read"; return false; }
    std::stringstream ss;
    ss << in.rdbuf();
    if (!parseJsonText(ss.str(), out, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

namespace {

// A recording is read back as the game wrote it; anything else is refused before it is used.
bool checkRecording(const nlohmann::json& r, std::string& error) {
    auto positiveInt = [](const nlohmann::json& v) { return v.is_number_integer() && v.get<long long>() > 0 && v.get<long long>() <= 1 << 16; };
    if (!r.is_object() || !r.contains("frames") || !r["frames"].is_array()) error = "no frames";
    else if (r.contains("seed") && !r["seed"].is_number_unsigned()) error = "seed must be a whole number";
    else if (r.contains("frameTime") && !(r["frameTime"].is_number() && r["frameTime"].get<double>() > 0 && r["frameTime"].get<double>() <= 1))
        error = "frameTime must be above 0 and at most 1";
    else if (r.contains("scene") && !r["scene"].is_string()) error = "scene must be a scene name";
    else if (r.contains("screen") && !(r["screen"].is_array() && r["screen"].size() == 2 && positiveInt(r["screen"][0]) && positiveInt(r["screen"][1])))
        error = "screen must be [width, height]";
    else if (r.contains("store") && !r["store"].is_object()) error = "store must be an object";
    else if (r.contains("store"))
        for (auto& [k, v] : r["store"].items())
            if (!v.is_number_integer() || v.get<long long>() < INT32_MIN || v.get<long long>() > INT32_MAX)
                error = "store value " + k + " must be a 32-bit whole number";
    return error.empty();
}

// A headless run: fixed frame time, as fast as the machine allows, until the frame or time budget is spent.
int runHeadless(const AppOptions& o) {
    nlohmann::json replay;
    std::string error;
    if (!o.replay.empty()) {
        if (!readJsonFile(o.replay, replay, error)) {
            std::fprintf(stderr, "twofold: %s\n", error.c_str());
            return 2;
        }
        if (!checkRecording(replay, error)) {
            std::fprintf(stderr, "twofold: %s: not a recording (%s)\n", o.replay.c_str(), error.c_str());
            return 2;
        }
    }
    GameSession session(o.dataDir);
    DataReport report;
    if (!session.validateData(report)) {
        std::fprintf(stderr, "%s", report.text().c_str());
        std::fprintf(stderr, "the game's data has %zu fault(s); nothing was started\n", report.errors().size());
        return 2;
    }
    session.openSave(o.saveDir);
    if (o.crashInSaveStep) armCrashInSaveStep(*session.store, *o.crashInSaveStep);
    if (!o.saveJournal.empty()) armSaveJournal(*session.store, o.saveJournal);
    SoakReporter soak(session, o.soakReport.value_or(0));
    uint32_t seed = o.seed.value_or(1);
    std::string scene = o.scene;
    if (!replay.is_null()) {
        seed = replay.value("seed", 1u);
        session.frameTime = replay.value("frameTime", session.frameTime);
        scene = replay.value("scene", scene);
        if (replay.contains("screen")) session.engine.screen = {replay["screen"][0].get<int>(), replay["screen"][1].get<int>()};
        if (replay.contains("store"))  // not value(): items() of a temporary would outlive it
            for (auto& [k, v] : replay["store"].items()) session.store->set(k, v.get<int>());
    }
    session.seed(seed);
    if (!o.record.empty()) session.startRecording(seed, scene, nlohmann::json::object());
    if (!session.engine.loadSceneNow(scene)) return 2;

    std::unique_ptr<FramePlayer> player;
#ifndef TWOFOLD_HAS_AUTOPLAYER
    if (o.autoplay) {
        std::fprintf(stderr, "twofold: this build has no automatic player\n");
        return 2;
    }
#else
    if (o.autoplay) {
        player = makeAutoPlayer(session, o.until);
        if (!player) {
            std::fprintf(stderr, "twofold: bad --until goal %s (win or level:N)\n", o.until.c_str());
            return 2;
        }
    }
#endif
    long frame = 0;
    long replayFrames = replay.is_null() ? 0 : long(replay["frames"].size());
    while (true) {
        if (o.frames && frame >= *o.frames) break;
        if (o.seconds && session.engine.time.time >= *o.seconds) break;
        if (!replay.is_null()) {
            if (frame >= replayFrames) break;
            for (const auto& e : replay["frames"][size_t(frame)]) {
                InputEvent ev;
                if (inputEventFromJson(e, ev)) session.engine.queueInput(ev);
            }
        } else if (player) {
#ifdef TWOFOLD_HAS_AUTOPLAYER
            if (autoPlayerDone(*player)) break;
#endif
            player->beforeFrame();
        } else if (!o.frames && !o.seconds) {
            break;  // nothing asked of a bare headless run
        }
        session.frame();
        soak.afterFrame();
        ++frame;
    }
    soak.finish();
    if (!o.record.empty()) {
        std::ofstream out(o.record);
        out << session.recording().dump() << "\n";
        if (!out) {
            std::fprintf(stderr, "twofold: could not write %s\n", o.record.c_str());
            return 1;
        }
    }
    if (o.stateHash) std::printf("%s\n", session.stateHash().c_str());
#ifdef TWOFOLD_HAS_AUTOPLAYER
    if (player && !o.until.empty() && !autoPlayerDone(*player)) {
        std::fprintf(stderr, "twofold: the automatic player did not reach %s in time\n", o.until.c_str());
        return 1;
    }
#endif
    return 0;
}

}  // namespace

int runApp(const AppOptions& o) {
    if (!o.checkSave.empty()) return runSaveCheck(o.checkSave);
    if (o.bench) {
        BenchOptions b;
        b.dataDir = o.dataDir;
        b.frames = *o.bench;
        b.seed = o.seed.value_or(1);
        b.content = o.benchContent.value_or(1);
        return runBench(b);
    }
    if (o.describe) {
        GameSession session(o.dataDir);
        std::printf("%s\n", describeTypes(session.engine.registry).dump(1).c_str());
        return 0;
    }
    if (!o.script.empty()) {
        ScenarioOptions so;
        so.dataDir = o.dataDir;
        so.saveDir = o.saveDir;
        so.seed = o.seed;
        so.recordPath = o.record;
        so.stateHash = o.stateHash;
#ifdef TWOFOLD_HAS_AUTOPLAYER
        so.autoplayer = [](GameSession& s) { return makeAutoPlayer(s, ""); };
#endif
        return runScenarioFile(o.script, so);
    }
    if (o.headless) return runHeadless(o);
    return runWindow(o);
}
