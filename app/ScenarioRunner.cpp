/*
 * Validates JSON scenarios and recordings, and plays scenarios against a GameSession.
 * runScenarioFile reads and parses a script and hands it to runScenario, which has checkScenario
 * vet the steps first, since the playing code reads many fields without testing their types again.
 * The session is then set up in a fixed order (data check, save, seed and settings, store,
 * recording, scene) before the steps run one after another. Steps act through shared lambdas:
 * frame advances the game under a watchdog, holds reads a value and passes it to compareValues,
 * and fail collects mismatches without ending the run. checkRecording and recordingDataDifferences
 * serve recordings and share the settings check with scripts.
 */
#include "app/ScenarioRunner.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "app/App.h"
#include "app/Session.h"
#include "app/inspector/EditCommands.h"
#include "core/Version.h"
#include "platform/Data.h"
#include "platform/FloatChars.h"
#include "platform/TypedValue.h"
#include "platform/render/Capture.h"

using nlohmann::json;

namespace {

// The order matters to expectedOf in runScenario, which reports the first of these keys found in a
// step. A step with both atLeast and atMost is therefore reported by its atLeast.
const char* kComparisons[] = {"equals", "atLeast", "atMost", "near", "contains", "count", "sameAs"};

bool hasComparison(const json& s) {
    for (const char* c : kComparisons)
        if (s.contains(c)) return true;
    return false;
}

// Both arguments must be numbers. Integers compare exactly, and so do two floating values that are
// both whole. Once either has a fraction, a difference up to 1e-4 is accepted, so 0.1 held as a
// float equals the script's 0.1, while 3.0 and 4.0 differ. 3 and 3.00005 count as equal, because
// the second isn't whole.
bool numbersEqual(const json& a, const json& b) {
    if (a.is_number_integer() && b.is_number_integer()) return a.get<long long>() == b.get<long long>();
    double x = a.get<double>(), y = b.get<double>();
    bool whole = std::floor(x) == x && std::floor(y) == y;
    return whole ? x == y : std::abs(x - y) <= 1e-4;
}

// Compares recursively, carrying the same tolerance down into lists and objects. A negative tol
// means none was given and leaves numbers to numbersEqual; zero or more is the largest absolute
// difference allowed. Values that are neither both numbers, both lists nor both objects fall
// through to plain JSON equality, so a number never equals a text.
bool valuesEqual(const json& a, const json& b, double tol) {
    if (a.is_number() && b.is_number()) return tol >= 0 ? std::abs(a.get<double>() - b.get<double>()) <= tol : numbersEqual(a, b);
    if (a.is_array() && b.is_array()) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (!valuesEqual(a[i], b[i], tol)) return false;
        return true;
    }
    if (a.is_object() && b.is_object()) {
        // Equal sizes plus every key of a being present in b prove that the key sets match, so b
        // needs no loop of its own.
        if (a.size() != b.size()) return false;
        for (auto& [k, v] : a.items())
            if (!b.contains(k) || !valuesEqual(v, b[k], tol)) return false;
        return true;
    }
    return a == b;
}

// An element of a list "contains" the given fields when each of them is equal.
bool includesFields(const json& element, const json& fields) {
    // Fields that aren't an object stand for the element itself: looking for 2 in [1, 2, 3] is an
    // equality test on each entry.
    if (!fields.is_object()) return valuesEqual(element, fields, -1);
    if (!element.is_object()) return false;
    // The element may have more keys than were asked for: {"id": 1, "hp": 5} matches {"hp": 5}.
    // That leniency stops at the top level, because a nested object goes through valuesEqual and
    // must match in full.
    for (auto& [k, v] : fields.items())
        if (!element.contains(k) || !valuesEqual(element[k], v, -1)) return false;
    return true;
}

// Steps are numbered from 1 for the reader, so index 0 gives "step 1: ...". The failures in
// runScenario's report count the same way.
std::string stepError(size_t i, const std::string& what) { return "step " + std::to_string(i + 1) + ": " + what; }

bool checkTarget(const json& t, size_t i, std::string& error) {
    std::string e;
    if (!Query::validTarget(t, e)) {
        error = stepError(i, e);
        return false;
    }
    return true;
}

// A pixel coordinate: a million either way is far past any screen, and keeps to what a float holds.
bool checkCoordinate(const json& v) { return v.is_number() && std::abs(v.get<double>()) <= 1e6; }
bool checkPoint(const json& p) { return p.is_array() && p.size() == 2 && checkCoordinate(p[0]) && checkCoordinate(p[1]); }

