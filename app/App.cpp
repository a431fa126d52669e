/*
 * Turns command-line words into an AppOptions and carries out the one mode those options select.
 * parseAppOptions fills the struct and its defaults, then runApp tests the modes in a fixed order
 * and the first match wins. The headless loop and the sound renderer live here, and the other
 * modes are handed on with options copied into their own structs. Both local modes pass their
 * GameSession through dataReadyToStart before they open a save, load a scene or write a file.
 * Refused input or data ends with exit code 2, while a failed write or an unreached goal gives 1.
 */
#include "app/App.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <sstream>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <unistd.h>

#include "app/Audit.h"
#include "app/AutoPlayer.h"
#include "app/Bench.h"
#include "app/Describe.h"
#include "app/GameRegistration.h"
#include "app/SaveCheck.h"
#include "app/Schema.h"
#include "app/SoakReport.h"
#include "app/ScenarioRunner.h"
#include "app/Session.h"
#include "app/WindowRun.h"
#include "core/Globals.h"
#include "platform/Data.h"
#include "platform/Engine.h"
#include "platform/FloatChars.h"
#include "platform/Services.h"
#include "platform/Sound.h"
#include "platform/Store.h"
#include "platform/render/Capture.h"

namespace fs = std::filesystem;

std::string defaultDataDir() {
    // Next to the binary first (an installed game), then the source tree it was built from.
    std::error_code ec;
    // On Linux this link names the running binary itself, so the result does not depend on the
    // current directory.
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        // For /src/build/debug/game the candidates are /src/build/debug/data and then /src/data. A
        // folder counts only if it holds "scenes", so an unrelated "data" folder is passed over,
        // and a path that cannot be looked at counts as absent instead of throwing.
        for (fs::path p : {exe.parent_path() / "data", exe.parent_path().parent_path().parent_path() / "data"})
            if (fs::is_directory(p / "scenes", ec)) return p.string();
    }
    return std::string(TWOFOLD_SOURCE_DIR) + "/data";
}

// Compares resolved paths, so a link or a spelling with ".." still matches the source tree. The
// CMakeLists.txt test also requires that the checkout is still there, not just a path built into
// the binary.
bool isDevelopmentData(const std::string& dataDir) {
    std::error_code ec;
    fs::path sources = fs::weakly_canonical(fs::path(TWOFOLD_SOURCE_DIR) / "data", ec);
    return !ec && fs::weakly_canonical(dataDir, ec) == sources && fs::exists(fs::path(TWOFOLD_SOURCE_DIR) / "CMakeLists.txt", ec);
}

