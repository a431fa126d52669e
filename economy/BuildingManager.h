// BuildingManager: one construction area (the root of an area template). Lists the area's sites and counts
// the finished ones; when every site is finished it asks AvailableForPurchase to open the next area.
#pragma once
#include <vector>

#include "platform/Component.h"
#include "platform/Fields.h"

class BuyBuild;

class BuildingManager : public Component {
public:
    std::vector<Ref<BuyBuild>> _buyBuilds;  // the area's sites, in tour order
    int opendBuildCount = 0;                // finished counting sites; back to 0 when the area completes

    void reflect(FieldVisitor& v) override;

    // A site completed: opens the next area once the count reaches the number of sites.
    void BuildCompleteCheck();
    // A site completed for the first time: counts it in "buildcount" and sends the design event.
    void OpenNewBuild();
    void BuildOpen();
};
