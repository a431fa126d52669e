// AvailableForPurchase: the level's construction areas (one per scene). At load it instantiates every area
// opened so far; when the newest area is finished it opens the next one with a camera tour of its sites,
// and when the last one is finished it readies the level for the next one with an end show. It also keeps
// the level's requirement patterns in step with what the open sites still need.
#pragma once
#include <vector>

#include "platform/Component.h"
#include "platform/Fields.h"
#include "platform/GameObject.h"
#include "platform/render/TextLabel.h"
#include "platform/render/VirtualCamera.h"

class BuyBuild;
class BuildingManager;
class CollectableArrangement;

class AvailableForPurchase : public Component {
public:
    static inline Ref<AvailableForPurchase> _instance;
    static AvailableForPurchase* Instance() { return _instance.get(); }

    std::vector<TemplateRef> saleBuilds;          // the level's areas in opening order
    CollectableArrangement* _requirements = nullptr;  // the level's requirement asset, picked at load
    std::vector<Ref<BuyBuild>> _buyBuild;         // every unbought site of the opened areas
    int _woodCountCurrent = 0, _plasticCountCurrent = 0, _ironCountCurrent = 0;  // still missing, all sites
    Ref<GameObject> currentSaleBuilds;            // the newest opened area
    Ref<TextLabel> controlCenterText;             // the label on the platform that leads up
    Ref<VirtualCamera> rightCam, leftCam;         // the two views of the end show

    static constexpr const char* kNextLevelText = "Next Level";

    void reflect(FieldVisitor& v) override;
    void onCreate() override;
    void onFirstFrame() override;

    // Hands the newest area's sites to the guidance arrow.
    void ListSet();
    // The newest area is finished: opens the next one, or readies the level after the last.
    void OpenAreaLevelUp();
    // Turns the control centre into the way to the next level.
    void NextLevelActivision();
    // Kinds that no open site still needs become "3" (no drop) in the newest area's pattern.
    void RequirementsSets();

private:
    void SetCollectableList();
    Sequence ViewToArea(Ref<BuildingManager> area);
    Sequence ShowArea();
    GameObject* openArea(int index);
    static BuildingManager* areaManager(const Ref<GameObject>& area);
};
