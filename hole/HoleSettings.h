// HoleSettings: an older tuning table of hole radii. The hole takes its radii from the hole upgrade table
// instead; this asset is kept so that existing data naming it still loads.
#pragma once
#include <vector>

#include "platform/Asset.h"

class HoleSettings : public Asset {
public:
    std::vector<float> HoleRadius;

    const std::vector<float>& _holeRadius() const { return HoleRadius; }
    void reflect(FieldVisitor& v) override { v.field("HoleRadius", HoleRadius, Range{0}); }
};