// Stops at the first bad argument, with the options before it already stored in o, so o is of use
// only when this returns true. A repeated option overwrites its earlier value, and of --watch and
// --no-watch the last one given wins.
bool parseAppOptions(const std::vector<std::string>& args, AppOptions& o, std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // An empty value ("") is refused, not taken as the option left out.
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) { error = a + " needs a value"; return false; }
            if (args[i + 1].empty()) { error = a + " needs a value, found an empty one"; return false; }
            // Moves the loop's index onto the value, so the loop's own step then goes past it. The
            // reference a stays bound to the option's name, which is why the messages of whole and
            // seconds can still use it after this.
            out = args[++i];
            return true;
        };
        // A whole number written in digits (no fraction, exponent or sign), from lo to hi.
        auto whole = [&](auto& out, long long lo, long long hi) {
            std::string v;
            if (!value(v)) return false;
            long long n = 0;
            // Eighteen digits at most, because the largest long long has nineteen: stoll then
            // cannot throw for a number out of range. The digit test turns away "-5", "1e3" and
            // "2.5".
            bool digits = !v.empty() && v.size() <= 18 && v.find_first_not_of("0123456789") == std::string::npos;
            if (digits) n = std::stoll(v);
            if (!digits || n < lo || n > hi) {
                error = a + " needs a whole number from " + std::to_string(lo) + " to " + std::to_string(hi) + ", found " + v;
                return false;
            }
            // The type is taken from what the optional holds, so one lambda serves long, int and
            // uint32_t. The caller's range must fit that type, as 4294967295 does for the 32-bit
            // seed.
            out = static_cast<std::remove_reference_t<decltype(*out)>>(n);
            return true;
        };
        // Seconds: a finite number from 0 to a million (eleven days).
        auto seconds = [&](std::optional<double>& out) {
            std::string v;
            if (!value(v)) return false;
            double d = 0;
            // The finite test is needed beside the range test: a NaN compares false with both
            // limits and would pass them.
            if (!readNumber(v, d) || !std::isfinite(d) || d < 0 || d > 1e6) {
                error = a + " needs a number of seconds from 0 to 1000000, found " + v;
                return false;
            }
            out = d;
            return true;
        };
        if (a == "--headless") o.headless = true;
        else if (a == "--frames") { if (!whole(o.frames, 0, 1000000000)) return false; }
        else if (a == "--seconds") { if (!seconds(o.seconds)) return false; }
        else if (a == "--seed") { if (!whole(o.seed, 0, 4294967295ll)) return false; }
        else if (a == "--data") { if (!value(o.dataDir)) return false; }
        else if (a == "--save-dir") { if (!value(o.saveDir)) return false; }
        else if (a == "--script") { if (!value(o.script)) return false; o.headless = true; }
        else if (a == "--scene") { if (!value(o.scene)) return false; }
        else if (a == "--autoplay") o.autoplay = true;
        else if (a == "--until") { if (!value(o.until)) return false; }
        else if (a == "--record") { if (!value(o.record)) return false; }
        else if (a == "--replay") { if (!value(o.replay)) return false; o.headless = true; }
        else if (a == "--replay-any-data") o.replayAnyData = true;
        else if (a == "--state-hash") o.stateHash = true;
        else if (a == "--describe") o.describe = true;
        else if (a == "--schema") { if (!value(o.schemaDir)) return false; }
        else if (a == "--bench") { if (!whole(o.bench, 1, 10000000)) return false; o.headless = true; }
        else if (a == "--bench-content") { if (!whole(o.benchContent, 1, 64)) return false; }
        else if (a == "--bench-bare-bullet") o.benchBareBullet = true;
        else if (a == "--bench-level1-only") o.benchLevel1Only = true;
        else if (a == "--screenshot") { if (!value(o.screenshot)) return false; }
        else if (a == "--startup-report") o.startupReport = true;
        else if (a == "--data-checked") o.dataChecked = true;
        else if (a == "--watch") o.watch = true;
        else if (a == "--no-watch") o.watch = false;
        else if (a == "--inspect") o.inspect = true;
        else if (a == "--audit") o.audit = true;
        else if (a == "--levels") { if (!value(o.auditLevels)) return false; }
        else if (a == "--sizes") { if (!value(o.auditSizes)) return false; }
        else if (a == "--every") { if (!whole(o.auditEvery, 1, 100000)) return false; }
        else if (a == "--audit-shots") { if (!value(o.auditShots)) return false; }
        else if (a == "--sound-log") { if (!value(o.soundLog)) return false; }
        else if (a == "--render-sounds") { if (!value(o.renderSounds)) return false; }
        // Hidden, for the crash and soak harnesses (tools/killtest.py, tools/soak.py).
        else if (a == "--check-save") { if (!value(o.checkSave)) return false; }
        else if (a == "--soak-report") { if (!seconds(o.soakReport)) return false; }
        else if (a == "--crash-in-save-step") { if (!whole(o.crashInSaveStep, 1, 1000000)) return false; }
        else if (a == "--save-journal") { if (!value(o.saveJournal)) return false; }
        else if (a == "--help" || a == "-h") { error = "help"; return false; }
        else { error = "unknown option " + a; return false; }
    }
    // Tested after the loop, so the order in which the options were typed does not matter.
    if (!o.screenshot.empty() && (!o.script.empty() || o.bench)) {
        error = "--screenshot is for a plain run; a script takes its pictures with its screenshot step";
        return false;
    }
    // Has to be noted before the next line fills in the default, since afterwards a given folder
    // and the default one look alike.
    o.dataGiven = !o.dataDir.empty();
    if (o.dataDir.empty()) o.dataDir = defaultDataDir();
    if (o.scene.empty()) o.scene = kStartupScene;
    return true;
}

