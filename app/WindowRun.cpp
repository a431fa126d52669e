#include "app/WindowRun.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cmath>
#include <future>
#include <memory>
#include <thread>
#include <vector>
#ifndef __EMSCRIPTEN__
#include <unistd.h>
#endif
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include "app/App.h"
#include "app/AutoPlayer.h"
#include "app/Bench.h"
#include "app/GameHooks.h"
#include "app/Session.h"
#include "app/inspector/Inspector.h"
#include "flow/Sceeneloadscript.h"
#include "platform/DataWatch.h"
#include "platform/FloatChars.h"
#include "platform/MixerSound.h"
#include "platform/StartupTrace.h"
#include "platform/render/Capture.h"
#include "platform/render/Font.h"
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
// A page always has its canvas.
bool displayAvailable() {
#ifdef __EMSCRIPTEN__
    return true;
#else
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"})
        if (const char* v = std::getenv(name); v && *v) return true;
    return false;
#endif
}

// Work started beside the main thread: on a thread of its own, or where none can be made, on the caller's
// when its result is asked for.
constexpr std::launch kBeside = std::launch::async | std::launch::deferred;

// Everything a window run holds, on the heap: in a browser the page drives the frames after runWindow
// has returned, so nothing may live on its stack.
struct WindowGame {
    const AppOptions o;
    GameSession session;
    std::unique_ptr<DesktopServices> desktop;
    Window window;
    std::unique_ptr<GlRenderer> renderer;
    std::unique_ptr<MixerSound> mixer;
    std::unique_ptr<DataWatch> watch;
    std::unique_ptr<Inspector> inspector;  // the developer's (F1)
    using Clock = std::chrono::steady_clock;
    Clock::time_point last;
    std::unique_ptr<FramePlayer> player;  // --autoplay: the automatic player's finger in the window
    long frame = 0;
    uint32_t seed = 1;
    bool soundStarted = false;  // its opening begun (openSound)
    std::string audioError;     // why there is no sound
    double startedMs = -1;  // the first frame of the game proper shown (startDone)
    double startupMs = -1;  // the first frame with the start screen up shown
    // The game loop's own time for each frame since the first playable one (input, the frame with its
    // drawing calls; not the wait for the screen), for the report at the end: the same measure natively
    // and in a page.
    std::vector<float> frameCpuMs;
    double renderMsSum = 0;  // of those frames, the render phase's share: preparation and the drawing calls
    // The sound device's opening, while it is under way (openSound); ended before the mixer is.
    std::future<bool> soundOpening;

    explicit WindowGame(const AppOptions& options) : o(options), session(options.dataDir) {}

