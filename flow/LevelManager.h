// LevelManager: loads the level being played. Reads the stored level number and list index, applies the
// level's look (sky, fog colour), publishes its economy factor and creates its town from the template.
// The game manager calls levelInit at its first frame; area progression and the environment tiers reach
// the requirement list through Instance().
#pragma once
#include <vector>

#include "core/Singleton.h"
#include "platform/Asset.h"
#include "platform/Fields.h"

class GameObject;
class TextLabel;
class LevelScriptable;
class CollectableArrangement;

class LevelManager : public Singleton<LevelManager> {
public:
    Ref<GameObject> loadedLevel;                            // the town made from the level's template
    std::vector<LevelScriptable*> levelList;                // in play order
    std::vector<CollectableArrangement*> requirementList;   // indexed like levelList
    Ref<TextLabel> levelText;                               // the level number

    void reflect(FieldVisitor& v) override;

    // Counts the levels and loads the current one when there is any.
    void levelInit();
    void levelLoad();

    // Load-time checks: both lists filled, and a requirement asset for every level.
    static void validateLists(Component& c, const DataContext& where, DataReport& report);
};