// What the runner reads from a comparison step must be of the kind it reads.
bool checkComparison(const json& s, size_t i, std::string& error) {
    // compareValues calls get<double>() on the bounds without looking at their type, and that
    // throws on a text or a list. Refusing them here turns a bad script into an error message
    // before the game starts.
    for (const char* k : {"atLeast", "atMost", "tol"})
        if (s.contains(k) && !s[k].is_number()) {
            error = stepError(i, std::string(k) + " must be a number");
            return false;
        }
    return true;
}

}  // namespace

// Tries the comparisons in a fixed order and lets the first one present decide, so a step with
// both equals and near is judged by equals alone. The pair atLeast and atMost is the exception and
// is applied together as a range. `why` is written only when the result is false.
bool compareValues(const json& s, const json& actual, const json* other, std::string& why) {
    // -1 means no tolerance was given. Only near and sameAs use it; equals keeps to the rules of
    // numbersEqual whatever tol says.
    double tol = s.contains("tol") && s["tol"].is_number() ? s["tol"].get<double>() : -1;
    if (s.contains("equals")) {
        if (valuesEqual(actual, s["equals"], -1)) return true;
        why = "not equal";
        return false;
    }
    if (s.contains("near")) {
        // Without a tolerance near allows 1e-4, and unlike equals it allows that between whole
        // numbers too. With tol 0.5, an actual [10.4, 20] is near [10, 20], since the tolerance
        // applies to each number in the list separately.
        if (valuesEqual(actual, s["near"], tol < 0 ? 1e-4 : tol)) return true;
        why = "not within tolerance";
        return false;
    }
    // Both bounds are inclusive. With atLeast 3 and atMost 5, the values 3, 4 and 5 pass, 2 is
    // "below" and 6 is "above".
    if (s.contains("atLeast") || s.contains("atMost")) {
        if (!actual.is_number()) { why = "not a number"; return false; }
        double a = actual.get<double>();
        if (s.contains("atLeast") && a < s["atLeast"].get<double>()) { why = "below"; return false; }
        if (s.contains("atMost") && a > s["atMost"].get<double>()) { why = "above"; return false; }
        return true;
    }
    if (s.contains("contains")) {
        // The meaning depends on what was read: a text is searched for a piece of text, and a list
        // for one element that includesFields accepts. An empty list has no such element and
        // fails.
        const json& c = s["contains"];
        if (actual.is_string() && c.is_string()) {
            if (actual.get<std::string>().find(c.get<std::string>()) != std::string::npos) return true;
            why = "no such text";
            return false;
        }
        if (actual.is_array()) {
            for (const json& e : actual)
                if (includesFields(e, c)) return true;
            why = "no such element";
            return false;
        }
        why = "neither a text nor a list";
        return false;
    }
    if (s.contains("count")) {
        if (!actual.is_array()) { why = "not a list"; return false; }
        // The size is wrapped as JSON so that the two are compared as JSON values: a count of
        // another type, such as the text "3", is simply unequal and doesn't throw.
        if (json(actual.size()) == s["count"]) return true;
        why = "the list has " + std::to_string(actual.size()) + " entries";
        return false;
    }
    // The other value has to be read by the caller, as holds does in runScenario. With a null
    // `other` this branch is skipped and the step ends as "no comparison".
    if (s.contains("sameAs") && other) {
        if (valuesEqual(actual, *other, tol)) return true;
        why = "not the same";
        return false;
    }
    why = "no comparison";
    return false;
}

