/*
 * Tests a level's data for whether its town can supply the junk its construction sites ask for. It
 * walks the JSON of the town template and of each sale area's template, adding up drops and needs,
 * then compares the totals and looks in each area's pattern for the digit of every kind needed.
 * Shortfalls go into the caller's report. The sums are cached per town, so the walk is repeated
 * only after the library's data has changed.
 */
#include "flow/LevelCheck.h"

#include <array>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "flow/CollectableArrangement.h"
#include "flow/LevelScriptable.h"
#include "platform/Data.h"

namespace {

using nlohmann::json;
using Amounts = std::array<long long, 3>;  // wood, plastic, iron

// The index is shared: slot k of Amounts, name k here and digit '0' + k in a pattern mean the same
// kind, so their order must change together.
const char* const kKindNames[3] = {"wood", "plastic", "iron"};
constexpr int kMaxDepth = 32;  // placed templates nest a few levels; a loop is reported by the loader

// A field that is absent or not stored as an integer counts as 0.
long long whole(const json& component, const char* field) {
    auto it = component.find(field);
    return it != component.end() && it->is_number_integer() ? it->get<long long>() : 0;
}

// Calls fn(component) for every component of the object and its children, following placed templates.
template <class F>
void eachComponent(const json& o, DataLibrary& data, int depth, F& fn) {
    // Depth grows with child levels as well as with placed templates, so anything nested deeper
    // than 32 in total is left out of the sums.
    if (!o.is_object() || depth > kMaxDepth) return;
    if (auto t = o.find("template"); t != o.end() && t->is_string()) {
        DataReport ignored;  // a broken template is reported where it is loaded
        if (const Template* placed = data.templ(t->get<std::string>(), ignored)) eachComponent(placed->root, data, depth + 1, fn);
        // A placement stands for its template's root alone; components or children written beside
        // the "template" key are not visited.
        return;
    }
    if (auto cs = o.find("components"); cs != o.end() && cs->is_array())
        for (const json& c : *cs)
            if (c.is_object()) fn(c);
    if (auto ch = o.find("children"); ch != o.end() && ch->is_array())
        for (const json& c : *ch) eachComponent(c, data, depth + 1, fn);
}

bool isType(const json& c, const char* type) {
    auto t = c.find("type");
    return t != c.end() && t->is_string() && *t == type;
}

// What a town's templates give and ask for: the junk its objects drop, and each sale area's needs by kind.
struct TownYield {
    long long drops = 0;
    // In the order the walk meets the saleBuilds entries; the position is the index of the area's
    // pattern.
    std::vector<Amounts> areas;
    long long asked = 0;
};

TownYield townYield(const Template& town, DataLibrary& data) {
    TownYield y;
    std::vector<std::string> areaTemplates;
    auto objects = [&](const json& c) {
        if (isType(c, "Environments")) y.drops += whole(c, "coinCount");
        if (isType(c, "AvailableForPurchase"))
            if (auto s = c.find("saleBuilds"); s != c.end() && s->is_array())
                for (const json& t : *s)
                    if (t.is_object() && t.contains("template") && t["template"].is_string()) areaTemplates.push_back(t["template"]);
    };
    eachComponent(town.root, data, 0, objects);
    for (const std::string& path : areaTemplates) {
        Amounts need{0, 0, 0};
        auto sites = [&](const json& c) {
            if (!isType(c, "BuyBuild")) return;
            need[0] += whole(c, "woodCountTotal");
            need[1] += whole(c, "plasticCountTotal");
            need[2] += whole(c, "ironCountTotal");
        };
        DataReport ignored;
        if (const Template* t = data.templ(path, ignored)) eachComponent(t->root, data, 0, sites);
        // Pushed even when the template did not load, as zeros, so that later areas keep their
        // index.
        y.areas.push_back(need);
        y.asked += need[0] + need[1] + need[2];
    }
    return y;
}

// Worked out once for as long as the library's data stands: every load of the main scene checks every
// level, and a big town's templates take long to walk. Kept for the latest library only.
TownYield townYieldKept(const Template& town, DataLibrary& data) {
    // Held during the walk too, so a second caller waits and then finds the finished result.
    static std::mutex guard;
    static uint64_t serial = 0, changes = 0;
    static std::map<const Template*, TownYield> kept;
    std::lock_guard<std::mutex> lock(guard);
    // The keys are template addresses, which mean nothing once the data has changed, so the whole
    // map goes.
    if (serial != data.serial() || changes != data.changes()) {
        kept.clear();
        serial = data.serial();
        changes = data.changes();
    }
    auto it = kept.find(&town);
    if (it == kept.end()) it = kept.emplace(&town, townYield(town, data)).first;
    // Returned by value: a reference could be left dangling by a later clear.
    return it->second;
}

}  // namespace

void checkLevelYield(const LevelScriptable& level, const CollectableArrangement* requirements, DataLibrary& data,
                     DataReport& report) {
    if (!level.levelPrefab) return;
    const TownYield yield = townYieldKept(*level.levelPrefab.ptr, data);
    const long long drops = yield.drops, asked = yield.asked;
    const std::vector<Amounts>& areas = yield.areas;

    const DataContext levelFile{level.path, "", "LevelScriptable"};
    // Compares totals over all kinds: 100 asked of 100 drops passes, 101 is reported.
    if (asked > drops)
        levelFile.fail(report, "levelPrefab",
                       "the level's sites ask for " + std::to_string(asked) + " pieces of junk in all, but its town's objects drop at most " +
                           std::to_string(drops) + " (the sum of their coinCount)");

    if (!requirements) return;
    const DataContext patternFile{requirements->path, "", "CollectableArrangement"};
    const std::vector<std::string>& patterns = requirements->Collectables2;
    if (patterns.size() < areas.size()) {
        patternFile.fail(report, "Collectables2",
                         "expected a pattern for each of the level's " + std::to_string(areas.size()) + " areas, found " +
                             std::to_string(patterns.size()));
        // The loop below indexes patterns by area, so it must not run with too few; surplus
        // patterns are accepted.
        return;
    }
    for (size_t a = 0; a < areas.size(); ++a)
        for (int k = 0; k < 3; ++k)
            if (areas[a][size_t(k)] > 0 && patterns[a].find(char('0' + k)) == std::string::npos) {
                // With needs {4, 0, 2} and pattern "013", wood finds its '0', plastic is skipped
                // because nothing is needed, and iron is reported because '2' is absent.
                patternFile.fail(report, "Collectables2." + std::to_string(a),
                                 "area " + std::to_string(a) + "'s sites need " + kKindNames[k] + ", but its pattern \"" + patterns[a] +
                                     "\" never drops it (" + std::to_string(k) + ")");
            }
}
