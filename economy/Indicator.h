// Indicator: sits on the guidance arrow and hands the arrow and its two looks to the IndicatorManager at its
// first frame.
#pragma once
#include "platform/Component.h"
#include "platform/Fields.h"
#include "platform/GameObject.h"

class Indicator : public Component {
public:
    Ref<GameObject> ind1, ind2;  // normal look, control-centre look

    void reflect(FieldVisitor& v) override;
    void onFirstFrame() override;
};
