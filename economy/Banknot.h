// Banknot: one money note on a building's pile. When the character walks into it, its value is credited at
// once and the note flies to its target, faster as it closes in, then vanishes with a light tap.
#pragma once
#include "economy/MoneyCollect.h"
#include "platform/Component.h"
#include "platform/Fields.h"
#include "platform/GameObject.h"

class Banknot : public Component {
public:
    int banknotValue = 0;       // set by the producer
    float motionSpeed = 50.0f;  // speed factor of the flight
    Ref<GameObject> target;     // where the note flies; set in the note template
    Ref<MoneyCollect> mnyCollect;  // the pile it lies on, set by the producer

    void reflect(FieldVisitor& v) override;
    void onTriggerEnter(Collider& other) override;

private:
    Sequence Flight();
};
