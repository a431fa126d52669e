// CreateMoney: a building's steady income. Sits on the root of the building's level object; once the
// building has grown (Build starts StartDelay) it credits banknotValue at a steady rhythm, shows each credit
// as a floating text and makes the building's parts pulse.
#pragma once
#include <glm/glm.hpp>
#include <vector>

#include "platform/Component.h"
#include "platform/Fields.h"
#include "platform/Tween.h"

class CreateMoney : public Component {
public:
    std::vector<Ref<Transform>> scaleTR;  // parts that pulse on each credit; may be empty
    TemplateRef pointMoney;               // the floating text (a Point)
    Ref<Transform> moneySpawnPosTR;       // where the floating text appears
    float spawnTime = 0.67f;              // seconds from the end of one credit's pulses to the next credit
    int banknotValue = 1;                 // each credit; times the level factor from creation on
    std::vector<glm::vec3> firstScale;    // rest scale of each part, taken when production starts

    static constexpr float kPulseStep = 0.1f;  // seconds between the pulses of two parts

    void reflect(FieldVisitor& v) override;
    void onCreate() override;

    // 2 s, then production for as long as the building stands.
    Sequence StartDelay();
    void _Start();
    // Tweens a number from `start` to `end` and sets the part's scale to it times `first` at every step.
    Tween& Scale(glm::vec3 first, Ref<Transform> part, float start, float end, float duration, Ease ease);

private:
    Sequence Production();
    void Credit();
};
