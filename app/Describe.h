#pragma once
#include <nlohmann/json.hpp>
class ComponentRegistry;
// Every component and asset type the data may name, with its fields (name, kind, list, what a reference
// expects, range) and its callable methods: the designer's reference, printed by `twofold --describe`.
nlohmann::json describeTypes(const ComponentRegistry& registry);
