// The game's own writer of data files: the same bytes as tools/datafmt.py, for every shipped file and for
// the number forms where the two JSON libraries differ.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/DataFormat.h"
#include "test_support.h"

namespace fs = std::filesystem;
using nlohmann::ordered_json;

TEST(DataFormat, EveryShippedFileRoundTripsByteForByte) {
    int files = 0;
    for (auto& e : fs::recursive_directory_iterator(std::string(TWOFOLD_SOURCE_DIR) + "/data")) {
        if (!e.is_regular_file() || e.path().extension() != ".json") continue;
        std::string text = readText(e.path());
        EXPECT_EQ(dataFileText(ordered_json::parse(text)), text) << e.path();
        ++files;
    }
    EXPECT_GT(files, 50);
}

// What Python's json module writes for each value (the tool's side of the layout).
TEST(DataFormat, NumbersAndTextAsTheToolWritesThem) {
    struct Case { const char* in; const char* out; } cases[] = {
        {"1e15", "1000000000000000.0"},   // nlohmann alone would write 1e+15
        {"-1.5e15", "-1500000000000000.0"},
        {"1234567890123456.7", "1234567890123456.8"},
        {"1e16", "1e+16"},
        {"0.0001", "0.0001"},
        {"1e-05", "1e-05"},
        {"100.0", "100.0"},
        {"-0.0", "-0.0"},
        {"3.4028234663852886e+38", "3.4028234663852886e+38"},
        {"12", "12"},
        {"1e100", "1e+100"},
        {"0.000123", "0.000123"},
        {"0.0", "0.0"},
        {"[1, 2.50, {\"a\":true}]", "[1, 2.5, {\"a\": true}]"},
        {"\"caf\\u00e9 \\t\\u0001\"", "\"caf\u00e9 \\t\\u0001\""},
    };
    for (auto& c : cases) EXPECT_EQ(dataFlatText(ordered_json::parse(c.in)), c.out) << c.in;
}

TEST(DataFormat, ALineOfAHundredCharactersStaysWholeAndOneMoreBreaksIt) {
    // {"k": [...]} with the list's line "  \"k\": " (7 characters) plus the list itself.
    auto listOfWidth = [](size_t w) {  // a list of one text whose flat form is w characters
        return ordered_json::array({std::string(w - 4, 'x')});
    };
    ordered_json fits = {{"k", listOfWidth(93)}}, breaks = {{"k", listOfWidth(94)}};
    EXPECT_EQ(dataFileText(fits), "{\"k\": [\"" + std::string(89, 'x') + "\"]}\n");
    EXPECT_EQ(dataFileText(breaks), "{\n  \"k\": [\n    \"" + std::string(90, 'x') + "\"\n  ]\n}\n");
    // Characters, not bytes: 93 accented letters fit where 93 two-byte characters would not by bytes.
    std::string accents;
    for (int i = 0; i < 89; ++i) accents += "\u00e9";
    EXPECT_EQ(dataFileText({{"k", ordered_json::array({accents})}}), "{\"k\": [\"" + accents + "\"]}\n");
    EXPECT_EQ(dataFileText(ordered_json::object()), "{}\n");
}

TEST(DataFormat, AFloatIsWrittenAsTheNumberADesignerTyped) {
    EXPECT_EQ(dataFlatText(dataNumber(0.1f, false)), "0.1");
    EXPECT_EQ(dataFlatText(dataNumber(5.6f, false)), "5.6");
    EXPECT_EQ(dataFlatText(dataNumber(1e-7f, false)), "1e-07");
    EXPECT_EQ(dataFlatText(dataNumber(7.0f, false)), "7.0");
    EXPECT_EQ(dataFlatText(dataNumber(7.0f, true)), "7");
    EXPECT_EQ(dataFlatText(dataNumber(16777217.0f, false)), "16777216.0");
}
