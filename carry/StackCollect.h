// StackCollect: the column of junk the character carries, on the carrier point at its back. The magnet hands
// it each item it picks up (Collecting); the item hops up onto the column, then trails the one below it so
// the column sways behind the character, always facing the camera. Construction sites take items of one kind
// off it (DropCollection), which hop up and fly into the site while the rest close up; leaving for the hole
// phase or finishing the level knocks the whole column off (DisperseCollected).
#pragma once
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <vector>

#include "platform/Asset.h"
#include "platform/Component.h"
#include "platform/Fields.h"

class Collectable;
class PlayerController;
class Transform;

class StackCollect : public Component {
public:
    float oscillationHalfLife = 10.0f;        // follow rate factor
    std::vector<Ref<Collectable>> collectionTrs;  // carried items, bottom to top
    float stackStepOffset = 0.0f;             // height of one level of the column
    Ref<PlayerController> _playerController;  // the carrier: its animator and its speed
    int currentStackCount = 0;
    bool collectActive = true;                // pickups are accepted
    bool scallingEffectActive = true;         // a pickup plays the scale wave
    float scaleRatio = 0.0f;                  // peak scale factor of a pulse; must be set, 1 to 5
    float scaleFrequency = 0.0f;              // one item every 0.1 / scaleFrequency s; 1 to 10
    float scaleDamping = 0.0f;                // phase speed of one pulse, radians per second; 1 to 30
    glm::vec3 firstSize{1.0f};                // scale of the item picked up last: every pulse rests there

    void reflect(FieldVisitor& v) override;
    void onAfterFrame() override;

    // Puts the item on top of the column (the magnet has checked the capacity).
    void Collecting(Collectable* collectable);
    // Takes up to collectAmount items of kind collectID off the column, lowest first, and flies them to the
    // target, one leaving per frame.
    void DropCollection(Transform* targetPosTR, int collectID, int collectAmount);
    void ReverseCollectedList();
    // Reverses the order back and re-stacks the column half a second later.
    void CollectedListReset();
    // Knocks every carried item off.
    void DisperseCollected();
    // How many carried items are of kind `collectID` (0 wood, 1 plastic, 2 iron).
    int carriedOf(int collectID) const;

    // One trailing step of obj2 behind obj1 (the item at index multiply) this frame.
    void followObj(Transform& obj1, Transform& obj2, int multiply, float dt, float speed, const glm::vec3* camera);

private:
    // Where a hop of an item ends and how it turns on the way.
    struct Hop {
        Ref<Transform> anchor;               // the hop ends at its position (read every frame) + offset
        glm::vec3 offset{0.0f};
        glm::quat turnTo{1.0f, 0.0f, 0.0f, 0.0f};
        bool turnWithAnchor = false;         // turn to the anchor's rotation instead of turnTo
        bool localRotation = false;
        bool whileCarried = true;            // a hop onto the column ends when the item leaves it
    };
    Sequence hop(Ref<Collectable> item, glm::vec3 p0, glm::quat r0, Hop how);
    Sequence ComeToMe(Ref<Collectable> collectable, int _currentStackCount);
    Sequence scaleCalling();
    Sequence throughlyScaling(Ref<Collectable> Tr);
    Sequence DropSequantial(Ref<Transform> targetPosTR, int collectID, int collectAmount);
    Sequence Drop(Ref<Transform> dropPosTR, Ref<Collectable> collectable);
    Sequence ListPosReset();
    Sequence CollectablePosReset(Ref<Collectable> collectable, int no);

    bool carries(const Collectable* c) const;
    float characterSpeed() const;
    void setCarrying(bool on);
};

void validateStackCollect(Component& c, const DataContext& where, DataReport& report);