// Faults go to stderr, which leaves stdout to results such as the state hash. The caller must stop
// on false, as the last printed line already says that nothing was started.
bool dataReadyToStart(GameSession& session, const std::string& firstScene, bool everyFile) {
    DataReport report;
    if (session.validateData(report, firstScene, everyFile)) return true;
    std::fprintf(stderr, "%s", report.text().c_str());
    std::fprintf(stderr, "the game's data has %zu fault(s); nothing was started\n", report.errors().size());
    return false;
}

bool readJsonFile(const std::string& path, nlohmann::json& out, std::string& error) {
    std::string text;
    if (!readTextFile(path, text, error)) {
        // The right side still reads the reason that readTextFile left in error, before the
        // assignment replaces it with the longer message.
        error = path + ": cannot be read: " + error;
        return false;
    }
    if (!parseJsonText(text, out, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

namespace {

// A mono 16-bit WAV file of the samples.
bool writeWav(const std::string& path, const std::vector<float>& mono, int rate) {
    std::ofstream out(path, std::ios::binary);
    // Writes the bytes as they lie in memory, which gives WAV's little-endian order on a
    // little-endian machine.
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    // Two bytes for each sample. The RIFF size adds the 36 header bytes that follow its own field:
    // one second at 44100 samples is 88200 bytes of sound and a RIFF size of 88236.
    uint32_t bytes = uint32_t(mono.size() * 2);
    out.write("RIFF", 4), u32(36 + bytes), out.write("WAVEfmt ", 8), u32(16), u16(1), u16(1), u32(uint32_t(rate)),
        u32(uint32_t(rate) * 2), u16(2), u16(16), out.write("data", 4), u32(bytes);
    // Clamped before scaling, so a sample that is too loud flattens at the limit instead of
    // wrapping to the other sign: 1.5 becomes 32767 and -2.0 becomes -32767.
    for (float v : mono) u16(uint16_t(int16_t(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f))));
    return bool(out);
}

// Designer aid: each sound asset and loop rendered as the game makes it, to listen to outside the game.
int renderSoundFiles(const std::string& dataDir, const std::string& outDir) {
    GameSession session(dataDir);
    if (!dataReadyToStart(session, kStartupScene)) return 2;
    std::error_code ec;
    // An error here is not reported at once; a folder that could not be made shows up when the
    // first file is written into it.
    fs::create_directories(outDir, ec);
    constexpr int kRate = 44100;
    int written = 0;
    for (auto& [path, a] : session.engine.data->assets()) {
        std::vector<float> samples;
        // Only sounds and loops without a file of their own are rendered, since those are the ones
        // the game computes. Assets of other kinds and those backed by a file are skipped.
        if (auto* s = dynamic_cast<const SoundAsset*>(a.get()); s && s->file.empty()) samples = renderSound(*s, kRate);
        else if (auto* m = dynamic_cast<const MusicAsset*>(a.get()); m && m->file.empty()) samples = renderMusic(*m, kRate);
        else continue;
        std::string name = fs::path(path).stem().string() + ".wav";
        if (!writeWav((fs::path(outDir) / name).string(), samples, kRate)) {
            std::fprintf(stderr, "twofold: could not write %s in %s\n", name.c_str(), outDir.c_str());
            return 1;
        }
        ++written;
    }
    std::printf("%d sounds written to %s\n", written, outDir.c_str());
    return 0;
}

// A headless run: fixed frame time, as fast as the machine allows, until the frame or time budget is spent.
int runHeadless(const AppOptions& o) {
    // Stays null without --replay, and the rest of the function asks is_null() to know whether it
    // is replaying.
    nlohmann::json replay;
    std::string error;
    if (!o.replay.empty()) {
        if (!readJsonFile(o.replay, replay, error)) {
            std::fprintf(stderr, "twofold: %s\n", error.c_str());
            return 2;
        }
        // The loop below indexes "frames" directly, so a file that does not pass as a recording
        // has to stop here.
        if (!checkRecording(replay, error)) {
            std::fprintf(stderr, "twofold: %s: not a recording (%s)\n", o.replay.c_str(), error.c_str());
            return 2;
        }
    }
    // The recording's own scene goes before --scene, which only fills in when the recording names
    // none.
    std::string scene = replay.is_null() ? o.scene : replay.value("scene", o.scene);
    GameSession session(o.dataDir);
    if (!dataReadyToStart(session, scene)) return 2;
    // Every option is checked before the save opens: a refused run leaves no file behind.
    if (o.autoplay && !makeAutoPlayer(session, o.until)) {
        std::fprintf(stderr, "twofold: bad --until goal %s (win or level:N)\n", o.until.c_str());
        return 2;
    }
    if (!replay.is_null()) {
        // A recording plays the same game only on the game and data that made it.
        std::vector<std::string> differences = recordingDataDifferences(replay, *session.engine.data);
        // The differences are printed even with --replay-any-data, which only lifts the refusal.
        for (const std::string& d : differences)
            std::fprintf(stderr, "twofold: %s: %s\n", o.replay.c_str(), d.c_str());
        if (!differences.empty() && !o.replayAnyData) {
            std::fprintf(stderr, "twofold: %s was made with other data or another version of the game; not replayed "
                                 "(--replay-any-data plays it anyway)\n", o.replay.c_str());
            return 2;
        }
    }
    if (!session.openSave(o.saveDir)) return 1;
    if (!replay.is_null() && !session.store->all().empty()) {
        // The replay starts from the recording's own store; a save with a game in it would be mixed into it.
        std::fprintf(stderr, "twofold: %s holds a saved game; a replay starts from the recording's store: give an "
                             "empty save folder or none\n", session.store->describe().c_str());
        return 2;
    }
    if (o.crashInSaveStep) armCrashInSaveStep(*session.store, *o.crashInSaveStep);
    if (!o.saveJournal.empty()) armSaveJournal(*session.store, o.saveJournal);
    SoakReporter soak(session, o.soakReport.value_or(0));
    // A run without --seed uses 1, so two plain runs start from the same seed. A recording's seed
    // replaces even one given on the command line.
    uint32_t seed = o.seed.value_or(1);
    if (!replay.is_null()) {
        seed = replay.value("seed", 1u);
        session.frameTime = replay.value("frameTime", session.frameTime);
        if (replay.contains("screen")) session.engine.screen = {replay["screen"][0].get<int>(), replay["screen"][1].get<int>()};
        if (replay.contains("store"))  // not value(): items() of a temporary would outlive it
            for (auto& [k, v] : replay["store"].items()) session.store->set(k, v.get<int>());
    }
    // Seeded before the scene loads, so that any random draw during loading already follows the
    // seed. The recording is started with the same seed and scene, and also before loading.
    session.seed(seed);
    if (!o.record.empty()) session.startRecording(seed, scene);
    if (!session.engine.loadSceneNow(scene)) return 2;

    std::unique_ptr<FramePlayer> player;
    if (o.autoplay) player = makeAutoPlayer(session, o.until);  // "win" is the level after the one loaded
    long frame = 0;
    long replayFrames = replay.is_null() ? 0 : long(replay["frames"].size());
    // Ends at whichever limit comes first: the frame budget, the time budget, the end of the
    // recording or the player's goal. With --frames 600 and a recording of 400 frames it stops
    // after 400. Limits are tested before a frame, so --frames 0 plays none and still reaches the
    // outputs below, while --seconds can run over by part of a frame.
    while (true) {
        if (o.frames && frame >= *o.frames) break;
        if (o.seconds && session.engine.time.time >= *o.seconds) break;
        if (!replay.is_null()) {
            if (frame >= replayFrames) break;
            // Events go in before the frame they were recorded for, just as the automatic player
            // acts before its frame.
            for (const auto& e : replay["frames"][size_t(frame)]) session.replayEvent(e);
            // A run at real time (a window, a page) is played back at each frame's own time.
            if (replay.contains("frameTimes")) {
                session.frame(replay["frameTimes"][size_t(frame)].get<float>());
                soak.afterFrame();
                ++frame;
                // Skips the fixed-time frame below, which would otherwise advance the game a
                // second time for one recorded frame.
                continue;
            }
        } else if (player) {
            // Asked before acting, so no further frame is played once the goal is reached.
            if (player->done()) break;
            player->beforeFrame();
        } else if (!o.frames && !o.seconds) {
            break;  // nothing asked of a bare headless run
        }
        session.frame();
        soak.afterFrame();
        ++frame;
    }
    soak.finish();
    if (!o.record.empty() && !writeRecording(session, o.record)) return 1;
    if (!o.screenshot.empty()) {
        // What the player would see at the end of the run, drawn offscreen.
        std::string why;
        if (!renderSceneToPng(session.engine, o.screenshot, session.engine.screen, &why)) {
            std::fprintf(stderr, "twofold: --screenshot %s: %s\n", o.screenshot.c_str(), why.c_str());
            return 1;
        }
    }
    if (o.stateHash) std::printf("%s\n", session.stateHash().c_str());
    // Running out of time is a failure only when a goal was named. The hash is printed before
    // this, so a run that misses its goal still reports its final state.
    if (player && !o.until.empty() && !player->done()) {
        std::fprintf(stderr, "twofold: the automatic player did not reach %s in time\n", o.until.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

// The order of the tests settles what happens when several modes are given: a save check goes
// before the benchmark, the benchmark before the sounds, the audit, the description and the
// script, and the window is what remains.
int runApp(const AppOptions& o) {
    if (!o.checkSave.empty()) return runSaveCheck(o.checkSave);
    if (o.bench) {
        BenchOptions b;
        b.dataDir = o.dataDir;
        b.frames = *o.bench;
        b.seed = o.seed.value_or(1);
        b.content = o.benchContent.value_or(1);
        b.bareBullet = o.benchBareBullet;
        b.holdToLevel1 = o.benchLevel1Only;
        return runBench(b);
    }
    if (!o.renderSounds.empty()) return renderSoundFiles(o.dataDir, o.renderSounds);
    if (o.audit) {
        AuditOptions a;
        a.dataDir = o.dataDir;
        a.seed = o.seed.value_or(1);
        a.every = int(o.auditEvery.value_or(10));
        a.shotsDir = o.auditShots;
        // Without --seconds the audit keeps the limit that AuditOptions starts with.
        if (o.seconds) a.maxSeconds = *o.seconds;
        // The lists are read only here, so a bad --levels or --sizes is refused only in a run that
        // audits.
        if (!parseAuditLevels(o.auditLevels, a.levels)) {
            std::fprintf(stderr, "twofold: --levels needs level numbers like 1-10 or 1,3, found %s\n", o.auditLevels.c_str());
            return 2;
        }
        if (!parseAuditSizes(o.auditSizes, a.sizes)) {
            std::fprintf(stderr, "twofold: --sizes needs sizes like 540x960,720x960, found %s\n", o.auditSizes.c_str());
            return 2;
        }
        return runAudit(a);
    }
    if (o.describe) {
        // Only the session's registry is used, so this mode checks no data, opens no save and
        // loads no scene. With a schema folder it writes files and prints nothing on success.
        GameSession session(o.dataDir);
        if (!o.schemaDir.empty()) {
            std::string error;
            if (!writeDataSchemas(session.engine.registry, o.schemaDir, error)) {
                std::fprintf(stderr, "twofold: %s\n", error.c_str());
                return 1;
            }
            return 0;
        }
        std::printf("%s\n", describeTypes(session.engine.registry).dump(1).c_str());
        return 0;
    }
    if (!o.script.empty()) {
        ScenarioOptions so;
        so.dataDir = o.dataDir;
        so.dataGiven = o.dataGiven;
        so.saveDir = o.saveDir;
        // Passed on still optional, unlike in the benchmark and the audit, so the scenario runner
        // can tell a missing seed from a given one.
        so.seed = o.seed;
        so.recordPath = o.record;
        so.stateHash = o.stateHash;
        so.autoplayer = [](GameSession& s) { return makeAutoPlayer(s, ""); };
        return runScenarioFile(o.script, so);
    }
    if (o.headless) return runHeadless(o);
    return runWindow(o);
}
