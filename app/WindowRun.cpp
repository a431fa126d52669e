#include "app/WindowRun.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "app/App.h"
#include "app/Bench.h"
#include "app/GameHooks.h"
#include "app/Session.h"
#include "app/inspector/Inspector.h"
#include "platform/DataWatch.h"
#include "platform/MixerSound.h"
#include "platform/render/GlRenderer.h"
#include "platform/render/Window.h"

namespace {
// Developer aid: every effect the device started, a JSON line each, with its start in seconds of audio
// (the same clock as a capture of the device's output).
void writeSoundLog(const std::string& path, const MixerSound& mixer) {
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) {
        std::fprintf(stderr, "twofold: cannot write %s\n", path.c_str());
        return;
    }
    for (const MixerSound::Started& s : mixer.startedSoFar()) {
        static const char* kinds[] = {"play", "music", "pause", "resume"};
        std::string name = s.sound ? s.sound->name() : s.music ? s.music->name() : "";
        std::fprintf(f, "{\"kind\": \"%s\", \"name\": \"%s\", \"pitch\": %.3f, \"audioTime\": %.4f}\n", kinds[s.kind],
                     name.c_str(), s.pitch, s.audioSeconds);
    }
    std::fclose(f);
}

// Somewhere a window can show: an X or Wayland display, or a video driver chosen on purpose (offscreen,
// for one). Without either SDL falls back to a driver that shows nothing and the game would run unseen.
bool displayAvailable() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"})
        if (const char* v = std::getenv(name); v && *v) return true;
    return false;
}
}  // namespace

int runWindow(const AppOptions& o) {
    if (!displayAvailable()) {
        std::fprintf(stderr, "twofold: no display found (DISPLAY and WAYLAND_DISPLAY are not set): play from a desktop session, or run --headless for tests and scripts\n");
        return 1;
    }
    GameSession session(o.dataDir);
    if (!dataReadyToStart(session, o.scene)) return 2;
    if (!session.openSave(o.saveDir.empty() ? userDataDir() : o.saveDir)) return 1;
    DesktopServices desktop(session.store ? userDataDir() : "", [&session] { return session.engine.time.time; });
    // The window build reports to the desktop services; the recorder keeps listening for the debug view.
    Services services = desktop.services();
    session.engine.haptics = services.haptics;
    session.engine.publisher = services.publisher;
    session.engine.analytics = services.analytics;
    if (o.seed) session.seed(*o.seed);
    else session.seed(uint32_t(std::chrono::steady_clock::now().time_since_epoch().count()));

    Window window;
    std::string error;
    WindowOptions wo;
    wo.width = o.width;
    wo.height = o.height;
    if (!window.open(wo, &error)) {
        std::fprintf(stderr, "twofold: cannot open a window: %s\n", error.c_str());
        return 1;
    }
    GlRenderer renderer;
    if (!renderer.valid()) {
        std::fprintf(stderr, "twofold: the renderer could not start: %s\n", renderer.error().c_str());
        return 1;
    }
    session.engine.renderer = &renderer;

    // Sound opens beside the window; with no audio device the game plays on, silent.
    MixerSound mixer(*session.engine.data);
    std::string audioError;
    if (!mixer.open(&audioError)) std::fprintf(stderr, "twofold: playing without sound (%s)\n", audioError.c_str());
    session.engine.sounds.connect(&mixer);

    // Going to the background or losing focus pauses the game the way its pause button does, and the
    // store folds its log into the file so nothing is at risk while the game is away.
    window.onFocusChanged = [&session](bool focused) {
        session.engine.sounds.setFocused(focused);
        if (!focused) {
            pauseFromOutside();
            if (session.store) session.store->checkpoint();
        }
    };
    window.onEnterBackground = [&session] {
        session.engine.sounds.setFocused(false);
        pauseFromOutside();
        if (session.store) session.store->checkpoint();
    };

    window.onEnterForeground = [&session] { session.engine.sounds.setFocused(true); };

    // A development run: live reload of the data, and the inspector can save any object to its file.
    bool development = isDevelopmentData(o.dataDir);
    if (development || o.inspect) session.engine.data->keepOrigins(true);
    if (!session.engine.loadSceneNow(o.scene)) return 2;
    // Live reload: a designer's saved file takes effect between two frames.
    DataWatch watch(session.engine);
    if (o.watch.value_or(development)) {
        if (std::string why; watch.start(&why)) std::fprintf(stderr, "twofold: watching %s for changes\n", o.dataDir.c_str());
        else std::fprintf(stderr, "twofold: cannot watch %s: %s\n", o.dataDir.c_str(), why.c_str());
    }
    // The developer inspector (F1): it sees the window's events first and draws over the game.
    Inspector inspector(session, window.sdlWindow(), window.glContext());
    inspector.watch = &watch;
    window.eventFilter = [&inspector](const SDL_Event& e) { return inspector.handleEvent(e); };
    if (o.inspect) inspector.setOpen(true);
    using Clock = std::chrono::steady_clock;
    auto last = Clock::now();
    long frame = 0;
    double startupMs = -1;
    while (window.pumpEvents(session.engine)) {
        auto now = Clock::now();
        float dt = std::chrono::duration<float>(now - last).count();
        last = now;
        if (watch.running()) watch.poll();
        session.frame(dt);  // draws the frame in its render phase
        inspector.draw();   // over what the frame drew
        ++frame;
        if (!o.screenshot.empty() && o.frames && frame == *o.frames) renderer.capture(o.screenshot);
        window.swap();
        if (o.startupReport && startupMs < 0 && session.engine.scene() && mainSceneInteractive(*session.engine.scene())) {
            startupMs = msSinceProcessStart();
            std::printf("{\"startupMs\": %.3f}\n", startupMs);
            std::fflush(stdout);
        }
        if (o.frames && frame >= *o.frames) break;
        if (o.seconds && session.engine.time.time >= *o.seconds) break;
        // Without vsync, keep to the target frame rate rather than spinning the CPU.
        int fps = session.engine.time.targetFrameRate;
        if (fps > 0) {
            auto budget = std::chrono::duration<double>(1.0 / fps);
            auto spent = Clock::now() - now;
            if (spent < budget) std::this_thread::sleep_for(budget - spent);
        }
    }
    session.engine.renderer = nullptr;
    session.engine.sounds.connect(nullptr);
    if (!o.soundLog.empty()) writeSoundLog(o.soundLog, mixer);
    if (o.startupReport) std::printf("{\"startupMs\": %.3f, \"frames\": %ld, \"peakRssMb\": %.3f}\n", startupMs, frame, peakRssMb());
    return 0;
}
