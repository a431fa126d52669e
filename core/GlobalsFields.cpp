/*
 * Hands a visitor the Globals statics by reference, so one walk can both read them and write them
 * back. Globals::reset matches values to fields by position alone, so the order may not vary
 * between walks. It also accepts only int and bool fields.
 */
#include "core/GlobalsFields.h"

#include "core/Globals.h"

void reflectGlobals(FieldVisitor& v) {
    v.field("currentLevel", Globals::currentLevel);
    v.field("currentLevelIndex", Globals::currentLevelIndex);
    v.field("LevelCount", Globals::LevelCount);
    v.field("moneyAmount", Globals::moneyAmount);
    v.field("holeRadiusLevel", Globals::holeRadiusLevel);
    v.field("holeSpeedLevel", Globals::holeSpeedLevel);
    v.field("holeTimeLevel", Globals::holeTimeLevel);
    v.field("magnetRadiusLevel", Globals::magnetRadiusLevel);
    v.field("characterSpeedLevel", Globals::characterSpeedLevel);
    v.field("stackCapacityLevel", Globals::stackCapacityLevel);
    v.field("maxBuildLevel", Globals::maxBuildLevel);
    v.field("holeLevel", Globals::holeLevel);
    v.field("collectCounter", Globals::collectCounter);
    v.field("stackActive", Globals::stackActive);
    v.field("loadingPanelActive", Globals::loadingPanelActive);
    v.field("levelFactor", Globals::levelFactor);
}
