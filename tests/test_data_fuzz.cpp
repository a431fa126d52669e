// The structure-aware data fuzzer (tools/datafuzz.py) in its short form: every kept mutant of the shipped
// data (tests/data_mutants/) and 40 new ones, each played by the real game under the time and memory
// watchdog. TWOFOLD_LONG=1 plays 5,000 new ones instead.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <sys/wait.h>

namespace {

bool longRun() {
    const char* v = std::getenv("TWOFOLD_LONG");
    return v && std::string(v) == "1";
}

struct Ran {
    int status = -1;
    nlohmann::json summary;
};

Ran fuzz(const std::string& options) {
    std::string cmd = "python3 '" + std::string(TWOFOLD_SOURCE_DIR) + "/tools/datafuzz.py' --jobs 2 --game '" +
                      TWOFOLD_BINARY + "' " + options;
#ifdef TWOFOLD_SANITIZED
    cmd += " --no-memory-check --timeout 60";  // the sanitizers' own books, and their slower runs
#endif
    Ran r;
    FILE* pipe = popen(cmd.c_str(), "r");
    if (!pipe) return r;
    std::string out;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    int status = pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.summary = nlohmann::json::parse(out, nullptr, false);
    return r;
}

TEST(DataFuzz, KeptMutantsStillPass) {
    Ran r = fuzz("--replay '" + std::string(TWOFOLD_SOURCE_DIR) + "/tests/data_mutants'");
    ASSERT_TRUE(r.summary.is_object()) << r.status;
    EXPECT_EQ(r.status, 0) << r.summary["failed"].dump(1);
    EXPECT_GE(r.summary.value("mutants", 0), 2);
}

TEST(DataFuzz, NewMutantsNeitherCrashHangNorStartBroken) {
    const int mutants = longRun() ? 5000 : 40;
    Ran r = fuzz("--mutants " + std::to_string(mutants) + " --seed 7 --keep '" + std::string(TWOFOLD_SOURCE_DIR) +
                 "/fuzz/findings/data-mutants'");
    ASSERT_TRUE(r.summary.is_object()) << r.status;
    EXPECT_EQ(r.status, 0) << r.summary["failed"].dump(1);
    EXPECT_EQ(r.summary.value("mutants", 0), mutants);
    // Most mutants break the data; some still play: both ways are exercised.
    EXPECT_GT(r.summary.value("refused", 0), 0);
    EXPECT_GT(r.summary.value("played", 0), 0);
}

}  // namespace
