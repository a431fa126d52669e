#include "flow/FlowComponents.h"

#include "flow/CollectableArrangement.h"
#include "flow/Controller.h"
#include "flow/FinishPanel.h"
#include "flow/GameManager.h"
#include "flow/LevelManager.h"
#include "flow/LevelScriptable.h"
#include "flow/LoadingGame.h"
#include "flow/PanelScaling.h"
#include "flow/Sceeneloadscript.h"
#include "flow/TapToPlay.h"
#include "flow/TutorialText.h"
#include "flow/UIManager.h"
#include "flow/VibratoManager.h"
#include "flow/swipeHand.h"
#include "platform/Registry.h"

void registerFlowComponents(ComponentRegistry& r) {
    r.addAsset<LevelScriptable>("LevelScriptable");
    r.addAsset<CollectableArrangement>("CollectableArrangement");
    r.add<LevelManager>("LevelManager").validate = LevelManager::validateLists;
    r.add<UIManager>("UIManager");
    r.add<GameManager>("GameManager");
    r.add<Sceeneloadscript>("Sceeneloadscript");
    r.add<LoadingGame>("LoadingGame");
    r.add<TapToPlay>("TapToPlay");
    r.add<swipeHand>("swipeHand");
    r.add<TutorialText>("TutorialText");
    r.add<FinishPanel>("FinishPanel");
    r.add<PanelScaling>("PanelScaling");
    r.add<VibratoManager>("VibratoManager");
    r.add<Controller>("Controller");
}
