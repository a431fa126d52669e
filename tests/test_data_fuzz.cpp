// The structure-aware data fuzzer (tools/datafuzz.py) in its short form: every kept mutant of the shipped
// data (tests/data_mutants/) and 40 new ones, each played by the real game under the time and memory
// watchdog. TWOFOLD_LONG=1 plays 5,000 new ones instead.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "test_support.h"

namespace {

struct Fuzzed {
    int status = -1;
    nlohmann::json summary;
    std::string err;
};

Fuzzed fuzz(const std::string& options) {
    std::string cmd = "python3 " + quoted(std::string(TWOFOLD_SOURCE_DIR) + "/tools/datafuzz.py") + " --jobs 2 --game " +
                      quoted(TWOFOLD_BINARY) + " " + options;
#ifdef TWOFOLD_SANITIZED
    cmd += " --no-memory-check --timeout 60";  // the sanitizers' own books, and their slower runs
#endif
    Ran r = runCommand(cmd);
    return {r.status, nlohmann::json::parse(r.out, nullptr, false), r.err};
}

TEST(DataFuzz, KeptMutantsStillPass) {
    Fuzzed r = fuzz("--replay " + quoted(std::string(TWOFOLD_SOURCE_DIR) + "/tests/data_mutants"));
    ASSERT_TRUE(r.summary.is_object()) << r.status << r.err;
    EXPECT_EQ(r.status, 0) << r.summary["failed"].dump(1);
    EXPECT_GE(r.summary.value("mutants", 0), 2);
}

TEST(DataFuzz, NewMutantsNeitherCrashHangNorStartBroken) {
    const int mutants = longRun() ? 5000 : 40;
    Fuzzed r = fuzz("--mutants " + std::to_string(mutants) + " --seed 7 --keep " +
                    quoted(std::string(TWOFOLD_SOURCE_DIR) + "/fuzz/findings/data-mutants"));
    ASSERT_TRUE(r.summary.is_object()) << r.status << r.err;
    EXPECT_EQ(r.status, 0) << r.summary["failed"].dump(1);
    EXPECT_EQ(r.summary.value("mutants", 0), mutants);
    // Most mutants break the data; some still play: both ways are exercised.
    EXPECT_GT(r.summary.value("refused", 0), 0);
    EXPECT_GT(r.summary.value("played", 0), 0);
}

}  // namespace