    // Everything up to the first frame; an exit status when the game cannot start, else -1.
    int start() {
        startupTrace::enable(o.startupReport);
        startupTrace::mark("main");
        // The data is checked beside the opening of the window, its GL context and its shaders, the two
        // longest steps of a start; neither touches what the other does (the check builds what it checks in
        // scenes of its own, and nothing else is built before it is done). The window stays hidden until
        // the data has passed, so that refused data shows nothing, and the save opens only after that. A
        // page checks its data, packed and checked whole when the web build made it, in a moment, and has
        // no threads: there the check comes first. Where no thread can be started (too little memory for
        // its stack) each runs here instead, when its result is wanted.
        std::string error;
#ifdef __EMSCRIPTEN__
        if (!checkData()) return 2;
        const bool opened = openWindow(false, error);
#else
        std::future<bool> checked = std::async(kBeside, [this] {
            pinNumbersToC();  // the window's start-up changes the locale while the data's numbers are read
            return checkData();
        });
        // The font's atlas is baked beside them too (it needs no GL); the renderer waits for it.
        std::future<void> font = std::async(kBeside, [] {
            pinNumbersToC();
            Font::standard();
        });
        const bool opened = openWindow(true, error, &font);
        if (!checked.get()) return 2;
#endif
        if (!opened) {
            std::fprintf(stderr, "twofold: %s\n", error.c_str());
            return 1;
        }
        if (o.autoplay && !makeAutoPlayer(session, o.until)) {
            std::fprintf(stderr, "twofold: bad --until goal %s (win or level:N)\n", o.until.c_str());
            return 2;
        }
        if (!session.openSave(o.saveDir.empty() ? userDataDir() : o.saveDir)) return 1;
        startupTrace::mark("save open");
        desktop = std::make_unique<DesktopServices>(session.store ? userDataDir() : "",
                                                    [this] { return session.engine.time.time; });
        // The window build reports to the desktop services; the recorder keeps listening for the debug view.
        Services services = desktop->services();
        session.engine.haptics = services.haptics;
        session.engine.publisher = services.publisher;
        session.engine.analytics = services.analytics;
        seed = o.seed ? *o.seed : uint32_t(Clock::now().time_since_epoch().count());
        session.seed(seed);
#ifndef __EMSCRIPTEN__
        window.show();
#endif
        session.engine.renderer = renderer.get();
        // Sound opens once the start is over (openSound); until then the board has no device to play to.
        mixer = std::make_unique<MixerSound>(*session.engine.data);

        // Going to the background or losing focus pauses the game the way its pause button does, and the
        // store folds its log into the file so nothing is at risk while the game is away (GameSession's
        // focus, the same path a script's focus step and a replay take). A page that hides gets no further
        // frame, so there it is taken at once.
        window.onFocusChanged = [this](bool focused) { session.queueFocus(focused); };
        window.onEnterBackground = [this] { session.focusNow(false); };
        // Back from the background, the first frame's time step must not count the time away.
        window.onEnterForeground = [this] {
            session.queueFocus(true);
            last = Clock::now();
        };

        // A development run: live reload of the data, and the inspector can save any object to its file.
        bool development = isDevelopmentData(o.dataDir);
        if (development || o.inspect) session.engine.data->keepOrigins(true);
        // The play is always recorded (a few bytes a frame), each frame with its own time, so the pause
        // menu's "Save replay" can keep it at any moment; --record writes it at the end too.
        session.startRecording(seed, o.scene, true);
        session.engine.onSaveReplay = [this] { saveReplay(); };
        if (!session.engine.loadSceneNow(o.scene)) return 2;
        startupTrace::mark("first scene built");
        if (o.autoplay) player = makeAutoPlayer(session, o.until);
        session.engine.measurePhases = o.startupReport;
        // Live reload: a designer's saved file takes effect between two frames.
        watch = std::make_unique<DataWatch>(session.engine);
        if (o.watch.value_or(development)) {
            if (std::string why; watch->start(&why)) std::fprintf(stderr, "twofold: watching %s for changes\n", o.dataDir.c_str());
            else std::fprintf(stderr, "twofold: cannot watch %s: %s\n", o.dataDir.c_str(), why.c_str());
        }
        // The developer inspector (F1): it sees the window's events first and draws over the game.
        inspector = std::make_unique<Inspector>(session, window.sdlWindow(), window.glContext());
        inspector->watch = watch.get();
        window.eventFilter = [this](const SDL_Event& e) { return inspector->handleEvent(e); };
        if (o.inspect) inspector->setOpen(true);
        last = Clock::now();
        startupTrace::mark("before the first frame");
        return -1;
    }

    bool checkData() {
        // A page's data is the package the web build made, and only after checking all of it.
        bool ok = dataReadyToStart(session, o.scene, !o.dataChecked);
        startupTrace::mark("data checked");
        return ok;
    }

    // The window (hidden until shown, when `hidden`), its GL context and the renderer, once `font` (the
    // font's baking, when it runs beside) is done; false with why not.
    bool openWindow(bool hidden, std::string& error, std::future<void>* font = nullptr) {
        WindowOptions wo;
        wo.width = o.width;
        wo.height = o.height;
        wo.hidden = hidden;
        if (!window.open(wo, &error)) {
            error = "cannot open a window: " + error;
            return false;
        }
        startupTrace::mark("window and GL context");
        if (font) font->get();
        renderer = std::make_unique<GlRenderer>();
        startupTrace::mark("renderer");
        // Until the start is over, the world under the loading panel waits (GlRenderer::skipCoveredWorld).
        renderer->skipCoveredWorld = true;
        if (!renderer->valid()) {
            error = "the renderer could not start: " + renderer->error();
            return false;
        }
        return true;
    }

    // The start is over with the first frame shown of the game proper: the main scene running with its
    // start done (mainSceneStarted), or any scene but the start-up one for a run started there.
    bool startDone() const {
        const Scene* s = session.engine.scene();
        if (!s || s->name() == kStartupScene) return false;
        return s->name() != Sceeneloadscript::kMainScene || mainSceneStarted(*s);
    }

    // Sound opens once the start is over, its device found and opened beside the frames (a system without
    // one can take a tenth of a second to say so), and the sounds made on the frame thread when it is: all of
    // it comes before anything can play, since the player cannot act until the start screen is up. A press
    // that comes while the device is still opening waits for it, so the first tap is heard. With no audio
    // device the game plays on, silent. The loop that should be playing starts as it connects. A page has
    // no threads and opens its sound in one go (its audio starts at the first tap, the browser's rule).
    void openSound() {
#ifdef __EMSCRIPTEN__
        connectSound(mixer->open(&audioError));
#else
        soundOpening = std::async(kBeside, [this] { return mixer->openDevice(&audioError); });
#endif
    }

