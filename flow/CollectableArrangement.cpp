/*
 * Binds both pattern lists and checks them when the data is validated, so that restoring the
 * working list finds a slot for each entry and a usable pattern to copy.
 */
#include "flow/CollectableArrangement.h"

#include <algorithm>

void CollectableArrangement::reflect(FieldVisitor& v) {
    v.field("Collectables", Collectables);
    v.field("Collectables2", Collectables2);
}

namespace {
// The empty test is needed because all_of is true for an empty string.
bool isPattern(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}
}  // namespace

void CollectableArrangement::validate(const DataContext& where, DataReport& report) const {
    // The working list is restored entry by entry from the designer's list, so it must be as long.
    if (Collectables.size() < Collectables2.size())
        where.fail(report, "Collectables",
                   "expected at least as many entries as Collectables2 (" + std::to_string(Collectables2.size()) +
                       "), found " + std::to_string(Collectables.size()));
    // Reports each bad entry under its own index, for example "Collectables2.2" for the third.
    for (size_t i = 0; i < Collectables2.size(); ++i)
        if (!isPattern(Collectables2[i]))
            where.fail(report, "Collectables2." + std::to_string(i),
                       "expected a non-empty string of digits, found \"" + Collectables2[i] + "\"");
}
