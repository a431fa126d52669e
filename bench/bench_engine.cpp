// The engine's per-frame costs: resuming waiting sequences, dispatching per-frame hooks.
#include <benchmark/benchmark.h>

#include "app/Harness.h"

namespace {

class Ticker : public Component {
public:
    int ticks = 0;
    void onFrame() override { ++ticks; }
};

class Waiter : public Component {
public:
    int wakes = 0;
    Sequence loop() {
        while (true) {
            ++wakes;
            co_await NextFrame();
        }
    }
    void onFirstFrame() override { StartSequence(loop()); }
};

template <class T>
void buildMany(Harness& h, int n) {
    h.loadSceneJson(R"({"objects": []})");
    for (int i = 0; i < n; ++i) {
        GameObject* o = h.scene().createObject("o");
        o->AddComponent<T>();
        h.scene().makeLive(o);
    }
    h.step(2);
}

// 10,000 sequences waiting a frame each, all resumed every frame (goal: at most 100 µs here).
void BM_ResumeSequences(benchmark::State& state) {
    Harness h;
    buildMany<Waiter>(h, int(state.range(0)));
    for (auto _ : state) SequenceScheduler::instance().resumeDue(), ++SequenceScheduler::instance().frame;
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ResumeSequences)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Per-frame hooks of 10,000 components (goal: at most 100 µs here).
void BM_DispatchFrameHooks(benchmark::State& state) {
    Harness h;
    buildMany<Ticker>(h, int(state.range(0)));
    for (auto _ : state) h.scene().runFrameHooks();
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DispatchFrameHooks)->Arg(10000)->Unit(benchmark::kMicrosecond);

// A whole frame of 10,000 per-frame components with nothing else to do.
void BM_WholeFrame(benchmark::State& state) {
    Harness h;
    buildMany<Ticker>(h, int(state.range(0)));
    for (auto _ : state) h.step();
}
BENCHMARK(BM_WholeFrame)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
