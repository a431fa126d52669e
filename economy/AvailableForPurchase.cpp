#include "economy/AvailableForPurchase.h"

#include <algorithm>
#include <cstdio>

#include "carry/CollectableList.h"
#include "carry/StackCollect.h"
#include "character/CameraManager.h"
#include "character/PlayerController.h"
#include "core/Globals.h"
#include "core/SaveKeys.h"
#include "economy/BuildingManager.h"
#include "economy/BuyBuild.h"
#include "economy/IndicatorManager.h"
#include "flow/CollectableArrangement.h"
#include "flow/LevelManager.h"
#include "platform/Engine.h"
#include "platform/render/CameraBrain.h"

namespace {
constexpr double kTourLead = 1.0;         // seconds before the first site's camera takes over
constexpr double kTourPerSite = 1.5;      // seconds each site's camera stays live
constexpr int kTourFirstPriority = 2;     // above the character camera (1)
constexpr int kShowPriority = 50;         // an end-show view outranks every other camera
constexpr float kShowBlendSeconds = 2.0f;
constexpr double kShowViewSeconds = 2.0;
constexpr char kNoDrop = '3';             // the pattern digit that yields nothing

// The newest opened area; a damaged negative value reads as the first area.
int storedSaleLevel() { return std::max(0, Prefs::GetInt(SaveKeys::saleLevel)); }
}  // namespace

void AvailableForPurchase::reflect(FieldVisitor& v) {
    v.field("saleBuilds", saleBuilds);
    v.field("_requirements", _requirements);
    v.field("_buyBuild", _buyBuild);
    v.field("_woodCountCurrent", _woodCountCurrent);
    v.field("_plasticCountCurrent", _plasticCountCurrent);
    v.field("_ironCountCurrent", _ironCountCurrent);
    v.field("currentSaleBuilds", currentSaleBuilds);
    v.field("controlCenterText", controlCenterText);
    v.field("rightCam", rightCam);
    v.field("leftCam", leftCam);
    v.method("ListSet", [this] { ListSet(); });
    v.method("OpenAreaLevelUp", [this] { OpenAreaLevelUp(); });
    v.method("NextLevelActivision", [this] { NextLevelActivision(); });
    v.method("RequirementsSets", [this] { RequirementsSets(); });
}

void AvailableForPurchase::onCreate() { _instance = this; }

BuildingManager* AvailableForPurchase::areaManager(const Ref<GameObject>& area) {
    return area ? area->GetComponent<BuildingManager>() : nullptr;
}

GameObject* AvailableForPurchase::openArea(int index) {
    return Instantiate(saleBuilds[size_t(index)], transform().position(), glm::quat(1, 0, 0, 0));
}

void AvailableForPurchase::onFirstFrame() {
    // Areas 0 to the stored one, all open again. A stored index past the list (the list was shortened, or the
    // save was edited) opens every area there is, and is stored as the last area so that everything else that
    // reads it (requirement patterns, the camera, the arrow) sees the same area.
    const int stored = Prefs::GetInt(SaveKeys::saleLevel);
    if (!saleBuilds.empty() && (stored < 0 || stored >= int(saleBuilds.size()))) {
        const int clamped = std::clamp(stored, 0, int(saleBuilds.size()) - 1);
        std::fprintf(stderr, "stored \"%s\" = %d is outside the areas (0 to %d); using %d\n", SaveKeys::saleLevel, stored,
                     int(saleBuilds.size()) - 1, clamped);
        Prefs::SetInt(SaveKeys::saleLevel, clamped);
    }
    const int last = std::min(storedSaleLevel(), int(saleBuilds.size()) - 1);
    for (int i = 0; i <= last; ++i) {
        GameObject* area = openArea(i);
        if (i == last) {
            currentSaleBuilds = area;
            ListSet();
        }
    }
    SetCollectableList();
    if (Prefs::GetInt(SaveKeys::NextLevelActive) == 1) NextLevelActivision();
}

void AvailableForPurchase::ListSet() {
    IndicatorManager* im = IndicatorManager::Instance();
    BuildingManager* area = areaManager(currentSaleBuilds);
    if (im && area) im->ListSet(area->_buyBuilds);
}

