/*
 * Registers the arrow at the first frame, because the manager sets its instance in onCreate;
 * without a manager nothing is registered.
 */
#include "economy/Indicator.h"

#include "economy/IndicatorManager.h"

void Indicator::reflect(FieldVisitor& v) {
    v.field("ind1", ind1);
    v.field("ind2", ind2);
}

void Indicator::onFirstFrame() {
    IndicatorManager* m = IndicatorManager::Instance();
    if (!m) return;
    m->Indicator = Ref<Transform>(&transform());
    m->ind1 = ind1;
    m->ind2 = ind2;
}
