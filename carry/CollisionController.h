// CollisionController: the character's magnet, a trigger volume that moves with it. While the character
// phase runs it hands every loose collectable that enters it to the carried stack, as long as the stack is
// below its capacity; otherwise it shows the stack-full notice until 2 s after the last refusal. Its size
// follows the magnet upgrade (MagnetLevelUp).
#pragma once
#include "platform/Asset.h"
#include "platform/Component.h"
#include "platform/Fields.h"

class CharacterUpgradeSettings;
class StackCollect;
class GameObject;

class CollisionController : public Component {
public:
    CharacterUpgradeSettings* _characterUpgradeSettings = nullptr;  // magnetRadius and stackCapacity tables
    Ref<StackCollect> stackCollect;
    Ref<GameObject> fullTextGO;   // the stack-full notice (the UI manager's fullCapacityText)
    bool fullTextActive = false;  // cleared by each new notice so the older countdown gives way

    void reflect(FieldVisitor& v) override;
    void onFirstFrame() override;
    void onTriggerEnter(Collider& other) override;

    // Sets the magnet's uniform scale from the magnet level.
    void MagnetLevelUp();
    // The most items the carried stack may hold at the current capacity level.
    int capacity() const;

private:
    Sequence FullCapacity();
};

void validateCollisionController(Component& c, const DataContext& where, DataReport& report);
