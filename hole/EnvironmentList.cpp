/*
 * Decides which environment objects are shown and which material they wear, from three designer
 * lists, the save and the hole's radius level. onFirstFrame numbers the objects and shows those
 * still there, and a low count brings in the rest of the third list through AddNewObjects.
 * AddCheck takes the same decision later from the objects active at that moment, while
 * EnvironmentsUnlockCheck reads the save again and changes materials. An object's place in its
 * list is part of its save key, so reordering a list makes existing saves point at other objects.
 */
#include "hole/EnvironmentList.h"

#include <algorithm>
#include <map>
#include <string>

#include "core/Globals.h"
#include "core/SaveKeys.h"
#include "flow/CollectableArrangement.h"
#include "flow/LevelManager.h"
#include "hole/Environments.h"
#include "platform/Fields.h"
#include "platform/GameObject.h"

void EnvironmentList::reflect(FieldVisitor& v) {
    v.field("L3_firstEnvCount", L3_firstEnvCount, Range{0, 10000});
    v.field("L1environments", L1environments);
    v.field("L2environments", L2environments);
    v.field("L3environments", L3environments);
    v.field("_collectableArrangement", _collectableArrangement);
    v.field("newObjectActive", newObjectActive);
    v.method("AddCheck", [this] { AddCheck(); });
    v.method("EnvironmentsUnlockCheck", [this] { EnvironmentsUnlockCheck(); });
}

// A stored 0 means still there for all tiers. A stored 1 removes an object of tier 0 or 1 but
// leaves one of tier 2, and a stored 2 does the reverse.
bool EnvironmentList::StillThere(int tier, int stored) { return tier == 2 ? stored <= 1 : stored != 1; }

// L3_firstEnvCount is designer data; more than the list holds means the whole list and no reserve.
size_t EnvironmentList::firstL3Count() const {
    // The negative case is cut off before the cast, since -1 as size_t would be huge and select
    // the whole list. With 3 entries, -1 gives 0 and 5 gives 3.
    return std::min(L3environments.size(), size_t(std::max(L3_firstEnvCount, 0)));
}

// The number and the requirements are set even when the object is gone. False means it was not
// switched on here; it is not hidden either.
bool EnvironmentList::prepare(Environments& e, int tier, int index) {
    e._collectableArrangement = _collectableArrangement;
    e.EnvironmentNo = index;
    if (!StillThere(tier, Prefs::GetInt(SaveKeys::envKey(tier, index)))) return false;
    e.gameObject()->SetActive(true);
    return true;
}

void EnvironmentList::onFirstFrame() {
    _collectableArrangement = nullptr;
    if (LevelManager* lm = LevelManager::Instance()) {
        const int i = Globals::currentLevelIndex;
        // An index outside the list leaves the pointer null, which Environments::currentPattern
        // treats as no pattern, so swallowed objects drop no junk.
        if (i >= 0 && size_t(i) < lm->requirementList.size()) _collectableArrangement = lm->requirementList[size_t(i)];
    }
    int shown = 0;
    for (size_t k = 0; k < L1environments.size(); ++k)
        if (Environments* e = L1environments[k].get()) shown += prepare(*e, 0, int(k));
    for (size_t i = 0; i < L2environments.size(); ++i)
        if (Environments* e = L2environments[i].get()) shown += prepare(*e, 1, int(i));
    for (size_t j = 0; j < firstL3Count(); ++j)
        if (Environments* e = L3environments[j].get()) shown += prepare(*e, 2, int(j));
    // Objects that are gone add 0 to the count: 19 shown brings in the reserve, 20 does not.
    if (shown < kReserveThreshold) AddNewObjects();
    EnvironmentsUnlockCheckStartGame();
}

// The reserve keeps its numbers from the whole of L3environments, not from the reserve alone.
void EnvironmentList::AddNewObjects() {
    // AddCheck can ask again whenever the count is low. Without this guard, a reserve object
    // hidden after its swallow would be switched on again if its save entry still said it was
    // there.
    if (newObjectActive) return;
    newObjectActive = true;
    for (size_t n = firstL3Count(); n < L3environments.size(); ++n)
        if (Environments* e = L3environments[n].get()) prepare(*e, 2, int(n));
}