    // The device's opening, when it is under way: taken once done, or at once when `wait` (or when no
    // thread could be made for it: it runs here, now).
    void takeOpenedSound(bool wait) {
        if (!soundOpening.valid()) return;
        if (!wait && soundOpening.wait_for(std::chrono::seconds(0)) == std::future_status::timeout) return;
        connectSound(soundOpening.get() && mixer->open(&audioError));
    }

    void connectSound(bool opened) {
        if (!opened) std::fprintf(stderr, "twofold: playing without sound (%s)\n", audioError.c_str());
        else session.engine.sounds.connect(mixer.get());
        startupTrace::mark("sound");
    }

    // Whether the player pressed in the frame about to run.
    bool pressPending() const {
        for (const InputEvent& e : session.engine.pendingInput())
            if (e.kind == InputEvent::PointerDown) return true;
        return false;
    }

    // One frame; false when the run is over.
    bool step() {
        auto began = Clock::now();
        if (!window.pumpEvents(session.engine)) return false;
        if (player) {
            if (player->done()) return false;
            player->beforeFrame();
        }
        takeOpenedSound(pressPending());  // the player's presses and the automatic player's alike
        auto now = Clock::now();
        float dt = std::chrono::duration<float>(now - last).count();
        last = now;
        if (watch->running()) watch->poll();
        session.frame(dt);  // draws the frame in its render phase
        inspector->draw();  // over what the frame drew
        ++frame;
        if (startupMs < 0 && startupTrace::enabled()) {
            char what[160];
            std::snprintf(what, sizeof what, "frame %ld drawn (%s; render phase %.1f ms)", frame,
                          session.engine.scene() ? session.engine.scene()->name().c_str() : "no scene",
                          session.engine.lastPhaseTimes.render / 1e6);
            startupTrace::mark(what);
        }
        if (startupMs >= 0) {
            frameCpuMs.push_back(std::chrono::duration<float, std::milli>(Clock::now() - began).count());
            renderMsSum += session.engine.lastPhaseTimes.render / 1e6;
        }
        if (!o.screenshot.empty() && o.frames && frame == *o.frames) {
            std::string why;
            if (!writeFramebufferPng(o.screenshot, session.engine.screen, &why)) {
                std::fprintf(stderr, "twofold: --screenshot: %s\n", why.c_str());
                screenshotFailed = true;
            }
        }
        window.swap();
        if (o.startupReport && startupMs < 0) startupTrace::mark("frame " + std::to_string(frame) + " shown");
        if (!soundStarted && startDone()) {
            if (startedMs < 0) startedMs = msSinceProcessStart();
            renderer->skipCoveredWorld = false;  // the world under the loading panel is drawn from here on
            soundStarted = true;
            openSound();
        }
        if (o.startupReport && startupMs < 0 && session.engine.scene() && mainSceneInteractive(*session.engine.scene())) {
            startupMs = msSinceProcessStart();
            std::printf("{\"startupMs\": %.3f}\n", startupMs);
            std::fflush(stdout);
        }
        if (o.frames && frame >= *o.frames) return false;
        if (o.seconds && session.engine.time.time >= *o.seconds) return false;
        return true;
    }

    bool screenshotFailed = false;

    // The recording so far, as the last replay in the save folder (a page's is then offered as a download).
    void saveReplay() {
        std::string dir = o.saveDir.empty() ? userDataDir() : o.saveDir;
        if (dir.empty()) return;
        std::string path = dir + "/replay.json";
        if (!writeRecording(session, path)) return;
#ifndef __EMSCRIPTEN__
        // A page's player finds it among the downloads instead.
        std::fprintf(stderr, "twofold: the replay of this game is in %s (twofold --replay %s plays it)\n", path.c_str(), path.c_str());
#endif
        offerDownload(path);
    }

    // In a page, the file goes to the player's downloads (web/shell.js's downloadReplay); on a desktop it
    // stays where it is.
    static void offerDownload(const std::string& path) {
#ifdef __EMSCRIPTEN__
        EM_ASM({ if (Module.downloadReplay) Module.downloadReplay(UTF8ToString($0)); }, path.c_str());
#else
        (void)path;
#endif
    }

