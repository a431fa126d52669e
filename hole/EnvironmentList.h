// EnvironmentList: the registry of the level's environment objects, in three tier lists. At scene start it
// numbers the objects, hands them the level's requirement asset and shows those the save says are still
// there; it gives unlocked tiers their unlocked look as the hole grows; and it brings in a reserve of tier-2
// objects, once per scene, when fewer than 20 objects remain.
//
//   list             tier  key prefix  unlocked from holeRadiusLevel
//   L1environments   0     "L0env"     0
//   L2environments   1     "L1env"     1
//   L3environments   2     "L2env"     2   (the first L3_firstEnvCount entries, then the reserve)
#pragma once
#include <vector>

#include "platform/Asset.h"
#include "platform/Component.h"

class CollectableArrangement;
class Environments;

class EnvironmentList : public Component {
public:
    static inline Ref<EnvironmentList> _instance;
    static EnvironmentList* Instance() { return _instance.get(); }

    int L3_firstEnvCount = 0;  // leading entries of L3environments that take part from the start
    std::vector<Ref<Environments>> L1environments;
    std::vector<Ref<Environments>> L2environments;
    std::vector<Ref<Environments>> L3environments;
    CollectableArrangement* _collectableArrangement = nullptr;  // the level's requirements, for every object
    bool newObjectActive = false;  // the reserve has come in

    static constexpr int kReserveThreshold = 20;  // the reserve comes in below this many objects

    void reflect(FieldVisitor& v) override;
    void onCreate() override { _instance = this; }
    void onFirstFrame() override;

    // Counts the objects still there and brings in the reserve when fewer than 20 remain (each switch up).
    void AddCheck();
    // Gives every tier the hole can swallow now its unlocked look (after a radius upgrade).
    void EnvironmentsUnlockCheck();

    // Whether the save says an object of this tier is still there: tiers 0 and 1 are gone when their key
    // holds exactly 1, tier 2 when it holds 2 or more.
    static bool StillThere(int tier, int stored);

    // Load-time checks: every environment object under the list's object is in exactly one tier list, the
    // list of its own collectLevel.
    static void validateTiers(Component& c, const DataContext& where, DataReport& report);

private:
    void AddNewObjects();
    void EnvironmentsUnlockCheckStartGame() { EnvironmentsUnlockCheck(); }
    void L1_EnvMaterialChange();
    void L2_EnvMaterialChange();
    void L3_EnvMaterialChange();
    // Numbers the object and hands it the requirements; shows it when the save says it is still there.
    bool prepare(Environments& e, int tier, int index);
    void unlockList(const std::vector<Ref<Environments>>& list, int tier);
    size_t firstL3Count() const;
};
