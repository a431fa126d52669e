// The one check of a typed value against its field (platform/TypedValue.h): a table of values at and past
// every limit, text as a person types it, and a short run of the typed-value fuzzer's entry point over random
// texts and numbers around every limit (tools/fuzz.sh typed runs the long form).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "core/SaveKeys.h"
#include "fuzz/FuzzEntry.h"
#include "platform/TypedValue.h"
#include "test_support.h"

using nlohmann::json;

namespace {
enum class Mode { A, B };
// At namespace scope because field() stores its address, which must outlive the fields made from
// it.
const EnumNames kModes{{"A", "B"}};

// Describes a field with no storage behind it (a null pointer), which is enough for checking a
// value. The limits min and max are stored only when ranged is true, so an unranged field keeps
// its kind's own limits.
FieldInfo field(FieldKind kind, bool ranged = false, double min = 0, double max = 0) {
    FieldInfo f{"f", kind, nullptr};
    if (ranged) { f.range = {min, max}; f.hasRange = true; }
    if (kind == FieldKind::Enum) f.enumNames = &kModes;
    return f;
}
}  // namespace

TEST(TypedValues, EachKindTakesOnlyWhatItHolds) {
    const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
    const FieldInfo anInt = field(FieldKind::Int), aFloat = field(FieldKind::Float), ranged = field(FieldKind::Float, true, 0.0001, 100),
                    rangedInt = field(FieldKind::Int, true, 0, 10), vec = field(FieldKind::Vec3, true, -5, 5),
                    colour = field(FieldKind::Color), mode = field(FieldKind::Enum), flag = field(FieldKind::Bool);
    // For a refused value, why is a piece of the message it must give; accepted ones leave it
    // empty. 1e39 is finite as a double but past the largest float, about 3.4028235e38.
    // 18446744073709551615 is parsed from text so that it stays an unsigned 64-bit number, which
    // would turn into -1 if read as signed. 3.0 passes as a whole number, while true does not
    // count as 1.
    struct Case { const FieldInfo* f; json value; bool ok; const char* why; } cases[] = {
        {&aFloat, 1e39, false, "expected a number, found 1e+39"},
        {&aFloat, -1e39, false, "expected a number"},
        {&aFloat, nan, false, "expected a number"},
        {&aFloat, inf, false, "expected a number"},
        {&aFloat, 3.4028234e38, true, ""},
        {&aFloat, "1", false, "expected a number, found \"1\""},
        {&anInt, 99999999999LL, false, "from -2147483648 to 2147483647, found 99999999999"},
        {&anInt, -2147483649LL, false, "from -2147483648 to 2147483647"},
        {&anInt, 2147483647, true, ""},
        {&anInt, -2147483648LL, true, ""},
        {&anInt, json::parse("18446744073709551615"), false, "from -2147483648"},
        {&anInt, 2.5, false, "expected a whole number, found 2.5"},
        {&anInt, 3.0, true, ""},
        {&anInt, true, false, "expected a whole number"},
        {&ranged, 0.0001, true, ""},
        {&ranged, 100, true, ""},
        {&ranged, 0.00009, false, "is outside 0.0001 to 100.0"},
        {&ranged, 100.001, false, "is outside"},
        {&rangedInt, 0, true, ""},
        {&rangedInt, 10, true, ""},
        {&rangedInt, -1, false, "value -1.0 is outside 0.0 to 10.0"},
        {&rangedInt, 11, false, "is outside"},
        {&vec, json::array({5, -5, 0}), true, ""},
        {&vec, json::array({0, 5.5, 0}), false, "component 1: value 5.5 is outside"},
        {&vec, json::array({1e39, 0, 0}), false, "expected [x, y, z]"},
        {&vec, json::array({0, 0}), false, "expected [x, y, z]"},
        {&colour, json::array({1, 0.5, 0}), true, ""},
        {&colour, json::array({1, 0.5, 0, inf}), false, "expected a colour"},
        {&mode, "B", true, ""},
        {&mode, "C", false, "expected one of A, B, found \"C\""},
        {&mode, 1, false, "expected one of A, B"},
        {&flag, 1, false, "expected true or false"},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_EQ(checkTypedValue(*c.f, c.value, why), c.ok) << c.value.dump();
        // The message is compared by a part of it, so wording around that part may change without
        // breaking the table.
        if (!c.ok) { EXPECT_NE(why.find(c.why), std::string::npos) << c.value.dump() << ": " << why; }
    }
    // A list: each element, and no more of them than the field takes.
    std::vector<int> storage;
    FieldInfo list = field(FieldKind::Int, true, 0, 3);
    // The list's address, its element operations and its limit turn the same int field into a list
    // of at most two, with the range 0 to 3 now applying to each element.
    list.ptr = &storage;
    list.list = listOpsFor<int>();
    list.maxCount = 2;
    std::string why;
    EXPECT_TRUE(checkTypedValue(list, json::array({0, 3}), why));
    EXPECT_FALSE(checkTypedValue(list, json::array({0, 4}), why));
    // Elements are counted from zero, so the 4 in second place is element 1.
    EXPECT_NE(why.find("element 1: value 4.0 is outside"), std::string::npos) << why;
    // Each number here is within range; three elements against a limit of two is what refuses it.
    EXPECT_FALSE(checkTypedValue(list, json::array({0, 1, 2}), why));
    // A bare 1 would suit the element but is not a list.
    EXPECT_FALSE(checkTypedValue(list, 1, why));
}