namespace {
// What a script and a recording both set before the first frame: the first scene, the seed, the frame
// time, the screen and the starting store. Only the given keys may appear.
bool checkRunSettings(const json& run, std::initializer_list<const char*> known, std::string& error) {
    // An unknown key is an error and not ignored, so a misspelt setting can't quietly leave its
    // default in force. Each caller passes its own list, because scripts and recordings allow
    // different keys.
    for (auto& [k, v] : run.items()) {
        bool ok = false;
        for (const char* n : known) ok |= k == n;
        if (!ok) { error = "unknown key " + k; return false; }
    }
    if (run.contains("scene") && !run["scene"].is_string()) { error = "scene must be a scene name"; return false; }
    // Only a non-negative integer passes: -1 and 1.5 are refused by their JSON type, and the upper
    // bound makes the value fit the uint32_t that runScenario stores it in.
    if (run.contains("seed") && !(run["seed"].is_number_unsigned() && run["seed"].get<uint64_t>() <= UINT32_MAX)) {
        error = "seed must be a whole number from 0 to 4294967295";
        return false;
    }
    // From a thousand frames a second to ten: a smaller step would play no faster than real time.
    if (run.contains("frameTime") && !(run["frameTime"].is_number() && run["frameTime"].get<double>() >= kShortestFrame &&
                                       run["frameTime"].get<double>() <= kLongestFrame)) {
        error = "frameTime must be a number of seconds from 0.001 to 0.1";
        return false;
    }
    if (run.contains("screen")) {
        const json& s = run["screen"];
        // The integer test comes first, so 640.5 is refused instead of being cut to 640 by
        // get<long long>().
        auto side = [](const json& v) { return v.is_number_integer() && v.get<long long>() >= 1 && v.get<long long>() <= kLargestImage; };
        if (!s.is_array() || s.size() != 2 || !side(s[0]) || !side(s[1])) {
            error = "screen must be [width, height] in pixels, 1 to " + std::to_string(kLargestImage);
            return false;
        }
    }
    if (run.contains("store")) {
        if (!run["store"].is_object()) { error = "store must be an object of whole numbers"; return false; }
        for (auto& [k, v] : run["store"].items()) {
            std::string why;
            // The range is that of a 32-bit integer because runScenario later copies each value
            // into the store with get<int>().
            if (!checkTypedValue(wholeNumberField(k.c_str(), INT32_MIN, INT32_MAX), v, why)) {
                error = "store value " + k + " must be a 32-bit whole number (" + why + ")";
                return false;
            }
        }
    }
    return true;
}

const char* kStepKinds[] = {"wait", "waitUntil", "pointer", "drag", "key", "call", "set", "expect", "query", "screenshot", "autoplay", "focus"};
}  // namespace

// Stops at the first fault and describes it in `error`. Settings and file hashes are checked
// before the frames. Frames and events are counted from 0 in the messages, unlike the steps of a
// scenario.
bool checkRecording(const json& r, std::string& error) {
    if (!r.is_object() || !r.contains("frames") || !r["frames"].is_array()) { error = "no frames"; return false; }
    if (!checkRunSettings(r, {"version", "data", "seed", "frameTime", "frameTimes", "screen", "scene", "store", "frames"}, error))
        return false;
    if (r.contains("version") && !r["version"].is_string()) { error = "version must be a text"; return false; }
    if (r.contains("data")) {
        if (!r["data"].is_object()) { error = "data must be an object of file names and hashes"; return false; }
        for (auto& [file, h] : r["data"].items())
            if (!h.is_string()) { error = "data " + file + ": the hash must be a text"; return false; }
    }
    const json& frames = r["frames"];
    if (r.contains("frameTimes")) {
        const json& t = r["frameTimes"];
        // One time per frame is required, so the two lists can be walked with the same index. The
        // type is tested before the size, since size() of a single number is 1 and could match a
        // recording of one frame.
        if (!t.is_array() || t.size() != frames.size()) { error = "frameTimes must give one time for each frame"; return false; }
        for (size_t i = 0; i < t.size(); ++i)
            if (!t[i].is_number() || !std::isfinite(t[i].get<double>()) || t[i].get<double>() < 0 || t[i].get<double>() > 1e6) {
                error = "frame " + std::to_string(i) + ": its time must be a number of seconds from 0 to 1000000";
                return false;
            }
    }
    auto side = [](const json& v) { return v.is_number_integer() && v.get<long long>() >= 1 && v.get<long long>() <= kLargestImage; };
    for (size_t i = 0; i < frames.size(); ++i) {
        if (!frames[i].is_array()) { error = "frame " + std::to_string(i) + ": expected a list of input events"; return false; }
        for (size_t k = 0; k < frames[i].size(); ++k) {
            const json& e = frames[i][k];
            InputEvent ev;
            // Focus and screen changes are recognised here by their shape, and what is neither has
            // to be accepted by inputEventFromJson. The event it fills in is dropped, as only its
            // verdict matters.
            bool focus = e.is_array() && e.size() == 2 && e[0] == "focus" && e[1].is_boolean();
            bool screen = e.is_array() && e.size() == 3 && e[0] == "screen" && side(e[1]) && side(e[2]);
            if (!focus && !screen && !inputEventFromJson(e, ev)) {
                error = "frame " + std::to_string(i) + ", event " + std::to_string(k) +
                        ": expected [\"down\"|\"move\"|\"up\", x, y], [\"key\", name], [\"focus\", true|false] or "
                        "[\"screen\", width, height], found " + briefJson(e);
                return false;
            }
        }
    }
    return true;
}

