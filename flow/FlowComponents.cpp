/*
 * Registers the flow module's two asset types and its components under their data names.
 * LevelManager and GameManager also get a check function here, while CollectableArrangement brings
 * its own as a validate override. The game manager's check reaches across to another object,
 * because an empty level list matters to the manager that plays it.
 */
#include "flow/FlowComponents.h"

#include "flow/CollectableArrangement.h"
#include "flow/Controller.h"
#include "flow/FinishPanel.h"
#include "flow/GameManager.h"
#include "flow/LevelCelebration.h"
#include "flow/LevelManager.h"
#include "flow/LevelScriptable.h"
#include "flow/LoadingGame.h"
#include "flow/PanelScaling.h"
#include "flow/SettingsToggle.h"
#include "flow/SoundManager.h"
#include "flow/Sceeneloadscript.h"
#include "flow/ScreenClearance.h"
#include "flow/TapToPlay.h"
#include "flow/TutorialText.h"
#include "flow/UIManager.h"
#include "flow/VibratoManager.h"
#include "flow/swipeHand.h"
#include "platform/GameObject.h"
#include "platform/Registry.h"

namespace {
// The game manager plays the levels of its level manager: with none listed there is nothing to play.
void validateGameManager(Component& c, const DataContext& where, DataReport& report) {
    // A game manager without a level manager passes here; its first frame tests the reference
    // before calling levelInit.
    const LevelManager* levels = static_cast<GameManager&>(c).lvlManager.get();
    // The failure is filed under the level manager's object and its levelList field, where the
    // data has to be changed, while the text names the game manager that depends on it.
    if (levels && levels->levelList.empty())
        DataContext{where.file, levels->gameObject()->path(), "LevelManager"}.fail(
            report, "levelList", "is empty: the game manager " + where.objectPath + " would have no level to load");
}
}  // namespace

// The quoted name is the key of each type and is independent of the C++ class name.
void registerFlowComponents(ComponentRegistry& r) {
    r.addAsset<LevelScriptable>("LevelScriptable");
    r.addAsset<CollectableArrangement>("CollectableArrangement");
    r.add<LevelManager>("LevelManager").validate = LevelManager::validateLists;
    r.add<UIManager>("UIManager");
    r.add<GameManager>("GameManager").validate = validateGameManager;
    r.add<Sceeneloadscript>("Sceeneloadscript");
    r.add<LoadingGame>("LoadingGame");
    r.add<TapToPlay>("TapToPlay");
    r.add<swipeHand>("swipeHand");
    r.add<TutorialText>("TutorialText");
    r.add<FinishPanel>("FinishPanel");
    r.add<PanelScaling>("PanelScaling");
    r.add<VibratoManager>("VibratoManager");
    r.add<SoundManager>("SoundManager");
    r.add<SettingsToggle>("SettingsToggle");
    r.add<Controller>("Controller");
    r.add<LevelCelebration>("LevelCelebration");
    r.add<ScreenClearance>("ScreenClearance");
}