// Restores the working patterns from the designer's, undoing what an earlier run of the level narrowed.
void AvailableForPurchase::SetCollectableList() {
    LevelManager* lm = LevelManager::Instance();
    if (!lm) return;
    const int index = Globals::currentLevelIndex;
    if (index < 0 || size_t(index) >= lm->requirementList.size()) return;
    _requirements = lm->requirementList[size_t(index)];
    if (!_requirements) return;
    std::vector<std::string>& working = _requirements->Collectables;
    const std::vector<std::string>& designed = _requirements->Collectables2;
    if (working.size() < designed.size()) working.resize(designed.size());
    for (size_t i = 0; i < designed.size(); ++i) working[i] = designed[i];
}

void AvailableForPurchase::OpenAreaLevelUp() {
    const int saleLevel = storedSaleLevel();
    if (saleLevel < int(saleBuilds.size()) - 1) {
        const int next = saleLevel + 1;
        Prefs::SetInt(SaveKeys::saleLevel, next);
        currentSaleBuilds = openArea(next);
        if (CameraManager* cm = CameraManager::Instance()) cm->PlayerCameraFovSet();
        BuildingManager* area = areaManager(currentSaleBuilds);
        if (area) StartSequence(ViewToArea(Ref<BuildingManager>(area)));
        ListSet();
        return;
    }
    // The last area is finished: the level is ready for the next one.
    Prefs::SetInt(SaveKeys::NextLevelActive, 1);
    NextLevelActivision();
    StartSequence(ShowArea());
    if (PlayerController* pc = PlayerController::Instance())
        if (pc->_stackCollect) pc->_stackCollect->DisperseCollected();
    if (CollectableList* cl = CollectableList::Instance()) cl->ClearAllCollectable();
}

void AvailableForPurchase::NextLevelActivision() {
    if (controlCenterText) controlCenterText->text = kNextLevelText;
    if (IndicatorManager* im = IndicatorManager::Instance()) {
        im->ControlCenterIndActive = true;
        im->ShowControlCenter();
    }
}

// The cameras visit the new area's sites one after another (1 s + 1.5 s per site); steering is off
// meanwhile. Each site's camera outranks the one before, so the rig blends from site to site.
Sequence AvailableForPurchase::ViewToArea(Ref<BuildingManager> area) {
    if (PlayerController* pc = PlayerController::Instance()) pc->PlayerControlDeActive();
    co_await Wait(kTourLead);
    const size_t sites = area ? area->_buyBuilds.size() : 0;
    for (size_t i = 0; i < sites && area; ++i) {
        BuyBuild* site = area->_buyBuilds[i].get();
        if (site && site->buyCamera) site->buyCamera->priority = int(i) + kTourFirstPriority;
        co_await Wait(kTourPerSite);
    }
    if (area)
        for (const Ref<BuyBuild>& site : area->_buyBuilds)
            if (site && site->buyCamera) site->buyCamera->priority = 0;
    if (PlayerController* pc = PlayerController::Instance()) pc->GameStart();
}

// The end show: the right view for 2 s, then the left view for 2 s, with a 2 s blend that stays the default.
Sequence AvailableForPurchase::ShowArea() {
    if (CameraRig* rig = gameObject()->scene()->findSystem<CameraRig>())
        if (CameraBrain* brain = rig->brain()) brain->setDefaultBlend(BlendStyle::Custom, kShowBlendSeconds);
    if (rightCam) rightCam->priority = kShowPriority;
    if (leftCam) leftCam->priority = 0;
    co_await Wait(kShowViewSeconds);
    if (rightCam) rightCam->priority = 0;
    if (leftCam) leftCam->priority = kShowPriority;
    co_await Wait(kShowViewSeconds);
    if (rightCam) rightCam->priority = 0;
    if (leftCam) leftCam->priority = 0;
}

void AvailableForPurchase::RequirementsSets() {
    int sums[BuyBuild::kKinds] = {0, 0, 0};
    for (const Ref<BuyBuild>& site : _buyBuild) {
        if (!site) continue;
        for (int kind = 0; kind < BuyBuild::kKinds; ++kind)
            if (site->missing(kind) >= 1) sums[kind] += site->missing(kind);
    }
    _woodCountCurrent = sums[BuyBuild::Wood];
    _plasticCountCurrent = sums[BuyBuild::Plastic];
    _ironCountCurrent = sums[BuyBuild::Iron];
    if (!_requirements) return;
    const int p = storedSaleLevel();
    if (size_t(p) >= _requirements->Collectables.size()) return;
    std::string& pattern = _requirements->Collectables[size_t(p)];
    for (int kind = 0; kind < BuyBuild::kKinds; ++kind) {
        if (sums[kind] > 0) continue;
        for (char& c : pattern)
            if (c - '0' == kind) c = kNoDrop;
    }
}
