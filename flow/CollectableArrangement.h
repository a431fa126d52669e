// CollectableArrangement: one level's requirement patterns, one per construction area. A pattern is a
// string of digits, each saying what one drop of a swallowed object yields while that area is the newest:
// 0 wood, 1 plastic, 2 iron, 3 nothing. Collectables2 is the designer's list and never changes;
// Collectables is the working copy that area progression narrows at run time and restores from
// Collectables2 at every level load (the asset is shared by every run of the level in the process).
#pragma once
#include <string>
#include <vector>

#include "platform/Asset.h"

class CollectableArrangement : public Asset {
public:
    std::vector<std::string> Collectables;
    std::vector<std::string> Collectables2;

    const std::vector<std::string>& _Collectables2() const { return Collectables2; }

    void reflect(FieldVisitor& v) override;
    void validate(const DataContext& where, DataReport& report) const override;
};
