// FinishPanel: the entrance of a result screen, played at the first frame after the screen first shows.
// set1: one image slams in from firstImageScale, settles at lastImageScale with a short dip (about 0.56 s
// with the defaults). set2: two images slam in 0.25 s apart, then the background bar opens vertically and
// bounces. set3: nothing moves.
#pragma once
#include "platform/Component.h"
#include "platform/Fields.h"

class RectTransform;

class FinishPanel : public Component {
public:
    enum class FinishImageType : int { set1 = 0, set2 = 1, set3 = 2 };
    static const EnumNames kFinishImageTypeNames;

    Ref<RectTransform> image1, image2, BGImage;
    float firstImageScale = 10;   // where a slamming image starts
    float lastImageScale = 0.7f;  // where it settles
    FinishImageType fin = FinishImageType::set1;

    void reflect(FieldVisitor& v) override;
    void onFirstFrame() override;

private:
    Sequence panelScaleSet(Ref<RectTransform> image);
    Sequence failPnaelOpen2();
    Sequence panelBGScale(Ref<RectTransform> image);
};
