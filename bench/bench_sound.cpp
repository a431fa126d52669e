// The sound's costs. Goals: a play costs at most 5 us on the frame thread (the sound board's checks and the
// queue to the audio thread; the mixing is the audio thread's), and making every shipped sound and loop when
// the device opens adds at most 30 ms to the start.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <cstdlib>
#include <vector>

#include "app/GameRegistration.h"
#include "platform/Data.h"
#include "platform/Engine.h"
#include "platform/MixerSound.h"
#include "platform/Sound.h"

namespace {

struct ShippedData {
    Engine engine;
    std::unique_ptr<DataLibrary> data;
    std::vector<SoundAsset*> sounds;
    std::vector<const MusicAsset*> loops;
    ShippedData() {
        registerGameComponents(engine.registry);
        data = std::make_unique<DataLibrary>(std::string(TWOFOLD_SOURCE_DIR) + "/data", engine.registry);
        DataReport report;
        data->validateAll(report);
        for (auto& [path, a] : data->assets()) {
            if (auto* s = dynamic_cast<SoundAsset*>(a.get())) sounds.push_back(s);
            if (auto* m = dynamic_cast<const MusicAsset*>(a.get())) loops.push_back(m);
        }
    }
};

// Rendering every recipe, effects and loops, as the device's opening does.
void SoundRenderEveryRecipe(benchmark::State& state) {
    ShippedData d;
    for (auto _ : state) {
        size_t samples = 0;
        for (const SoundAsset* s : d.sounds) samples += renderSound(*s, MixerSound::kRate).size();
        for (const MusicAsset* m : d.loops) samples += renderMusic(*m, MixerSound::kRate).size();
        benchmark::DoNotOptimize(samples);
    }
    state.counters["recipes"] = double(d.sounds.size() + d.loops.size());
}
BENCHMARK(SoundRenderEveryRecipe)->Unit(benchmark::kMillisecond);

// One play on the frame thread, through the sound board into the mixer's queue, with the audio thread (SDL's
// dummy driver) draining it. The caps are opened wide so that every play goes through to the queue.
void SoundPlayOnFrameThread(benchmark::State& state) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ShippedData d;
    MixerSound mixer(*d.data);
    if (!mixer.open()) {
        state.SkipWithError("no audio device, not even the dummy one");
        return;
    }
    d.engine.sounds.connect(&mixer);
    size_t i = 0, played = 0;
    for (auto _ : state) {
        // A second passes between two plays, so no cap drops one.
        d.engine.time.unscaledTime += 1.0;
        played += d.engine.sounds.play(d.sounds[i % d.sounds.size()], 1.1f);
        // The audio thread takes the queue every mix; a burst of 64 plays is more than a frame ever makes.
        if (++i % 64 == 0) {
            state.PauseTiming();
            SDL_Delay(30);
            state.ResumeTiming();
        }
    }
    state.counters["played"] = double(played) / double(i);
    d.engine.sounds.connect(nullptr);
}
BENCHMARK(SoundPlayOnFrameThread)->Unit(benchmark::kMicrosecond)->Iterations(64 * 40);

}  // namespace
