/*
 * Turns command-line arguments into AppOptions and runs the engine from them at a fixed step of a
 * sixtieth of a second. Parsing fills in the data folder and first scene when none were given, so
 * runApp can use both as they are. runApp then goes in a strict order: data checked, store opened,
 * services and hooks attached, first scene loaded, frames run until a limit is reached.
 */
#include "app/game/App.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <unistd.h>

#include "app/game/GameRegistration.h"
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
        // For /src/build/app/twofold the candidates are /src/build/app/data and /src/data. A
        // folder counts only if it holds a scenes folder, so an unrelated data folder is passed
        // over.
        for (fs::path p : {exe.parent_path() / "data", exe.parent_path().parent_path().parent_path() / "data"})
            if (fs::is_directory(p / "scenes", ec)) return p.string();
    }
    return std::string(TWOFOLD_SOURCE_DIR) + "/data";
}

// False means error is set; a request for help also comes back this way, with "help" as the error.
// Options read before the failure have already been written to o.
bool parseAppOptions(const std::vector<std::string>& args, AppOptions& o, std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument whatever it looks like and moves i past it, so the loop does not
        // read it as an option. The reference a still names the option itself, which the error
        // texts rely on.
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) { error = a + " needs a value"; return false; }
            out = args[++i];
            return true;
        };
        // The whole text must be a number: "12x" and an empty value are refused, "1e3" is 1000.
        // The result is cast to the type the optional holds, so an integer option given 2.9 gets
        // 2.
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
        else if (a == "--screenshot") { if (!value(o.screenshot)) return false; }
        else if (a == "--help" || a == "-h") { error = "help"; return false; }
        else { error = "unknown option " + a; return false; }
    }
    // Defaults come after the loop, so the place of --data or --scene among the arguments does not
    // matter.
    if (o.dataDir.empty()) o.dataDir = defaultDataDir();
    if (o.scene.empty()) o.scene = kStartupScene;
    return true;
}

// Returns 2 when the data is refused or the first scene does not load, and 0 after a finished run.
int runApp(const AppOptions& o) {
    Engine engine;
    registerGameComponents(engine.registry);
    engine.data = std::make_unique<DataLibrary>(o.dataDir, engine.registry);

    // Every scene, template and asset is checked before anything runs or is written.
    DataReport report;
    if (!engine.data->validateAll(report)) {
        std::fprintf(stderr, "%s", report.text().c_str());
        std::fprintf(stderr, "the game's data has %zu fault(s); nothing was started\n", report.errors().size());
        return 2;
    }

    std::unique_ptr<Store> store;
    std::string warning;
    // A folder asked for by name wins even in a headless run; otherwise headless keeps its store
    // in memory, so tests leave the player's own save alone.
    if (!o.saveDir.empty()) store = openStore(o.saveDir, &warning);
    else if (o.headless) store = std::make_unique<MemoryStore>();
    else store = openStore(userDataDir(), &warning);
    if (!warning.empty()) std::fprintf(stderr, "%s\n", warning.c_str());
    // The engine gets a plain pointer; the unique_ptr here keeps ownership.
    engine.store = store.get();

    ServiceRecorder recorder([&engine] { return engine.time.time; });
    engine.haptics = &recorder;
    engine.publisher = &recorder;
    engine.analytics = &recorder;
    engine.onSceneLoaded = [&engine](Scene&) {
        if (engine.store) engine.store->checkpoint();
    };
    if (o.seed) engine.random.seed(*o.seed);

    if (!engine.loadSceneNow(o.scene)) return 2;
    const float frameTime = 1.0f / 60.0f;
    long frame = 0;
    // Limits are tested before each frame, so --frames 0 runs none, and with both limits set the
    // first one reached ends the run.
    while (true) {
        if (o.frames && frame >= *o.frames) break;
        if (o.seconds && engine.time.time >= *o.seconds) break;
        if (!o.frames && !o.seconds && o.headless) break;  // nothing asked of a bare headless run
        engine.runFrame(frameTime);
        ++frame;
    }
    if (engine.store) engine.store->checkpoint();
    return 0;
}
