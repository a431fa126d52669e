// IndicatorManager: steers the guidance arrow. Normally it points at the nearest site still to be built and
// shows only when that site is farther than the show distance; in control-centre mode it points at the
// platform that leads up (or on to the next level). The arrow registers itself through its Indicator.
// The manager must not sit on the arrow itself: hiding the arrow would end the control-centre sequence.
#pragma once
#include <vector>

#include "platform/Component.h"
#include "platform/Fields.h"
#include "platform/GameObject.h"

class BuyBuild;

class IndicatorManager : public Component {
public:
    static inline Ref<IndicatorManager> _instance;
    static IndicatorManager* Instance() { return _instance.get(); }

    std::vector<Ref<Transform>> _buyBuildsTR;  // sites the arrow may point at, in list order
    Ref<Transform> Indicator;                  // the arrow, set by its Indicator component
    float indicatorDistance = 0.0f;            // show distance of the normal mode
    bool ControlCenterIndActive = false;       // keeps the control-centre sequence in its mode
    Ref<Transform> controlCenterTR;            // set by the control-centre platform
    Ref<Transform> target;                     // the site chosen this frame
    Ref<GameObject> ind1, ind2;                // the arrow's normal and control-centre looks
    float indicatorDistanceTemp = 0.0f;        // the designer's show distance, kept at creation

    void reflect(FieldVisitor& v) override;
    void onCreate() override;
    void onFrame() override;

    // The sites of the list whose isbuy is still set, in list order.
    void ListSet(const std::vector<Ref<BuyBuild>>& buyBuilds);
    void ShowControlCenter();
    // The control-centre sequence; the phase switch starts it directly too.
    Sequence ShowControlCenterDelay();

private:
    void ShowIndicator(Transform& t);
    void IndicatorOpenCloese(bool show);
};
