// The data check before a run: every file, or (for data checked whole when it was packed, as the web page's
// is) only that the scenes the game starts with are there and usable. Neither opens the save when it fails.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/App.h"
#include "app/Session.h"
#include "test_temp_dir.h"

namespace fs = std::filesystem;

namespace {

struct CheckCase {
    const char* name;
    const char* file;     // written over (or, empty text, removed from) a copy of the shipped data
    const char* text;
    bool wholePasses;
    bool scenesPass;
};

const CheckCase kCases[] = {
    {"ShippedData", "", "", true, true},
    {"BrokenTemplate", "templates/economy/banknote.json", "{\"name\": ", false, true},
    {"MissingMainScene", "scenes/MainScene.json", "", false, false},
    {"BrokenStartScene", "scenes/StartScene.json", "[1, 2", false, false},
};

class DataCheck : public ::testing::TestWithParam<CheckCase> {};

TEST_P(DataCheck, WholeOrOnlyTheFirstScenes) {
    const CheckCase& c = GetParam();
    TempDir scratch;
    const fs::path data = scratch.path / "data";
    fs::copy(fs::path(TWOFOLD_SOURCE_DIR) / "data", data, fs::copy_options::recursive);
    if (*c.file) {
        ASSERT_TRUE(fs::exists(data / c.file)) << c.file << " is no longer in the shipped data: pick another";
        if (*c.text) std::ofstream(data / c.file, std::ios::trunc) << c.text;
        else fs::remove(data / c.file);
    }
    for (bool everyFile : {true, false}) {
        GameSession session(data.string());
        DataReport report;
        const bool expected = everyFile ? c.wholePasses : c.scenesPass;
        EXPECT_EQ(session.validateData(report, kStartupScene, everyFile), expected)
            << (everyFile ? "whole" : "scenes only") << ": " << report.text();
        // The save opens only after a check that passed.
        EXPECT_EQ(session.openSave(""), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DataCheck, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<CheckCase>& c) { return std::string(c.param.name); });

}  // namespace
