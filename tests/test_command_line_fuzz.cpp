// The command line under random input: arguments drawn from every option, numbers at and just past each of
// their limits, malformed numbers and random text. Nothing crashes, a refusal is one line, and an accepted
// line never holds a value outside its option's range or an empty value (fuzz/ has the same as a libFuzzer
// target, fuzz_cli). TWOFOLD_LONG=1 tries a hundred times as many.
#include <gtest/gtest.h>

#include <random>

#include "fuzz/FuzzEntry.h"
#include "test_support.h"

namespace {

const char* const kOptions[] = {
    "--headless", "--frames", "--seconds", "--seed", "--data", "--save-dir", "--script", "--scene", "--autoplay",
    "--until", "--record", "--replay", "--state-hash", "--describe", "--schema", "--bench", "--bench-content",
    "--screenshot", "--startup-report", "--data-checked", "--watch", "--no-watch", "--inspect", "--levels",
    "--sizes", "--every", "--audit-shots", "--sound-log", "--render-sounds", "--soak-report", "--crash-in-save-step",
    "--save-journal", "--replay-any-data", "--audit", "--nope", "-h"};

// At and past every limit, and numbers as people mistype them.
const char* const kNumbers[] = {
    "0", "1", "-1", "-0", "64", "65", "100000", "100001", "1000000", "1000001", "10000000", "10000001",
    "1000000000", "1000000001", "4294967295", "4294967296", "9223372036854775807", "9223372036854775808",
    "18446744073709551615", "99999999999999999999", "1e3", "1e6", "1e7", "1e308", "1e309", "2.5", "0.0001", "-1e-300",
    "nan", "inf", "-inf", "0x10", "+5", " 5", "5 ", "5,5", "٣", "", "1e", ".", "-"};

std::string randomText(std::mt19937& rng) {
    std::uniform_int_distribution<int> length(0, 12), byte(1, 255);
    std::string s(size_t(length(rng)), ' ');
    for (char& c : s) c = char(byte(rng));
    return s;
}

}  // namespace

TEST(CommandLineFuzz, NoValueOutsideItsOptionIsEverTaken) {
    std::mt19937 rng(34);
    const int rounds = longRun() ? 2000000 : 20000;
    std::uniform_int_distribution<int> count(1, 8), kind(0, 9);
    std::uniform_int_distribution<size_t> option(0, std::size(kOptions) - 1), number(0, std::size(kNumbers) - 1);
    int accepted = 0;
    for (int r = 0; r < rounds; ++r) {
        std::string line;
        for (int n = count(rng); n > 0; --n) {
            int k = kind(rng);
            line += std::string(k < 5 ? kOptions[option(rng)] : k < 9 ? kNumbers[number(rng)] : randomText(rng).c_str()) + "\n";
        }
        bool taken = false;
        std::string fault = fuzzentry::commandLine(line, &taken);
        ASSERT_EQ(fault, "") << line;
        accepted += taken;
    }
    EXPECT_GT(accepted, rounds / 50);  // the mix reaches accepted lines too, not only refusals
}