// Expects a recording that checkRecording has accepted: the version and the hashes are read as
// texts and would throw if they were anything else. Only files named by the recording are
// compared, so a data file it doesn't mention gives no line.
std::vector<std::string> recordingDataDifferences(const json& r, const DataLibrary& data) {
    std::vector<std::string> out;
    std::string version = r.value("version", std::string("(none)"));
    if (version != kGameVersion) out.push_back("made by version " + version + " of the game, this is " + kGameVersion);
    if (!r.contains("data")) {
        out.push_back("the recording names no data files");
        return out;
    }
    // Sixteen hex digits for a 64-bit hash, plus the terminating zero.
    char hex[17];
    for (auto& [file, recorded] : r["data"].items()) {
        uint64_t h = 0;
        std::string why;
        if (!data.dataFileHash(file, h, why)) {
            out.push_back(file + ": read by the recorded run, here " + why);
            continue;
        }
        // Hashes are compared as text, so the zero padding and lower case are part of the format:
        // a hash of 255 must be recorded as 00000000000000ff to match.
        std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
        if (recorded.get<std::string>() != hex) out.push_back(file + ": not the file the recorded run read");
    }
    return out;
}

// Checks every step before any is played, so a fault in the last step is found without running the
// ones ahead of it. Stops at the first fault. A field that runScenario reads with get<>() should
// have its type tested here, because get<>() throws on the wrong one.
bool checkScenario(const json& script, std::string& error) {
    if (!script.is_object()) { error = "a scenario must be a JSON object"; return false; }
    if (!checkRunSettings(script, {"scene", "seed", "frameTime", "screen", "store", "steps", "name", "description"}, error))
        return false;
    if (!script.contains("steps") || !script["steps"].is_array()) { error = "a scenario needs a list of steps"; return false; }
    const json& steps = script["steps"];
    for (size_t i = 0; i < steps.size(); ++i) {
        const json& s = steps[i];
        if (!s.is_object()) { error = stepError(i, "a step must be an object"); return false; }
        if (s.contains("label") && !s["label"].is_string()) { error = stepError(i, "label must be a text"); return false; }
        // Gathers the kinds found in the step, joined by " and ", so a step with wait and key
        // yields "wait and key" and is refused. Keys are matched whole, so waitUntil doesn't count
        // as wait as well.
        std::string kinds;
        for (const char* k : kStepKinds)
            if (s.contains(k)) kinds += (kinds.empty() ? "" : " and ") + std::string(k);
        if (kinds.find(" and ") != std::string::npos) { error = stepError(i, "a step does one thing, found " + kinds); return false; }
        if (s.contains("wait")) {
            const json& w = s["wait"];
            bool frames = w.is_object() && w.contains("frames") && w["frames"].is_number_unsigned();
            bool secs = w.is_object() && w.contains("seconds") && w["seconds"].is_number() && w["seconds"].get<double>() >= 0;
            if (!frames && !secs) { error = stepError(i, "wait needs {\"frames\": N} or {\"seconds\": S}"); return false; }
        } else if (s.contains("waitUntil")) {
            if (!checkTarget(s["waitUntil"], i, error)) return false;
            if (!hasComparison(s)) { error = stepError(i, "waitUntil needs a comparison (equals, atLeast, atMost, near...)"); return false; }
            if (!checkComparison(s, i, error)) return false;
            if (!s.contains("timeout") || !s["timeout"].is_number() || s["timeout"].get<double>() < 0) { error = stepError(i, "waitUntil needs a timeout in seconds"); return false; }
        } else if (s.contains("pointer")) {
            const json& p = s["pointer"];
            if (!p.is_string() || (p != "down" && p != "move" && p != "up")) { error = stepError(i, "pointer must be down, move or up"); return false; }
            if (!s.contains("x") || !s.contains("y") || !checkCoordinate(s["x"]) || !checkCoordinate(s["y"])) { error = stepError(i, "pointer needs x and y in pixels"); return false; }
        } else if (s.contains("drag")) {
            const json& d = s["drag"];
            // A missing from or to becomes null, which checkPoint refuses because it isn't a list.
            // The limit of 3600 seconds also bounds the frame count: at the shortest frame of
            // 0.001 s that is 3,600,000 frames, well within an int.
            if (!d.is_object() || !checkPoint(d.value("from", json())) || !checkPoint(d.value("to", json())) || !d.contains("seconds") || !d["seconds"].is_number() || d["seconds"].get<double>() < 0 || d["seconds"].get<double>() > 3600) {
                error = stepError(i, "drag needs from [x, y], to [x, y] and seconds (at most 3600)");
                return false;
            }
        } else if (s.contains("key")) {
            if (!s["key"].is_string() || s["key"].get<std::string>().empty()) { error = stepError(i, "key needs a key name"); return false; }
        } else if (s.contains("call")) {
            const json& c = s["call"];
            if (!c.is_object() || !c.contains("component") || !c["component"].is_string() || !c.contains("method") || !c["method"].is_string() || (c.contains("object") && !c["object"].is_string())) {
                error = stepError(i, "call needs a component and a method (and optionally an object path)");
                return false;
            }
        } else if (s.contains("set")) {
            if (!checkTarget(s["set"], i, error)) return false;
            if (!s.contains("value") && !s.contains("from")) { error = stepError(i, "set needs a value or from"); return false; }
            if (s.contains("from") && !checkTarget(s["from"], i, error)) return false;
        } else if (s.contains("expect")) {
            if (!checkTarget(s["expect"], i, error)) return false;
            if (!hasComparison(s)) { error = stepError(i, "expect needs a comparison (equals, atLeast, atMost, near, contains, count, sameAs)"); return false; }
            if (s.contains("sameAs") && !checkTarget(s["sameAs"], i, error)) return false;
            if (!checkComparison(s, i, error)) return false;
        } else if (s.contains("query")) {
            if (!checkTarget(s["query"], i, error)) return false;
            if (!s.contains("as") || !s["as"].is_string()) { error = stepError(i, "query needs \"as\": a name"); return false; }
        } else if (s.contains("screenshot")) {
            const json& sh = s["screenshot"];
            if (!sh.is_object() || !sh.contains("file") || !sh["file"].is_string()) { error = stepError(i, "screenshot needs {\"file\": \"name.png\"}"); return false; }
            // The [1, 1] only lets a step without a size pass the test below. runScenario then
            // renders at the size of the game's screen, not at one pixel.
            const json size = sh.value("size", json::array({1, 1}));
            if (!size.is_array() || size.size() != 2 || !size[0].is_number_integer() || !size[1].is_number_integer() ||
                size[0].get<long long>() < 1 || size[1].get<long long>() < 1 || size[0].get<long long>() > kLargestImage ||
                size[1].get<long long>() > kLargestImage) {
                error = stepError(i, "screenshot size must be [width, height] in whole pixels, 1 to " + std::to_string(kLargestImage));
                return false;
            }
        } else if (s.contains("focus")) {
            if (!s["focus"].is_boolean()) { error = stepError(i, "focus must be true (the window regains focus) or false (it loses it)"); return false; }
        } else if (s.contains("autoplay")) {
            // The comparison and the timeout belong inside the autoplay object, next to until,
            // whereas waitUntil has them on the step itself.
            const json& a = s["autoplay"];
            if (!a.is_object() || !a.contains("until") || !checkTarget(a["until"], i, error)) {
                // checkTarget has already written a more precise message when the target is
                // malformed; this one is for a missing until or a value that isn't an object. It
                // relies on `error` being empty on entry, as it is when runScenario calls.
                if (error.empty()) error = stepError(i, "autoplay needs until: a target");
                return false;
            }
            if (!hasComparison(a)) { error = stepError(i, "autoplay needs a comparison"); return false; }
            if (!checkComparison(a, i, error)) return false;
            if (!a.contains("timeout") || !a["timeout"].is_number()) { error = stepError(i, "autoplay needs a timeout in seconds"); return false; }
        } else if (s.contains("edit")) {
            std::string e;
            if (!EditCommands::checkStep(s["edit"], e)) { error = stepError(i, e); return false; }
        } else {
            error = stepError(i, "unknown step " + briefJson(s));
            return false;
        }
    }
    return true;
}

