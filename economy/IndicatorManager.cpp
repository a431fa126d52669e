#include "economy/IndicatorManager.h"

#include <glm/glm.hpp>

#include "core/SaveKeys.h"
#include "economy/BuyBuild.h"

namespace {
constexpr float kControlCenterShowDistance = 3.0f;  // the arrow hides this close to the control centre
constexpr float kFirstAreaShowDistance = 1.0f;      // while the first area is open after the first descent
}  // namespace

void IndicatorManager::reflect(FieldVisitor& v) {
    v.field("_buyBuildsTR", _buyBuildsTR);
    v.field("Indicator", Indicator);
    v.field("indicatorDistance", indicatorDistance, Range{0, 1000});
    v.field("ControlCenterIndActive", ControlCenterIndActive);
    v.field("controlCenterTR", controlCenterTR);
    v.field("target", target);
    v.field("ind1", ind1);
    v.field("ind2", ind2);
    v.field("indicatorDistanceTemp", indicatorDistanceTemp);
    v.method("ShowControlCenter", [this] { ShowControlCenter(); });
}

void IndicatorManager::onCreate() {
    _instance = this;
    indicatorDistanceTemp = indicatorDistance;
}

void IndicatorManager::ListSet(const std::vector<Ref<BuyBuild>>& buyBuilds) {
    _buyBuildsTR.clear();
    for (const Ref<BuyBuild>& b : buyBuilds)
        if (b && b->isbuy) _buyBuildsTR.push_back(Ref<Transform>(&b->transform()));
}

void IndicatorManager::ShowControlCenter() { StartSequence(ShowControlCenterDelay()); }

void IndicatorManager::ShowIndicator(Transform& t) {
    if (Indicator) Indicator->lookAt(t.position());
}

void IndicatorManager::IndicatorOpenCloese(bool show) {
    if (!Indicator) return;
    GameObject* arrow = Indicator->gameObject();
    if (arrow->activeInHierarchy() != show) arrow->SetActive(show);
}

// Normal mode: the nearest listed site (ties keep the earlier one), shown beyond the show distance.
void IndicatorManager::onFrame() {
    if (!Indicator) return;  // the arrow has not registered yet
    target.reset();
    float a = 0.0f;
    const glm::vec3 from = Indicator->position();
    for (const Ref<Transform>& t : _buyBuildsTR) {
        if (!t) continue;
        float d = glm::distance(t->position(), from);
        if (!target || d < a) {
            target = t;
            a = d;
        }
    }
    if (target && a > indicatorDistance) {
        ShowIndicator(*target);
        IndicatorOpenCloese(true);
    } else {
        IndicatorOpenCloese(false);
    }
}

// Waits for the first area to be finished (guiding to its sites from 1 unit on meanwhile), then points at
// the control centre until ControlCenterIndActive is cleared.
Sequence IndicatorManager::ShowControlCenterDelay() {
    co_await Wait(0.2);
    indicatorDistance = kFirstAreaShowDistance;
    while (Prefs::GetInt(SaveKeys::saleLevel) == 0) co_await NextFrame();
    indicatorDistance = indicatorDistanceTemp;
    _buyBuildsTR.clear();
    if (ind1) ind1->SetActive(false);
    if (ind2) ind2->SetActive(true);
    while (true) {
        if (!ControlCenterIndActive) {
            if (ind1) ind1->SetActive(true);
            if (ind2) ind2->SetActive(false);
            co_return;
        }
        if (Indicator && controlCenterTR) {
            if (glm::distance(Indicator->position(), controlCenterTR->position()) > kControlCenterShowDistance) {
                IndicatorOpenCloese(true);
                ShowIndicator(*controlCenterTR);
            } else {
                IndicatorOpenCloese(false);
            }
        }
        co_await NextFrame();
    }
}
