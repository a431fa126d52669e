// LevelManager: loads the level being played. Reads the stored level number and list index, applies the
// level's look (sky, fog colour), publishes its economy factor and creates its town from the template.
// The town is built while the scene loads, under the loading panel (a big town is far more work than a
// frame); the game manager calls levelInit at its first frame, which reports the level started (and builds
// the level first if the load did not). Area progression and the environment tiers reach the requirement
// list through Instance().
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

    void onSceneLoaded() override;
    // Builds the level if that is not done yet, then reports it started (once).
    void levelInit();
    // Counts the levels and loads the current one when there is any; once per scene.
    void buildLevel();
    void levelLoad();

    // Load-time checks: both lists filled, and a requirement asset for every level.
    static void validateLists(Component& c, const DataContext& where, DataReport& report);

private:
    bool buildDone_ = false;      // buildLevel has run
    bool builtLevel_ = false;     // a level of the list was loaded
    bool startReported_ = false;  // its level-started report went out
};