TEST(TypedValues, TextIsReadAsTheFieldsKindThenChecked) {
    // A null value means the text must be refused; otherwise it is the JSON the text must become.
    // Spaces around a number are dropped but kept in a string. An enum takes its names, not an
    // index such as "0". "1e400" is too large even for a double, while "1e39" fits a double and
    // not a float.
    struct Case { FieldInfo f; const char* typed; const char* value; } cases[] = {
        {field(FieldKind::Float), " 2.5 ", "2.5"},
        {field(FieldKind::Float), "1e39", nullptr},
        {field(FieldKind::Float), "1e400", nullptr},
        {field(FieldKind::Float), "nan", nullptr},
        {field(FieldKind::Float), "2,5", nullptr},  // never a comma-decimal reading
        {field(FieldKind::Int), "99999999999", nullptr},
        {field(FieldKind::Int), "-7", "-7"},
        {field(FieldKind::Int), "", nullptr},
        {field(FieldKind::Vec3), "1, 2, 3", "[1,2,3]"},
        {field(FieldKind::Vec3), "1 2 3", "[1,2,3]"},
        {field(FieldKind::Vec3), "[1, 2, 1e39]", nullptr},
        {field(FieldKind::Enum), "A", "\"A\""},
        {field(FieldKind::Enum), "0", nullptr},
        {field(FieldKind::String), " as typed ", "\" as typed \""},
        {field(FieldKind::Bool), "true", "true"},
    };
    for (const Case& c : cases) {
        json out;
        std::string why;
        bool ok = parseTypedValue(c.f, c.typed, out, why);
        EXPECT_EQ(ok, c.value != nullptr) << c.typed << ": " << why;
        // Comparing the written JSON also checks the number's type: "1 2 3" must give [1,2,3],
        // where floating values would print as [1.0,2.0,3.0].
        if (ok && c.value) { EXPECT_EQ(out.dump(), c.value) << c.typed; }
        // A refusal has to come with a reason.
        if (!ok) { EXPECT_FALSE(why.empty()); }
    }
}

