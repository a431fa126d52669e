/*
 * Feeds arbitrary text to the game's own parsers and checkers and hands back a string describing
 * the outcome. loadData and checkScript return the messages of those checkers, while typedValue
 * and commandLine return text when a rule spelled out here is broken. The entry points share no
 * changing state: an engine, a target or an options object is built anew inside the call, and what
 * stays between calls is constant. For typedValue, Every declares the fields through reflect,
 * Collect gathers them, and outside examines a field after it was offered a value.
 */
#include "fuzz/FuzzEntry.h"

#include <nlohmann/json.hpp>

#include "app/App.h"
#include "app/GameRegistration.h"
#include "app/ScenarioRunner.h"
#include "platform/Data.h"
#include "platform/Engine.h"
#include "platform/TypedValue.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>

using nlohmann::json;

namespace fuzzentry {

std::string loadData(const std::string& text) {
    // The game checks its data with its engine running (the scratch scenes of the check belong to it).
    Engine engine;
    registerGameComponents(engine.registry);
    // A data folder that is not there: only the given text is data, and references to anything else fail.
    DataLibrary data("/nonexistent/twofold-fuzz-data", engine.registry);
    // Text that is valid as one kind is still judged as the other three, so a report with faults
    // is a normal outcome. The fuzz_data target ignores the report.
    for (const char* path : {"scenes/Fuzz.json", "templates/fuzz.json", "assets/fuzz.json", "levels/fuzz.json"})
        data.putFile(path, text);
    DataReport report;
    data.validateAll(report);
    return report.text();
}

std::string checkScript(const std::string& text) {
    json script;
    std::string error;
    // The order matters: checkScenario gets a document that has parsed, and the loop below walks
    // steps on the strength of that check.
    if (!parseJsonText(text, script, error) || !checkScenario(script, error)) return error;
    static const json actuals[] = {nullptr, 0, 2.5, -1, "text", json::array({1, "a"}), json::object({{"k", 1}})};
    for (const json& step : script["steps"]) {
        // An autoplay step keeps its condition one level down, so that inner object is compared in
        // place of the step. Without one of the three keys there is nothing to compare.
        const json& s = step.contains("autoplay") ? step["autoplay"] : step;
        if (!s.contains("expect") && !s.contains("waitUntil") && !s.contains("until")) continue;
        for (const json& actual : actuals) {
            std::string why;
            // The verdict and the reason are dropped on purpose. A mismatch is a normal answer
            // here; the call just has to return.
            compareValues(s, actual, &actual, why);
        }
    }
    return "";
}

namespace {
enum class Shade { Low, Mid, High };
const EnumNames kShades{{"Low", "Mid", "High"}};

// Resolves nothing: only plain values reach a field here.
struct NoReferences : RefResolver {
    GameObject* object(const json&, std::string& e) override { e = "no objects"; return nullptr; }
    Asset* asset(const std::string&, std::string& e) override { e = "no assets"; return nullptr; }
    const Template* templ(const std::string&, std::string& e) override { e = "no templates"; return nullptr; }
    bool texture(const std::string&, std::string& e) override { e = "no images"; return false; }
};

// The starting values must lie inside their ranges, because outside also runs after a refused
// offer, when a field may still hold its starting value. A size starting at 0, below its minimum
// of 0.0001, would be reported as a fault.
struct Every {
    int whole = 0, ranged = 5;
    float number = 0, fraction = 0.5f;
    bool flag = false;
    std::string text;
    glm::vec2 pair{0, 0};
    glm::vec3 point{0, 0, 0}, size{1, 1, 1};
    glm::vec4 colour{1, 1, 1, 1};
    Shade shade = Shade::Low;
    std::vector<int> counts;
    std::vector<float> table;
    void reflect(FieldVisitor& v) {
        v.field("whole", whole);
        v.field("ranged", ranged, Range{0, 100});
        v.field("number", number);
        v.field("fraction", fraction, Range{0, 1});
        v.field("flag", flag);
        v.field("text", text);
        v.field("pair", pair);
        v.field("point", point);
        v.field("size", size, Range{0.0001, 100000});
        v.field("colour", colour);
        v.field("shade", shade, kShades);
        v.field("counts", counts, Range{-3, 3});
        v.field("table", table, Range{-1e6, 1e6});
    }
};

// The copies point at the members they describe, so the object that was reflected must outlive
// them and stay where it is.
struct Collect : FieldVisitor {
    std::vector<FieldInfo> fields;
    void visit(const FieldInfo& f) override { fields.push_back(f); }
};

// The field's value as it now is, checked against the field itself: what was taken must pass the same check.
std::string outside(const FieldInfo& f) {
    json now = writeField(f);
    if (f.kind == FieldKind::Enum && !now.is_string()) return std::string(f.name) + " holds no name of its enumeration";
    std::string why;
    if (!checkTypedValue(f, now, why)) return std::string(f.name) + " took a value outside it: " + why;
    // A written number must read back: no null in place of an infinity or a nan.
    std::function<bool(const json&)> finite = [&](const json& v) {
        if (v.is_null() || (v.is_number_float() && !std::isfinite(v.get<double>()))) return false;
        // Lists and vectors are searched down to their elements, so [1, null] fails on its second
        // one. A plain value yields an empty array and no recursion.
        for (const json& e : v.is_structured() ? v : json::array())
            if (!finite(e)) return false;
        return true;
    };
    if (!finite(now)) return std::string(f.name) + " writes " + now.dump();
    return "";
}
}  // namespace

std::string typedValue(const std::string& text) {
    Every target;
    Collect c;
    target.reflect(c);
    FieldInfo key = wholeNumberField("levelIndex", 0, 99999);
    int keyValue = 0;
    // The save key has no member in Every, so keyValue is its storage. The pointer must be set
    // before push_back, which copies the description.
    key.ptr = &keyValue;
    c.fields.push_back(key);
    json asJson;
    std::string error;
    const bool isJson = parseJsonText(text, asJson, error);
    NoReferences none;
    for (const FieldInfo& f : c.fields) {
        json typed;
        std::string why;
        std::vector<json> offers;
        // A field gets up to two offers: what parseTypedValue makes of the text for that field,
        // and the text's own JSON value, which may be of the wrong kind for it.
        if (parseTypedValue(f, text, typed, why)) offers.push_back(typed);
        if (isJson) offers.push_back(asJson);
        for (const json& v : offers) {
            std::string e;
            const bool ok = checkTypedValue(f, v, e);
            const bool read = readField(f, v, none, e);
            // The check and the read must give the same verdict, or a value passed by one would be
            // turned down by the other.
            if (ok != read) return std::string(f.name) + ": the check and the read disagree on " + briefJson(v);
            // This runs after a refusal too, so a failed read that left a bad value behind is
            // caught as well. The second offer meets whatever the first one left.
            if (std::string bad = outside(f); !bad.empty()) return bad + " after " + briefJson(v);
        }
    }
    return "";
}

std::string commandLine(const std::string& text, bool* accepted) {
    std::vector<std::string> args;
    // "a\n\nb" gives "a", "" and "b". A newline at the very end adds no argument, so "a\n" gives
    // just "a", and empty text gives none.
    for (size_t at = 0; at <= text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        if (end > at || end < text.size()) args.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    AppOptions o;
    std::string error;
    bool ok = parseAppOptions(args, o, error);
    // Set before the checks below, so the caller learns the parser's verdict even when a fault is
    // returned.
    if (accepted) *accepted = ok;
    if (!ok) {
        if (error.empty()) return "refused without a reason";
        if (error.find('\n') != std::string::npos) return "a refusal of more than one line: " + error;
        return "";
    }
    // An option left out passes. A given one is widened to double so that one test serves whole
    // numbers and fractions, and a nan fails it.
    auto outside = [](const char* name, auto v, double lo, double hi) -> std::string {
        if (!v) return "";
        double d = double(*v);
        return std::isfinite(d) && d >= lo && d <= hi ? "" : std::string(name) + " taken outside its range";
    };
    // The limits are written out here instead of being asked of the parser, so that a value it
    // wrongly lets through shows up. A change to an option's range has to be made here too.
    for (const std::string& fault :
         {outside("--frames", o.frames, 0, 1e9), outside("--seconds", o.seconds, 0, 1e6),
          outside("--bench", o.bench, 1, 1e7), outside("--bench-content", o.benchContent, 1, 64),
          outside("--every", o.auditEvery, 1, 1e5), outside("--soak-report", o.soakReport, 0, 1e6),
          outside("--crash-in-save-step", o.crashInSaveStep, 1, 1e6)})
        if (!fault.empty()) return fault;
    // An option given must hold a value: "" is refused, never taken as the option left out. Walked as the
    // parser walks: an option that takes a value takes the next argument, whatever it looks like.
    const std::set<std::string> valued = {
        "--frames", "--seconds", "--seed", "--data", "--save-dir", "--script", "--scene", "--until", "--record",
        "--replay", "--schema", "--bench", "--bench-content", "--screenshot", "--levels", "--sizes", "--every",
        "--audit-shots", "--sound-log", "--render-sounds", "--check-save", "--soak-report", "--crash-in-save-step",
        "--save-journal"};
    for (size_t i = 0; i < args.size(); ++i) {
        // In "--data", "--seed", "5" the second argument is the value of --data, so the walk goes
        // on at "5" and does not treat --seed as an option.
        if (!valued.count(args[i])) continue;
        if (i + 1 >= args.size() || args[i + 1].empty()) return args[i] + " was taken without a value";
        ++i;
    }
    return "";
}

}  // namespace fuzzentry
