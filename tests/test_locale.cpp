// Numbers read and written the same in every locale: comma-decimal ones (German, and Turkish, whose letters
// also change case differently), set for the whole process or changed on another thread while the data is
// read, as the window's start-up does.
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <clocale>
#include <thread>

#include "platform/Data.h"
#include "platform/DataFormat.h"
#include "platform/FloatChars.h"
#include "test_support.h"

namespace {

const char* const kLocales[] = {"de_DE.UTF-8", "tr_TR.UTF-8"};

bool installed(const char* name) {
    std::string was = std::setlocale(LC_ALL, nullptr);
    bool ok = std::setlocale(LC_ALL, name) != nullptr;
    std::setlocale(LC_ALL, was.c_str());
    return ok;
}

// Sets LC_ALL and LC_NUMERIC to each locale in turn and back to C, as fast as it can, until stopped.
struct LocaleFlipper {
    std::atomic<bool> stop{false};
    std::atomic<long> flips{0};
    std::thread thread;
    LocaleFlipper() {
        thread = std::thread([this] {
            while (!stop) {
                for (const char* l : kLocales) {
                    std::setlocale(LC_ALL, l);
                    std::setlocale(LC_ALL, "C");
                    std::setlocale(LC_NUMERIC, l);
                    std::setlocale(LC_NUMERIC, "C");
                }
                ++flips;
            }
        });
    }
    ~LocaleFlipper() {
        stop = true;
        thread.join();
        std::setlocale(LC_ALL, "C");
    }
};

// A data text of many fractions, and what each must read as.
struct Fractions {
    std::string text = "[";
    std::vector<double> values;
    Fractions() {
        for (int i = 0; i < 200; ++i) {
            double v = (i % 2 ? -1 : 1) * (0.0001 + i * 0.37);
            values.push_back(v);
            text += (i ? ", " : "") + numberText(v);
        }
        text += "]";
    }
};

void expectNumbersAsWritten(const Fractions& f) {
    nlohmann::json plain;
    nlohmann::ordered_json ordered;
    std::string error;
    ASSERT_TRUE(parseJsonText(f.text, plain, error)) << error;
    ASSERT_TRUE(parseJsonText(f.text, ordered, error)) << error;
    for (size_t i = 0; i < f.values.size(); ++i) {
        ASSERT_EQ(plain[i].get<double>(), f.values[i]) << i;
        ASSERT_EQ(ordered[i].get<double>(), f.values[i]) << i;
    }
    double d = 0;
    ASSERT_TRUE(readNumber("0.0001", d));
    ASSERT_EQ(d, 0.0001);
    float x = 0;
    ASSERT_TRUE(readNumber("2.5e-3", x));
    ASSERT_EQ(x, 2.5e-3f);
    ASSERT_EQ(numberText(0.25), "0.25");
    ASSERT_EQ(fixedText(12.5, 3), "12.500");
    ASSERT_EQ(dataNumber(0.1f, false).get<double>(), 0.1);
    ASSERT_EQ(dataFlatText(nlohmann::ordered_json::array({0.5, -1e-5})), "[0.5, -1e-05]");
}

TEST(Locale, NumbersReadAndWrittenAlikeInEveryLocale) {
    for (const char* l : kLocales) {
        if (!installed(l)) GTEST_SKIP() << l << " is not generated (tools/setup.sh does it as root)";
        SCOPED_TRACE(l);
        std::setlocale(LC_ALL, l);
        Fractions f;
        expectNumbersAsWritten(f);
        // A comma is no decimal point, whatever the locale says.
        double d = 0;
        EXPECT_FALSE(readNumber("0,5", d));
        std::setlocale(LC_ALL, "C");
    }
}

// The race the window's start-up made: the locale changed on one thread while another reads numbers.
TEST(Locale, NumbersReadAlikeWhileAnotherThreadChangesTheLocale) {
    for (const char* l : kLocales)
        if (!installed(l)) GTEST_SKIP() << l << " is not generated (tools/setup.sh does it as root)";
    Fractions f;
    LocaleFlipper flipper;
    while (flipper.flips < 1) std::this_thread::yield();
    for (int round = 0; round < 300; ++round) expectNumbersAsWritten(f);
    EXPECT_GT(flipper.flips.load(), 1);
}

// The same through the game: a real window (under a virtual X server), whose start-up sets the locale from
// the environment while the data is checked, twice in each of three environments (ctest starts the three side
// by side), and headless runs whose whole state is the same as in C.
bool localesInstalled() {
    for (const char* l : kLocales)
        if (!installed(l)) return false;
    return true;
}

std::string gameWithData() { return std::string(TWOFOLD_BINARY) + " --data " + std::string(TWOFOLD_SOURCE_DIR) + "/data"; }

class CommaDecimalWindow : public ::testing::TestWithParam<const char*> {};

TEST_P(CommaDecimalWindow, StartsWithTheDataWhole) {
    if (!localesInstalled()) GTEST_SKIP() << "the locales are not generated (tools/setup.sh does it as root)";
    if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "no xvfb-run for a window";
    TempDir save;
    const char* env = GetParam();
    for (int run = 0; run < 2; ++run) {
        Ran r = runCommand(std::string("env -u LC_ALL -u LANG ") + env + " " + underXvfb() + gameWithData() +
                           " --frames 20 --no-watch --save-dir " + quoted(save.path.string()));
        EXPECT_EQ(r.status, 0) << env << "\n" << r.err;
        EXPECT_EQ(r.err.find("the game's data has"), std::string::npos) << env << "\n" << r.err;
    }
}

INSTANTIATE_TEST_SUITE_P(Locale, CommaDecimalWindow,
                         ::testing::Values("LANG=de_DE.UTF-8", "LC_ALL=tr_TR.UTF-8", "LC_NUMERIC=de_DE.UTF-8"),
                         [](const ::testing::TestParamInfo<const char*>& p) {
                             std::string name = p.param;  // LANG=de_DE.UTF-8 is LANG_de_DE
                             name = name.substr(0, name.find('.'));
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

TEST(Locale, TheGamePlaysAlikeInCommaDecimalLocales) {
    if (!localesInstalled()) GTEST_SKIP() << "the locales are not generated (tools/setup.sh does it as root)";
    auto hash = [&](const std::string& env) {
        Ran r = runCommand("env " + env + " " + gameWithData() + " --headless --autoplay --frames 1500 --seed 5 --state-hash");
        EXPECT_EQ(r.status, 0) << env << "\n" << r.err;
        return r.out;
    };
    const std::string c = hash("LC_ALL=C");
    EXPECT_FALSE(c.empty());
    EXPECT_EQ(hash("LC_ALL=de_DE.UTF-8"), c);
    EXPECT_EQ(hash("LANG=tr_TR.UTF-8 LC_NUMERIC=de_DE.UTF-8"), c);
}

}  // namespace
