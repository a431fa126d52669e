// The cost of saving on the frame thread: every change is its own commit, so each set() is timed on its own.
// Goal: p99.9 at most 0.2 ms and no stall from a checkpoint in the middle of play.
#include "platform/Store.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kChanges = 10000;

// Keys a level changes over and over while it is played.
const std::array<std::string, 4> kPlayKeys = {"money", "junkcollected", "buildprogress", "upgradelevel"};

double percentile(const std::vector<double>& sorted, double fraction) {
    return sorted[std::min(sorted.size() - 1, size_t(fraction * double(sorted.size())))];
}

void StoreSqliteSingleChanges(benchmark::State& state) {
    std::string name = (fs::temp_directory_path() / "twofold-bench-store-XXXXXX").string();
    fs::path dir = mkdtemp(name.data());
    std::vector<double> micros;
    double checkpointMicros = 0;
    for (auto _ : state) {
        std::string warning;
        std::unique_ptr<Store> store = openStore(dir.string(), &warning);
        if (!warning.empty()) state.SkipWithError(warning.c_str());
        micros.clear();
        micros.reserve(kChanges);
        using Clock = std::chrono::steady_clock;
        for (int i = 0; i < kChanges; ++i) {
            auto start = Clock::now();
            store->set(kPlayKeys[size_t(i) % kPlayKeys.size()], i);
            micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        }
        auto start = Clock::now();
        store->checkpoint();  // what a scene load pays after a long session
        checkpointMicros = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    }
    std::sort(micros.begin(), micros.end());
    state.counters["median_us"] = percentile(micros, 0.5);
    state.counters["p99_us"] = percentile(micros, 0.99);
    state.counters["p99.9_us"] = percentile(micros, 0.999);
    state.counters["max_us"] = micros.back();
    state.counters["checkpoint_us"] = checkpointMicros;
    std::error_code ignored;
    fs::remove_all(dir, ignored);
}
BENCHMARK(StoreSqliteSingleChanges)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