// Exit code 2 means the steps never began, and then only `error` is filled in. Once the scene is
// loaded the result is 0 or 1 with a report, because a failed step is noted and the next one still
// runs.
ScenarioResult runScenario(const json& script, const ScenarioOptions& o) {
    ScenarioResult result;
    std::string error;
    if (!checkScenario(script, error)) {
        result.exitCode = 2;
        result.error = error;
        return result;
    }
    std::string scene = script.value("scene", std::string(kStartupScene));
    GameSession session(o.dataDir.empty() ? defaultDataDir() : o.dataDir);
    DataReport report;
    if (!session.validateData(report, scene)) {
        result.exitCode = 2;
        result.error = report.text() + "the game's data has faults; the scenario did not run";
        return result;
    }
    if (!session.openSave(o.saveDir)) {
        result.exitCode = 2;
        result.error = "not run, the save folder being in use (see the line above)";
        return result;
    }
    Engine& engine = session.engine;
    // The caller's seed wins over the script's, and 1 is used when neither gives one, so a plain
    // run starts from the same seed each time.
    uint32_t seed = o.seed ? *o.seed : script.value("seed", 1u);
    session.seed(seed);
    session.frameTime = script.value("frameTime", 1.0f / 60.0f);
    if (script.contains("screen")) engine.screen = {script["screen"][0].get<int>(), script["screen"][1].get<int>()};
    // Tested before anything is written to the store, and also when the script's store is an empty
    // object.
    if (script.contains("store") && !session.store->all().empty()) {
        // A script's store is the whole store it starts from; written over a saved game it would mix the
        // two and leave the player's progress changed.
        result.exitCode = 2;
        result.error = "not run: the script sets a starting store, and the save in " + session.store->describe() +
                       " holds a game (give an empty save folder or none)";
        return result;
    }
    json initialStore = script.value("store", json::object());
    // The starting values go in before the scene is loaded, so whatever the scene reads from the
    // store while loading already sees them.
    for (auto& [k, v] : initialStore.items()) session.store->set(k, v.get<int>());
    if (!o.recordPath.empty()) session.startRecording(seed, scene);
    // Editing: every object built keeps where in the data it came from.
    const bool edits = std::any_of(script["steps"].begin(), script["steps"].end(), [](const json& s) { return s.contains("edit"); });
    // Has to come before loadSceneNow: objects are built there, and those built earlier would lack
    // the origin. Scripts without an edit step leave it off.
    if (edits) engine.data->keepOrigins(true);
    if (!engine.loadSceneNow(scene, &report)) {
        result.exitCode = 2;
        result.error = report.text() + "scene " + scene + " could not be loaded";
        return result;
    }

    json failures = json::array();
    json queries = json::object();
    // Taken after the scene has loaded, so loading time doesn't count towards the wall-clock
    // limit.
    auto realStart = std::chrono::steady_clock::now();
    bool watchdog = false;
    // Runs one frame, or returns false without running it once a limit has passed. The steps'
    // loops stop on false, and the watchdog flag then ends the loop over the steps. The limit is
    // tested only here, so steps that run no frames can't trigger it.
    auto frame = [&] {
        if (engine.time.time > o.watchdogSeconds ||
            std::chrono::duration<double>(std::chrono::steady_clock::now() - realStart).count() > o.watchdogRealSeconds) {
            watchdog = true;
            return false;
        }
        session.frame();
        return true;
    };
    auto read = [&](const json& target, json& out, std::string& why) { return session.query.get(target, out, why); };
    // Notes the failure and returns, so the caller goes on to the next step. A single entry is
    // enough to make the exit code 1.
    auto fail = [&](size_t i, const json& s, const json& expected, const json& actual) {
        json f = {{"step", i + 1}, {"label", s.value("label", "")}, {"expected", expected}, {"actual", actual}};
        failures.push_back(f);
    };
    auto expectedOf = [](const json& s) {
        for (const char* c : kComparisons)
            if (s.contains(c)) return json{{c, s[c]}};
        return json();
    };
    // Reads the target and the sameAs target at the same moment, then compares.
    auto holds = [&](const json& s, const json& target, json& actual) {
        std::string why;
        // An unreadable target counts as not holding, and its reason takes the place of the value.
        // In waitUntil and autoplay this is retried after each frame, so a script can wait for
        // something that doesn't exist yet.
        if (!read(target, actual, why)) {
            actual = {{"error", why}};
            return false;
        }
        json other;
        if (s.contains("sameAs")) {
            if (!read(s["sameAs"], other, why)) return false;
        }
        return compareValues(s, actual, s.contains("sameAs") ? &other : nullptr, why);
    };

    // Both are created on first use and kept for later steps of the same kind. They are declared
    // after session, so they are destroyed before the session they were made from.
    std::unique_ptr<FramePlayer> player;
    std::unique_ptr<EditCommands> editor;
    const json& steps = script["steps"];
    for (size_t i = 0; i < steps.size() && !watchdog; ++i) {
        const json& s = steps[i];
        if (s.contains("wait")) {
            const json& w = s["wait"];
            if (w.contains("frames")) {
                // Runs exactly N frames unless the watchdog steps in; 0 runs none.
                for (unsigned n = w["frames"].get<unsigned>(); n > 0 && frame(); --n) {}
            } else {
                double until = engine.time.unscaledTime + w["seconds"].get<double>();
                // The 1e-9 absorbs rounding in the summed frame times: a clock 1e-12 short of the
                // end counts as there, where a strict comparison would run one frame too many.
                // Waits and timeouts go by unscaledTime, while the watchdog goes by time.
                while (engine.time.unscaledTime + 1e-9 < until && frame()) {}
            }
        } else if (s.contains("waitUntil")) {
            double until = engine.time.unscaledTime + s["timeout"].get<double>();
            json actual;
            // Tested once before any frame, so a condition that already holds costs no time and a
            // timeout of 0 is a single look. On failure the report shows the last value read.
            bool ok = holds(s, s["waitUntil"], actual);
            while (!ok && engine.time.unscaledTime + 1e-9 < until && frame()) ok = holds(s, s["waitUntil"], actual);
            if (!ok) fail(i, s, expectedOf(s), actual);
        } else if (s.contains("pointer")) {
            std::string k = s["pointer"].get<std::string>();
            glm::vec2 p(s["x"].get<float>(), s["y"].get<float>());
            // Only queued, as with key and focus: no frame runs in this step, so a script needs a
            // wait or another step that runs frames before it looks at the effect.
            engine.queueInput({k == "down" ? InputEvent::PointerDown : k == "move" ? InputEvent::PointerMove : InputEvent::PointerUp, p, {}});
        } else if (s.contains("drag")) {
            const json& d = s["drag"];
            glm::vec2 from(d["from"][0].get<float>(), d["from"][1].get<float>());
            glm::vec2 to(d["to"][0].get<float>(), d["to"][1].get<float>());
            engine.queueInput({InputEvent::PointerDown, from, {}});
            // Gives the press a frame of its own, ahead of the first move. The result can be
            // ignored: if the watchdog has stopped the run, the call in the loop below returns
            // false as well.
            frame();
            // Rounds to the nearest number of frames, with at least one so that a drag of 0
            // seconds still moves. Half a second at 1/60 s gives 30.5, cut to 30. From (0, 0) to
            // (300, 0), frame 15 is then at x = 150 and frame 30 at the end.
            int frames = std::max(1, int(d["seconds"].get<double>() / session.frameTime + 0.5));
            for (int n = 1; n <= frames; ++n) {
                engine.queueInput({InputEvent::PointerMove, from + (to - from) * (float(n) / float(frames)), {}});
                if (!frame()) break;
            }
            // The release is left in the queue for the next frame, whichever step runs it. A drag
            // at the end of a script therefore needs a wait after it for the game to see the
            // finger lift.
            engine.queueInput({InputEvent::PointerUp, to, {}});
        } else if (s.contains("key")) {
            engine.queueInput({InputEvent::Key, {0, 0}, s["key"].get<std::string>()});
        } else if (s.contains("call")) {
            const json& c = s["call"];
            Scene* sc = engine.scene();
            std::string type = c["component"].get<std::string>();
            Component* comp = nullptr;
            // With an object path the component must be on that object; without one, the first
            // active component of the type is taken. No scene, no object and no component all
            // leave comp null and are reported as one failure.
            if (sc && c.contains("object")) {
                GameObject* obj = sc->find(c["object"].get<std::string>());
                comp = obj ? obj->componentByType(type) : nullptr;
            } else if (sc) {
                comp = sc->firstActiveByType(type);
            }
            std::string m = c["method"].get<std::string>();
            if (!comp) fail(i, s, {{"call", m}}, {{"error", "no component " + type + (c.contains("object") ? " on " + c["object"].get<std::string>() : "")}});
            else if (!comp->callMethod(m)) fail(i, s, {{"call", m}}, {{"error", type + " has no method " + m}});
        } else if (s.contains("set")) {
            json value;
            std::string why;
            bool ok = true;
            // from wins over value when both are given. If it can't be read, the set isn't
            // attempted and `why` keeps the reason from the read.
            if (s.contains("from")) ok = read(s["from"], value, why);
            else value = s["value"];
            if (ok) ok = session.query.set(s["set"], value, why);
            if (!ok) fail(i, s, {{"set", value}}, {{"error", why}});
        } else if (s.contains("expect")) {
            json actual;
            if (!holds(s, s["expect"], actual)) fail(i, s, expectedOf(s), actual);
        } else if (s.contains("query")) {
            json actual;
            std::string why;
            // A query that can't be read is an answer too: the error is stored under its name and
            // the run doesn't fail. A later query with the same name replaces the earlier answer.
            if (!read(s["query"], actual, why)) actual = {{"error", why}};
            queries[s["as"].get<std::string>()] = actual;
        } else if (s.contains("screenshot")) {
            // Renders what the player would see right now to a PNG, offscreen; the game goes on unchanged.
            const json& sh = s["screenshot"];
            glm::ivec2 size = engine.screen;
            if (sh.contains("size")) size = {sh["size"][0].get<int>(), sh["size"][1].get<int>()};
            std::string why;
            if (!renderSceneToPng(engine, sh["file"].get<std::string>(), size, &why))
                fail(i, s, {{"screenshot", sh["file"]}}, {{"error", why}});
        } else if (s.contains("focus")) {
            // As a window does, losing focus lets go of a finger that is down, where it was.
            bool focused = s["focus"].get<bool>();
            if (!focused) {
                bool held = engine.input.pointerHeld;
                glm::vec2 at = engine.input.pointer;
                // Queued events haven't reached engine.input yet, so they are replayed over its
                // state to learn where the finger will be. After a queued press at (10, 20) and a
                // move to (30, 40), the release goes to (30, 40). Keys are skipped because their
                // position is only a filler (0, 0), and a move changes the place but not whether
                // it is held.
                for (const InputEvent& e : engine.pendingInput()) {
                    if (e.kind == InputEvent::Key) continue;
                    at = e.position;
                    if (e.kind != InputEvent::PointerMove) held = e.kind == InputEvent::PointerDown;
                }
                if (held) engine.queueInput({InputEvent::PointerUp, at, {}});
            }
            session.queueFocus(focused);
        } else if (s.contains("edit")) {
            const json& e = s["edit"];
            std::string why;
            // A save is refused unless the caller named a data folder, so a script can't overwrite
            // the game's own data. The editor may then still be null, which is why the next line
            // tests `why` before using it.
            if (e["op"] == "save" && (o.dataDir.empty() || !o.dataGiven)) why = "save writes to the --data folder, and none was given";
            else if (!editor) editor = std::make_unique<EditCommands>(session);
            if (!why.empty() || !editor->run(e, why)) fail(i, s, {{"edit", e}}, {{"error", why}});
        } else if (s.contains("autoplay")) {
            const json& a = s["autoplay"];
            if (!o.autoplayer) {
                fail(i, s, expectedOf(a), {{"error", "this build has no automatic player"}});
                continue;
            }
            if (!player) player = o.autoplayer(session);
            double until = engine.time.unscaledTime + a["timeout"].get<double>();
            json actual;
            bool ok = holds(a, a["until"], actual);
            while (!ok && engine.time.unscaledTime + 1e-9 < until) {
                // The player queues its input before each frame, so that same frame can act on it.
                // The goal is tested after the frame, and before the first one, so a goal already
                // reached runs no frames.
                player->beforeFrame();
                if (!frame()) break;
                ok = holds(a, a["until"], actual);
            }
            if (!ok) fail(i, s, expectedOf(a), actual);
        }
    }
    // Recorded as a failure with no step number, so a run cut short can't end with exit code 0
    // even if every step it reached held.
    if (watchdog) failures.push_back({{"step", nullptr}, {"label", "watchdog"}, {"expected", "the script ends"}, {"actual", "stopped after " + fixedText(engine.time.time, 6) + " s of game time"}});

    result.report = {{"ok", failures.empty()}, {"frames", engine.time.frameCount}, {"time", engine.time.time},
                     {"failures", failures}, {"queries", queries}};
    if (o.stateHash) result.report["stateHash"] = session.stateHash();
    // Written whether or not steps failed, so a failing run leaves its recording too. The returns
    // above, where the scenario didn't run, leave none.
    if (!o.recordPath.empty()) writeRecording(session, o.recordPath);
    result.exitCode = failures.empty() ? 0 : 1;
    return result;
}

// Standard output carries the report and nothing else from this function, on one line, so another
// program can parse it. Errors go to standard error with status 2, and no report is printed then.
int runScenarioFile(const std::string& path, const ScenarioOptions& o) {
    std::string text, error;
    if (!readTextFile(path, text, error)) {
        std::fprintf(stderr, "scenario %s: cannot be read: %s\n", path.c_str(), error.c_str());
        return 2;
    }
    json script;
    if (!parseJsonText(text, script, error)) {
        std::fprintf(stderr, "scenario %s: %s\n", path.c_str(), error.c_str());
        return 2;
    }
    ScenarioResult r = runScenario(script, o);
    if (r.exitCode == 2) {
        std::fprintf(stderr, "scenario %s: %s\n", path.c_str(), r.error.c_str());
        return 2;
    }
    std::printf("%s\n", r.report.dump().c_str());
    return r.exitCode;
}