TEST(TypedValues, SaveKeysKeepToWhatTheGameReads) {
    // 1215752191 is what 99999999999 becomes when cut to 32 bits, so a level number that had
    // wrapped must be refused as well. "L0env3" shows a key that takes negative numbers and stops
    // at the 32-bit limit.
    struct Case { const char* key; long long value; bool ok; } cases[] = {
        {SaveKeys::levelIndex, 99999999999LL, false}, {SaveKeys::levelIndex, 1215752191, false},
        {SaveKeys::levelIndex, SaveKeys::kMaxLevelNumber, true}, {SaveKeys::levelIndex, 3, true},
        {SaveKeys::gameopened, -2147483648LL, false}, {SaveKeys::gameopened, 2, false}, {SaveKeys::gameopened, 1, true},
        {SaveKeys::money, -1, false}, {SaveKeys::money, SaveKeys::kMaxCount, true}, {"L0env3", -5, true},
        {"L0env3", 2147483648LL, false},
    };
    for (const Case& c : cases) {
        const SaveKeys::KeyRange r = SaveKeys::rangeOf(c.key);
        std::string why;
        // The value stays a long long until it is checked, so a number too large for an int
        // arrives whole.
        EXPECT_EQ(checkTypedValue(wholeNumberField(c.key, r.min, r.max), c.value, why), c.ok) << c.key << " " << c.value;
    }
}

// The fuzzer's entry point in its short form: random texts, and numbers at and just past every limit a field
// has, in every written form; nothing outside its field is ever taken or written.
TEST(TypedValues, FuzzedValuesNeverLeaveTheirField) {
    std::vector<std::string> inputs;
    // Fifteen edges, two signs and three nudges make 90 numbers, each written in three forms: 270
    // inputs. The nudge is relative: 2147483647 times 1 + 1e-9 is about 2147483649.1, just past
    // the int limit, while 0 stays 0.
    for (double edge : {0.0, 1.0, 0.0001, 100.0, 100000.0, 3.4028234663852886e38, 3.5e38, 1e39, 2147483647.0, 2147483648.0,
                        -2147483648.0, -2147483649.0, 1e6, 9.2233720368547758e18, 1.8446744073709552e19}) {
        for (double sign : {1.0, -1.0})
            for (double nudge : {1.0, 1.0 + 1e-9, 1.0 - 1e-9}) {
                const double x = sign * edge * nudge;
                inputs.push_back(json(x).dump());
                inputs.push_back("[" + json(x).dump() + ", 0, 0]");
                // Two components, one too few for a vector and not a single number either.
                inputs.push_back(json(x).dump() + ", 1");
            }
    }
    // Forms the arithmetic above cannot make: integers past the 64-bit limits, exponents beyond a
    // double, broken or deeply nested JSON, and an escaped null character.
    for (const char* s : {"18446744073709551615", "-9223372036854775809", "1e400", "-0", "nan", "inf", "[", "\"High\"",
                          "{\"asset\": 1}", "[[[[]]]]", "1,2,3,4,5", "0x10", "1e-400", "\"\\u0000\""})
        inputs.push_back(s);
    std::mt19937 random(33);
    // Characters of numbers, JSON and a few words, so random texts come near valid input more
    // often than arbitrary bytes would.
    const std::string alphabet = "0123456789.-+eE, []\"{}:abcnuilfHgh\\";
    const int randomTexts = longRun() ? 200000 : 2000;
    for (int i = 0; i < randomTexts; ++i) {
        std::string s;
        // Lengths run from 0 to 23, so empty text is tried too. Taking remainders of the seeded
        // generator, instead of using a library distribution, keeps the texts the same across
        // standard libraries.
        for (int n = int(random() % 24); n > 0; --n) s += alphabet[random() % alphabet.size()];
        inputs.push_back(s);
    }
    // Each corpus file is one input, taken whole. A missing folder throws here, so the corpus
    // cannot be skipped unnoticed.
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(TWOFOLD_SOURCE_DIR) / "fuzz/corpus/typed"))
        inputs.push_back(readText(e.path()));
    for (const std::string& text : inputs) {
        const std::string fault = fuzzentry::typedValue(text);
        // The entry point returns an empty string when nothing went wrong. The first fault ends
        // the test and prints the input that caused it.
        ASSERT_TRUE(fault.empty()) << text << ": " << fault;
    }
}