void EnvironmentList::AddCheck() {
    int active = 0;
    auto count = [&active](const Ref<Environments>& r) {
        if (Environments* e = r.get(); e && e->gameObject()->activeInHierarchy()) ++active;
    };
    std::for_each(L1environments.begin(), L1environments.end(), count);
    std::for_each(L2environments.begin(), L2environments.end(), count);
    // The reserve is left out of the count, and the clamped length keeps the end iterator inside
    // the list.
    std::for_each(L3environments.begin(), L3environments.begin() + std::ptrdiff_t(firstL3Count()), count);
    if (active < kReserveThreshold) AddNewObjects();
}

void EnvironmentList::EnvironmentsUnlockCheck() {
    // Level 1 reaches the first two lists, level 2 and above all three. Nothing here puts a locked
    // material back, so repeating the lower tiers does no harm.
    if (Globals::holeRadiusLevel <= 0) {
        L1_EnvMaterialChange();
        return;
    }
    L1_EnvMaterialChange();
    L2_EnvMaterialChange();
    if (Globals::holeRadiusLevel >= 2) L3_EnvMaterialChange();
}

// Whether an object is active plays no part, so a reserve object still hidden gets its unlocked
// look in advance and AddNewObjects need not see to it. Null entries are skipped but keep their
// index, which the save key needs.
void EnvironmentList::unlockList(const std::vector<Ref<Environments>>& list, int tier) {
    for (size_t i = 0; i < list.size(); ++i)
        if (Environments* e = list[i].get(); e && StillThere(tier, Prefs::GetInt(SaveKeys::envKey(tier, int(i)))))
            e->UnlockMaterial();
}

void EnvironmentList::L1_EnvMaterialChange() { unlockList(L1environments, 0); }
void EnvironmentList::L2_EnvMaterialChange() { unlockList(L2environments, 1); }
void EnvironmentList::L3_EnvMaterialChange() { unlockList(L3environments, 2); }  // the reserve included

namespace {
const char* const kTierLists[3] = {"L1environments", "L2environments", "L3environments"};

// Walks the whole subtree without testing for activity, so objects that start hidden are found
// too.
void environmentsUnder(GameObject& o, std::vector<Environments*>& out) {
    for (const auto& c : o.components())
        if (auto* e = componentAs<Environments>(c.get())) out.push_back(e);
    for (Transform* child : o.transform.children()) environmentsUnder(*child->gameObject(), out);
}
}  // namespace

void EnvironmentList::validateTiers(Component& c, const DataContext& where, DataReport& report) {
    auto& list = static_cast<EnvironmentList&>(c);
    const std::vector<Ref<Environments>>* lists[3] = {&list.L1environments, &list.L2environments, &list.L3environments};
    std::map<const Environments*, int> listedIn;
    for (int t = 0; t < 3; ++t)
        for (size_t i = 0; i < lists[t]->size(); ++i) {
            const std::string field = std::string(kTierLists[t]) + "." + std::to_string(i);
            Environments* e = (*lists[t])[i].get();
            if (!e) {
                where.fail(report, field, "names no environment object");
                continue;
            }
            // emplace keeps the earlier entry, so for an object in both the first and the third
            // list the fault is reported at the third and names the first.
            auto [first, fresh] = listedIn.emplace(e, t);
            if (!fresh) {
                where.fail(report, field, e->gameObject()->path() + " is listed already, in " + kTierLists[first->second]);
                continue;
            }
            // prepare reads the save by the list's tier, while Environments::environmentKey builds
            // its key from collectLevel. If they differed, a swallow would be stored under a key
            // that is not looked up for this object.
            if (e->collectLevel != t) {
                const bool tier = e->collectLevel >= 0 && e->collectLevel <= 2;
                where.fail(report, field, e->gameObject()->path() + " has collectLevel " + std::to_string(e->collectLevel) +
                                              (tier ? std::string(", so it belongs in ") + kTierLists[e->collectLevel]
                                                    : std::string(", which is no tier (0 to 2)")));
            }
        }
    std::vector<Environments*> all;
    environmentsUnder(*c.gameObject(), all);
    for (Environments* e : all)
        if (!listedIn.count(e)) {
            // The clamp picks an existing list name to report under: a collectLevel of 7 is filed
            // under L3environments, while the message still shows 7.
            const int t = std::clamp(e->collectLevel, 0, 2);
            where.fail(report, kTierLists[t], e->gameObject()->path() + " (collectLevel " + std::to_string(e->collectLevel) +
                                                  ") is in no tier list");
        }
}
