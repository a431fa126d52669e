// The scenario scripts under tests/scenarios/ (play_*.json) run against the shipped content through the real
// executable, as outside checks run them; and two runs with the same seed and input end in the same state.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <nlohmann/json.hpp>
#include <sys/wait.h>
#include <unistd.h>

#include "test_support.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

Ran run(const std::string& args) { return runCommand(quoted(TWOFOLD_BINARY) + " " + args); }

std::vector<fs::path> scripts() {
    std::vector<fs::path> out;
    fs::path dir = fs::path(TWOFOLD_SOURCE_DIR) / "tests/scenarios";
    if (fs::is_directory(dir))
        for (auto& e : fs::directory_iterator(dir))
            if (e.path().filename().string().rfind("play_", 0) == 0 && e.path().extension() == ".json") out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
}

class PlayScript : public ::testing::TestWithParam<fs::path> {};

TEST_P(PlayScript, HoldsEveryExpectation) {
    Ran r = run("--headless --script " + GetParam().string());
    ASSERT_EQ(r.status, 0) << r.out << "\n" << r.err;
    json report = json::parse(r.out);
    EXPECT_TRUE(report["ok"].get<bool>());
}

INSTANTIATE_TEST_SUITE_P(Scenarios, PlayScript, ::testing::ValuesIn(scripts()),
                         [](const ::testing::TestParamInfo<fs::path>& i) {
                             std::string n = i.param.stem().string();
                             for (char& c : n)
                                 if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                             return n;
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(PlayScript);

// The same seed and the same input give the same state; a recorded run replays to the same state.
TEST(Determinism, SameSeedSameHashAndARecordingReplaysToIt) {
    TempDir dir("twofold-replay");
    std::string rec = (dir.path / "run.json").string();
    Ran a = run("--headless --autoplay --seconds 90 --seed 5 --state-hash --record " + rec);
    ASSERT_EQ(a.status, 0) << a.err;
    Ran b = run("--headless --autoplay --seconds 90 --seed 5 --state-hash");
    ASSERT_EQ(b.status, 0) << b.err;
    EXPECT_EQ(a.out, b.out);
    EXPECT_EQ(a.out.size(), 17u);  // one 16-digit hash and a newline
    Ran c = run("--headless --replay " + rec + " --state-hash");
    ASSERT_EQ(c.status, 0) << c.err;
    EXPECT_EQ(c.out, a.out);
    Ran d = run("--headless --autoplay --seconds 90 --seed 6 --state-hash");
    EXPECT_NE(d.out, a.out);  // another seed plays another game
}

// The benchmark's heavier towns load through the same data checks as the shipped level and hold about as
// many times its objects; a content factor out of range is refused.
TEST(Bench, HeavierTownsLoadAndHoldTheirShareOfObjects) {
    auto bench = [](int content) {
        Ran r = run("--bench 400 --bench-content " + std::to_string(content));
        EXPECT_EQ(r.status, 0) << r.err;
        return r.status == 0 ? json::parse(r.out) : json();
    };
    json one = bench(1), four = bench(4);
    ASSERT_TRUE(one.is_object() && four.is_object());
    // Each level's frames apart, with the level they were played in.
    ASSERT_FALSE(four["levels"].empty());
    EXPECT_EQ(four["levels"][0]["level"], 1);
    EXPECT_GT(four["levels"][0]["frames"].get<int>(), 390);
    EXPECT_EQ(four["content"], 4);
    double ratio = four["objects"].get<double>() / one["objects"].get<double>();
    EXPECT_GT(ratio, 3.0);
    EXPECT_LT(ratio, 5.0);
    EXPECT_GT(four["startupMs"].get<double>(), 0.0) << "the main scene came up";
    // The yardstick: the same steps in a plain Bullet world, with the same pairs.
    Ran r = run("--bench 300 --bench-bare-bullet");
    ASSERT_EQ(r.status, 0) << r.err;
    json bare = json::parse(r.out);
    EXPECT_EQ(bare["bareBullet"]["steps"], bare["physicsLayerMs"]["steps"]);
    EXPECT_EQ(bare["bareBullet"]["pairListsDiffering"], 0);
    EXPECT_GT(bare["bareBullet"]["layerOverBare"].get<double>(), 0.0);
    EXPECT_TRUE(one["bareBullet"].is_null()) << "only when asked for";
    EXPECT_EQ(run("--bench 10 --bench-content 0").status, 2);
    EXPECT_EQ(run("--bench 10 --bench-content 65").status, 2);
}

// The levels' designed lengths, as the automatic player plays them from a first launch into each level:
// every level is won with seeds 1-5, level 1 with seeds 1-20 within 400 s and a median of at most 150 s,
// and the medians grow from each level to the next. A minute or more of runs: TWOFOLD_LONG=1 only.
TEST(LevelLengths, EveryLevelIsWonAndTheLevelsGrowLongerOneAfterAnother) {
    if (!std::getenv("TWOFOLD_LONG")) GTEST_SKIP() << "long form: TWOFOLD_LONG=1";
    fs::path dir = fs::temp_directory_path() / ("twofold-lengths-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    auto play = [&](int level, int seed) {
        std::string name = (dir / ("l" + std::to_string(level) + "s" + std::to_string(seed))).string();
        json script = {{"seed", seed},
                       {"store", {{"level", level - 1}, {"levelIndex", level}}},
                       {"steps", json::array({{{"autoplay", {{"until", {{"globals", "currentLevel"}}},
                                                              {"equals", level + 1}, {"timeout", 900}}}},
                                              {{"query", {{"time", "time"}}}, {"as", "t"}}})}};
        std::ofstream(name + ".json") << script.dump();
        std::system((std::string(TWOFOLD_BINARY) + " --headless --script " + name + ".json >" + name + ".out 2>/dev/null").c_str());
        std::ifstream in(name + ".out");
        json report = json::parse(in, nullptr, false);
        bool won = report.is_object() && report.value("ok", false);
        return won ? report["queries"]["t"].get<double>() : -1.0;
    };
    const int kLevels = 10;
    std::vector<std::pair<int, int>> runs;
    for (int level = 1; level <= kLevels; ++level)
        for (int seed = 1; seed <= (level == 1 ? 20 : 5); ++seed) runs.push_back({level, seed});
    std::vector<std::vector<double>> times(kLevels + 1);
    for (size_t i = 0; i < runs.size(); i += 4) {
        std::vector<std::future<double>> batch;
        for (size_t j = i; j < std::min(runs.size(), i + 4); ++j)
            batch.push_back(std::async(std::launch::async, play, runs[j].first, runs[j].second));
        for (size_t j = 0; j < batch.size(); ++j) {
            double t = batch[j].get();
            auto [level, seed] = runs[i + j];
            EXPECT_GT(t, 0.0) << "level " << level << " seed " << seed << " not won";
            times[level].push_back(t);
        }
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    EXPECT_LE(median(times[1]), 150.0);
    EXPECT_LE(*std::max_element(times[1].begin(), times[1].end()), 400.0);
    for (int level = 2; level <= kLevels; ++level)
        EXPECT_GT(median(times[level]), median(times[level - 1])) << "level " << level << " is not longer than the one before";
    fs::remove_all(dir);
}

}  // namespace
