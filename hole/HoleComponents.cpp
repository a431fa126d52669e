/*
 * Ties the hole's component types, and one settings asset, to the names they are registered under.
 * Three entries also get a validate function, which reports faults in the data through DataReport
 * instead of leaving them to show up during play.
 */
#include "hole/HoleComponents.h"

#include "hole/BoingScale.h"
#include "hole/Dedector.h"
#include "hole/EnvironmentList.h"
#include "hole/Environments.h"
#include "hole/HoleController.h"
#include "hole/HoleManager.h"
#include "hole/HoleSettings.h"
#include "hole/HoleTimer.h"
#include "hole/PlatformSwitchManager.h"
#include "hole/Point.h"
#include "hole/Roof.h"
#include "hole/SelfDestroy.h"
#include "hole/SplineFollower.h"
#include "hole/Text3D.h"
#include "hole/TrackSignal.h"
#include "hole/Train.h"
#include "hole/UpDownAnimation.h"
#include "platform/GameObject.h"
#include "platform/Registry.h"
#include "platform/physics/Rigidbody.h"

void registerHoleComponents(ComponentRegistry& r) {
    r.add<HoleController>("HoleController");
    r.add<HoleManager>("HoleManager").validate = HoleManager::validateSiblings;
    r.add<BoingScale>("BoingScale");
    r.addAsset<HoleSettings>("HoleSettings");
    r.add<HoleTimer>("HoleTimer");
    // The body must be on the object itself, since Environments looks it up there at its first
    // frame and a child's body would not be found.
    r.add<Environments>("Environments").validate = [](Component& c, const DataContext& where, DataReport& report) {
        // The hole pulls an environment object in by its body: without one it could never be swallowed.
        if (!c.gameObject()->GetComponent<Rigidbody>()) where.fail(report, "", "needs a Rigidbody on the same object");
    };
    r.add<Dedector>("Dedector");
    r.add<Roof>("Roof");
    // Covers what a single object's check cannot see: duplicates, wrong tiers and objects missing
    // from the lists.
    r.add<EnvironmentList>("EnvironmentList").validate = EnvironmentList::validateTiers;
    r.add<PlatformSwitchManager>("PlatformSwitchManager");
    r.add<Point>("Point");
    r.add<Text3D>("Text3D");
    r.add<SplineFollower>("SplineFollower");
    r.add<Train>("Train");
    r.add<TrackSignal>("TrackSignal");
    r.add<UpDownAnimation>("UpDownAnimation");
    r.add<SelfDestroy>("SelfDestroy");
}
