/*
 * Tallies an area's finished sites and has the next area opened once the tally is full; BuyBuild
 * raises the count itself before it asks for the check.
 */
#include "economy/BuildingManager.h"

#include "core/Globals.h"
#include "core/SaveKeys.h"
#include "economy/AvailableForPurchase.h"
#include "economy/BuyBuild.h"
#include "platform/Engine.h"
#include "platform/Services.h"

void BuildingManager::reflect(FieldVisitor& v) {
    v.field("_buyBuilds", _buyBuilds);
    v.field("opendBuildCount", opendBuildCount);
    v.method("BuildOpen", [this] { BuildOpen(); });
}

// Sites already bought at load raise the count without calling this, so with two of three
// restored, the third completion makes 3 and passes.
void BuildingManager::BuildCompleteCheck() {
    if (opendBuildCount < int(_buyBuilds.size())) return;
    if (AvailableForPurchase* a = AvailableForPurchase::Instance()) a->OpenAreaLevelUp();
    opendBuildCount = 0;
}

void BuildingManager::OpenNewBuild() {
    int count = SaveKeys::countUp(Prefs::GetCount(SaveKeys::buildcount));
    Prefs::SetInt(SaveKeys::buildcount, count);
    if (Analytics* a = Engine::get().analytics)
        a->designEvent("Level " + std::to_string(Globals::currentLevel) + " New Build " + std::to_string(count));
}

void BuildingManager::BuildOpen() { opendBuildCount += 1; }
