#include "flow/LevelScriptable.h"

#include "platform/render/Material.h"

void LevelScriptable::reflect(FieldVisitor& v) {
    v.field("skyboxMaterial", skyboxMaterial);
    v.field("fogColor", fogColor);
    v.field("levelFactor", levelFactor, Range{0, 1000000});
    v.field("levelPrefab", levelPrefab);
}

void LevelScriptable::validate(const DataContext& where, DataReport& report) const {
    // A level without a town would load an empty platform and never be winnable.
    if (!levelPrefab) where.fail(report, "levelPrefab", "expected the level's template");
}