    int finish() {
        int status = screenshotFailed ? 1 : 0;
        if (!o.record.empty()) {
            if (writeRecording(session, o.record)) offerDownload(o.record);
            else status = 1;
        }
        if (o.stateHash) std::printf("%s\n", session.stateHash().c_str());
        session.engine.renderer = nullptr;
        if (soundOpening.valid()) soundOpening.wait();
        session.engine.sounds.connect(nullptr);
        if (!o.soundLog.empty() && mixer) writeSoundLog(o.soundLog, *mixer);
        if (o.startupReport) {
            double mean = 0, median = 0, render = 0;
            if (!frameCpuMs.empty()) {
                render = renderMsSum / double(frameCpuMs.size());
                for (float ms : frameCpuMs) mean += ms;
                mean /= double(frameCpuMs.size());
                std::nth_element(frameCpuMs.begin(), frameCpuMs.begin() + long(frameCpuMs.size() / 2), frameCpuMs.end());
                median = frameCpuMs[frameCpuMs.size() / 2];
            }
            nlohmann::json timeline = nlohmann::json::array();
            for (const startupTrace::Mark& m : startupTrace::marks())
                timeline.push_back({{"what", m.what}, {"ms", std::round(m.ms * 10) / 10}, {"rssMb", std::round(m.rssMb * 10) / 10}});
            std::printf("{\"startupMs\": %.3f, \"startedMs\": %.3f, \"frames\": %ld, \"peakRssMb\": %.3f, \"frameCpuMs\": "
                        "{\"mean\": %.3f, \"median\": %.3f, \"renderMean\": %.3f, \"frames\": %zu}, \"timeline\": %s}\n",
                        startupMs, startedMs, frame, peakRssMb(), mean, median, render, frameCpuMs.size(),
                        timeline.dump().c_str());
        }
        return status;
    }
};

#ifdef __EMSCRIPTEN__
WindowGame* g_page = nullptr;  // the page's one game
#endif

}  // namespace

#ifdef __EMSCRIPTEN__
// For the page's tests: a scenario query by its JSON target ({"globals": "moneyAmount"}), answered as
// JSON text, {"value": ...} or {"error": "..."}; valid until the next call.
extern "C" EMSCRIPTEN_KEEPALIVE const char* twofold_query(const char* target) {
    static std::string answer;
    nlohmann::json t, value;
    std::string error;
    if (!g_page) error = "the game has not started";
    else if (!parseJsonText(target ? target : "", t, error)) error = "the target is not JSON: " + error;
    else if (g_page->session.query.get(t, value, error)) error.clear();
    answer = error.empty() ? nlohmann::json{{"value", value}}.dump() : nlohmann::json{{"error", error}}.dump();
    return answer.c_str();
}
#endif

#ifdef __EMSCRIPTEN__
// The page covers the game (a phone held sideways) or uncovers it: the same as the page going to the
// background and coming back (the game pauses, its sound goes quiet, the save is folded in).
extern "C" EMSCRIPTEN_KEEPALIVE void twofold_cover(int covered) {
    if (!g_page) return;
    Window& w = g_page->window;
    if (covered && w.onEnterBackground) w.onEnterBackground();
    if (!covered && w.onEnterForeground) w.onEnterForeground();
}
#endif

#ifndef __EMSCRIPTEN__
namespace {
// SIGTERM and SIGINT end the window's game at the next frame, the way closing the window does, and for good a
// few seconds later if that frame never comes (a GL driver hung in a swap): every change to the save is
// committed as it is made, so nothing is lost by that end. SDL's own handler only queues a quit event, which
// a hung frame would never read.
volatile std::sig_atomic_t stopAsked = 0;
constexpr unsigned kSecondsToStop = 3;

void askToStop(int) {
    if (stopAsked) _exit(128 + SIGTERM);  // asked twice: at once
    stopAsked = 1;
    alarm(kSecondsToStop);  // SIGALRM's own action ends the process
}

void takeStopSignals() {
    struct sigaction a {};
    a.sa_handler = askToStop;
    sigemptyset(&a.sa_mask);
    sigaction(SIGTERM, &a, nullptr);
    sigaction(SIGINT, &a, nullptr);
    signal(SIGALRM, SIG_DFL);
}
}  // namespace
#endif

int runWindow(const AppOptions& o) {
    if (!displayAvailable()) {
        std::fprintf(stderr, "twofold: no display found (DISPLAY and WAYLAND_DISPLAY are not set): play from a desktop session, or run --headless for tests and scripts\n");
        return 1;
    }
    auto game = std::make_unique<WindowGame>(o);
    if (int status = game->start(); status >= 0) return status;
#ifdef __EMSCRIPTEN__
    // The page runs a frame at each of the browser's animation frames, for as long as the page lives.
    g_page = game.get();
    emscripten_set_main_loop_arg([](void* g) {
        WindowGame& game = *static_cast<WindowGame*>(g);
        if (!game.step()) {
            emscripten_cancel_main_loop();
            game.finish();
        }
    }, game.release(), 0, true);
    return 0;
#else
    using Clock = WindowGame::Clock;
    takeStopSignals();  // after the window's start-up, where SDL puts in its own
    for (;;) {
        auto began = Clock::now();
        if (stopAsked || !game->step()) break;
        // Without vsync, keep to the target frame rate rather than spinning the CPU.
        int fps = game->session.engine.time.targetFrameRate;
        if (fps > 0) {
            auto budget = std::chrono::duration<double>(1.0 / fps);
            auto spent = Clock::now() - began;
            if (spent < budget) std::this_thread::sleep_for(budget - spent);
        }
    }
    return game->finish();
#endif
}
