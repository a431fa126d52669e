// Inputs the fuzzers once broke the game with (fuzz/corpus/<target>/), replayed through the same entry points
// under the normal build: each must now come back as report lines or a refusal, never a crash.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "fuzz/FuzzEntry.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::pair<std::string, std::string>> inputs(const std::string& target) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& e : fs::directory_iterator(fs::path(TWOFOLD_SOURCE_DIR) / "fuzz/corpus" / target)) {
        std::ifstream in(e.path(), std::ios::binary);
        out.emplace_back(e.path().filename().string(), std::string(std::istreambuf_iterator<char>(in), {}));
    }
    return out;
}

TEST(FuzzRegressions, DataInputsAreReportedLineByLine) {
    const auto kept = inputs("data");
    ASSERT_FALSE(kept.empty());
    for (const auto& [name, text] : kept) {
        SCOPED_TRACE(name);
        const std::string report = fuzzentry::loadData(text);
        ASSERT_FALSE(report.empty());  // every kept input is broken data
        std::istringstream lines(report);
        for (std::string line; std::getline(lines, line);) {
            const bool named = line.rfind("scenes/Fuzz.json: ", 0) == 0 || line.rfind("templates/fuzz.json: ", 0) == 0 ||
                               line.rfind("assets/fuzz.json: ", 0) == 0 || line.rfind("levels/fuzz.json: ", 0) == 0;
            EXPECT_TRUE(named) << line;
            EXPECT_LT(line.size(), 1000u) << line;
        }
    }
}

TEST(FuzzRegressions, ScriptInputsAreRefusedWithOneLine) {
    const auto kept = inputs("scenario");
    ASSERT_FALSE(kept.empty());
    for (const auto& [name, text] : kept) {
        SCOPED_TRACE(name);
        const std::string error = fuzzentry::checkScript(text);
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        EXPECT_LT(error.size(), 1000u) << error;
    }
}

TEST(FuzzRegressions, CommandLinesKeepEveryValueInItsRange) {
    const auto kept = inputs("cli");
    ASSERT_FALSE(kept.empty());
    for (const auto& [name, text] : kept) EXPECT_EQ(fuzzentry::commandLine(text), "") << name;
}

}  // namespace
