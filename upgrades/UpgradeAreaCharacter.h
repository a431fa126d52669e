// UpgradeAreaCharacter: the spot on the lower platform that opens the character upgrade panel once the
// character has stood in it for 2 s. Its slider fills while the character stays and drains in 0.25 s when
// it leaves or when the panel opens. The panel's close handler (through the manager) gives control back.
#pragma once
#include "platform/Component.h"
#include "platform/Fields.h"

class GameObject;
class Slider;

class UpgradeAreaCharacter : public Component {
public:
    Ref<GameObject> characterUpgradePanel;  // replaced at the first frame by the manager's panel
    Ref<Slider> _slider;                    // progress, 0 to 1
    bool upgradeOpenActive = false;         // the character is inside and the fill may go on
    bool opened = false;                    // the panel is open

    static constexpr float kStandSeconds = 2.0f;  // how long the character stands before the panel opens
    static constexpr float kDrainRate = 4.0f;     // the slider empties in 1 / 4 s

    void reflect(FieldVisitor& v) override;
    void onFirstFrame() override;
    void onTriggerEnter(Collider& other) override;
    void onTriggerExit(Collider& other) override;

    // Shows the panel and takes the character's controls, once per opening.
    void CharacterUpgradeOpen();
    // Gives the character its controls back; the panel's own close binding hides it.
    void CharacterUpgradeClose();

    // Fills the slider over `time` seconds while the character stays, then opens the panel; drains after.
    Sequence CooldownActive(float time);
    // Drains the slider from wherever it stands to 0 in 0.25 s.
    Sequence CooldownPasive();
};
