// Environments: a swallowable object of the upper platform (a house, a car, a prop). It rests frozen until
// the hole's trigger (Dedector) takes it. When the hole's radius level reaches the object's tier
// (collectLevel) it is released to physics, pulled towards the hole and down and squashed, and falls
// through the opening if it fits; below that tier it only twitches towards the hole and back. Landing on
// the lower platform ("Ground") pays its money with a floating text and a burst, drops junk whose kinds
// follow the current area's requirement pattern, and hides the object for the rest of the scene.
//
// Objects start hidden; the tier registry (EnvironmentList) numbers them, hands them the level's
// requirement asset and shows them.
#pragma once
#include <glm/glm.hpp>
#include <string>
#include <vector>

#include "platform/Component.h"
#include "platform/Fields.h"
#include "platform/Transform.h"

class CollectableArrangement;
class GameObject;
class Material;
class MeshRenderer;
class Rigidbody;

class Environments : public Component {
public:
    Material* _unlockMaterial = nullptr;  // the unlocked look, put on childrenMesh by UnlockMaterial
    Material* _lockMaterial = nullptr;    // the locked look; the renderers carry it from the scene
    int earnMoney = 0;                    // paid on landing; multiplied by the level factor at creation
    TemplateRef deadParticlePrefab;       // burst on landing
    std::vector<TemplateRef> coinPrefabs; // junk templates by kind: 0 wood, 1 plastic, 2 iron
    int coinCount = 0;                    // junk slots filled on landing
    TemplateRef point;                    // floating money text; its root carries a Point
    int collectLevel = 0;                 // tier 0, 1 or 2
    int collectID = 0;                    // not read by the hole phase
    bool collectActive = true;            // may react to the hole's trigger now
    Ref<Rigidbody> rb;                    // found at the first frame
    Ref<Transform> targetTR;              // the hole trigger pulling this object
    bool hitActive = true;                // has not landed yet
    int EnvironmentNo = 0;                // index in its tier list, set by the registry
    std::vector<Ref<MeshRenderer>> childrenMesh;  // the renderers that show locked or unlocked
    CollectableArrangement* _collectableArrangement = nullptr;  // the level's junk patterns, set by the registry
    bool triggerActive = false;           // inside (or being handled by) the hole's trigger
    glm::vec3 firstPos{0.0f};             // world position at the start of a locked twitch
    glm::vec3 firstSize{1.0f};            // local scale at the start of the squash

    static constexpr float kPullForce = 14.0f;     // horizontal pull per unit of distance from the hole centre
    static constexpr float kTwitchDistance = 0.1f; // how far a locked object jerks towards the hole
    static constexpr const char* kGroundTag = "Ground";

    void reflect(FieldVisitor& v) override;
    void onCreate() override;
    void onFirstFrame() override;
    void onCollisionEnter(Collider& other) override;

    // The key this object is stored under: "L" + tier + "env" + number.
    std::string environmentKey() const;
    void UnlockMaterial();
    // Pulled in: the pull and the squash run side by side.
    void ForceObject(Ref<Transform> _targetTR);
    // Locked: one twitch towards the hole and back.
    void ForceLockedObject(Ref<Transform> _targetTR);
    void ForceLockedObjectExit();
    // The landing: money, floating text, burst, junk.
    void HitGround(GameObject* ground);
    // The junk kind of one drop from a pattern and the drop counter (-1: the pattern is empty).
    static int DropKind(const std::string& pattern, int counter);

private:
    const std::string* currentPattern() const;
    void dropJunk(GameObject* ground, const glm::vec3& at);
    Sequence ForceAppling();
    Sequence ScaleDown();
    Sequence ScaleReset();
    Sequence ForceLockedAppling();
    Sequence ForceLockedApplingExit();
};
