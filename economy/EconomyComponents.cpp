/*
 * Registers the economy components under their data names and attaches data checks to three of
 * them. A check receives the component with its data filled in and reports each problem against a
 * field, without stopping at the first one.
 */
#include "economy/EconomyComponents.h"

#include <set>

#include "economy/AvailableForPurchase.h"
#include "economy/Banknot.h"
#include "economy/Build.h"
#include "economy/BuildingManager.h"
#include "economy/BuyBuild.h"
#include "economy/CountdownToAd.h"
#include "economy/CreateMoney.h"
#include "economy/Indicator.h"
#include "economy/IndicatorManager.h"
#include "economy/MoneyCollect.h"
#include "economy/MoneyCreating.h"
#include "platform/Registry.h"
#include "platform/physics/Collider.h"

namespace {
// The field name is left empty because the problem concerns the whole object, not one field.
void requireCollider(Component& c, const DataContext& where, DataReport& report) {
    if (!c.gameObject()->GetComponent<Collider>())
        where.fail(report, "", "needs a trigger collider on the same object");
}

// A site keeps its progress under four keys of its own; an empty or shared name would mix sites up.
void validateSite(Component& c, const DataContext& where, DataReport& report) {
    // The key checks below still run when the collider is missing, so one pass reports both kinds
    // of problem.
    requireCollider(c, where, report);
    auto& site = static_cast<BuyBuild&>(c);
    const std::pair<const char*, const std::string*> keys[] = {
        {"buyName", &site.buyName},
        {"currentWood", &site.currentWood},
        {"currentPlastic", &site.currentPlastic},
        {"currentIron", &site.currentIron},
    };
    // Holds the keys of this one site only. If buyName and currentWood are both "a", the first is
    // accepted and currentWood is reported. Empty keys are never inserted, so two of them give two
    // "needs a key name" reports and no duplicate report.
    std::set<std::string> seen;
    for (const auto& [field, key] : keys) {
        if (key->empty()) where.fail(report, field, "needs a key name");
        else if (!seen.insert(*key).second) where.fail(report, field, "key name \"" + *key + "\" is used twice by this site");
    }
}

void validateProducer(Component& c, const DataContext& where, DataReport& report) {
    auto& producer = static_cast<MoneyCreating&>(c);
    // LayNote picks a spot by remainder of the spot count; with no spots the notes would all stay
    // at the producer's own position.
    if (producer.moneyInstantiatePoint.empty()) where.fail(report, "moneyInstantiatePoint", "needs at least one spot");
    // Without a registry MoneySpawn keeps waiting but never lays a note.
    if (!producer.moneyCollecting) where.fail(report, "moneyCollecting", "needs the pile's MoneyCollect");
}
}  // namespace

void registerEconomyComponents(ComponentRegistry& r) {
    r.add<BuyBuild>("BuyBuild").validate = validateSite;
    r.add<Build>("Build");
    r.add<BuildingManager>("BuildingManager");
    r.add<AvailableForPurchase>("AvailableForPurchase");
    r.add<CreateMoney>("CreateMoney");
    r.add<MoneyCreating>("MoneyCreating").validate = validateProducer;
    r.add<MoneyCollect>("MoneyCollect");
    r.add<Banknot>("Banknot").validate = requireCollider;
    r.add<IndicatorManager>("IndicatorManager");
    r.add<Indicator>("Indicator");
    r.add<CountdownToAd>("CountdownToAd");
}
