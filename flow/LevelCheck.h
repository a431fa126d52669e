// Checks across a level's files that no single field can make: what the level's sites ask for against
// what its town can drop, and against what its requirement patterns let fall. Each fault is one line
// naming the file and field to change.
#pragma once
#include "platform/Asset.h"

class DataLibrary;
class LevelScriptable;
class CollectableArrangement;

// `requirements` may be null (its absence is reported elsewhere).
void checkLevelYield(const LevelScriptable& level, const CollectableArrangement* requirements, DataLibrary& data,
                     DataReport& report);
