// The inspector closed: what it adds to a frame of level 1 in the window loop (its look at each event for
// F1 and its draw call), against the same frame without it. The goal is nothing measurable.
#include <benchmark/benchmark.h>

#include <memory>

#include "app/Session.h"
#include "app/inspector/Inspector.h"

namespace {
void BM_Level1FrameInspectorClosed(benchmark::State& state) {
    GameSession session(std::string(TWOFOLD_SOURCE_DIR) + "/data");
    session.openSave("");
    session.engine.loadSceneNow("MainScene");
    for (int i = 0; i < 120; ++i) session.frame();
    std::unique_ptr<Inspector> inspector;
    if (state.range(0)) inspector = std::make_unique<Inspector>(session, nullptr, nullptr);
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;  // a window delivers a few events a frame
    for (auto _ : state) {
        if (inspector) {
            inspector->handleEvent(motion);
            inspector->handleEvent(motion);
        }
        session.frame();
        if (inspector) inspector->draw();
    }
    state.SetLabel(state.range(0) ? "with the inspector, closed" : "without the inspector");
}
BENCHMARK(BM_Level1FrameInspectorClosed)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_ClosedInspectorSeam(benchmark::State& state) {
    GameSession session(std::string(TWOFOLD_SOURCE_DIR) + "/data");
    Inspector inspector(session, nullptr, nullptr);
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    for (auto _ : state) {
        benchmark::DoNotOptimize(inspector.handleEvent(motion));
        inspector.draw();
    }
}
BENCHMARK(BM_ClosedInspectorSeam);
}  // namespace
