// HoleManager: owns the hole body, the object the hole controller moves. Gives the hole its size from the
// hole level (elastic tweens from the previous level's radius), keeps the opening in the upper ground on the
// hole every frame, flattens the hole for the character phase and raises it for the hole phase, and puts it
// back at its start position.
//
// The opening: the ground vertices within standartDistance of the hole at the first frame are its rim. They
// are remembered with their offsets from the hole centre and, every frame, put back at hole centre + offset x
// holeSize; the mesh is then handed to the ground's renderer and collider, so objects fall through wherever
// the hole stands. Only the rim is touched after the first frame.
#pragma once
#include <glm/glm.hpp>
#include <memory>
#include <vector>

#include "platform/Component.h"
#include "platform/Transform.h"
#include "platform/Tween.h"

class BoingScale;
class HoleController;
class HoleTimer;
class HoleUpgradeSettings;
class Mesh;
class MeshCollider;
class MeshRenderer;

class HoleManager : public Component {
public:
    static inline Ref<HoleManager> _instance;
    static HoleManager* Instance() { return _instance.get(); }

    Ref<Transform> holeParticle;        // particle ring, scaled to half the radius
    Ref<HoleController> holeController; // receives the start position on reset
    Ref<HoleTimer> _holeTimer;          // reached by the phase switch and the hole upgrades
    Ref<BoingScale> boingScale;         // on this object, found at the first frame
    Ref<Transform> holeCylinder;        // the visible hole, scaled to the radius
    HoleUpgradeSettings* _holeUpgradeSettings = nullptr;  // its holeRadius table
    Ref<MeshRenderer> meshFilter;       // the upper ground's mesh holder
    Ref<MeshCollider> meshCollider;     // the upper ground's collider
    std::shared_ptr<Mesh> _mesh;        // the ground mesh being reshaped
    std::vector<int> VerticesIndex;     // the rim's vertex indices
    std::vector<glm::vec3> offset;      // each rim vertex's offset from the hole centre at capture, world units
    float standartDistance = 1.0f;      // capture radius for rim vertices
    float holeSize = 1.0f;              // the opening's scale; follows the radius tween
    glm::vec3 startPosition{0.0f};
    glm::vec3 firstSize{1.0f};          // the raised hole's local scale, at creation
    glm::vec3 downSize{1.0f, 0.1f, 1.0f};  // the flattened hole

    static constexpr float kStartZ = -5.0f;        // the start position's z, whatever the scene says
    static constexpr float kFlatHeight = 0.1f;     // y scale of the flattened hole
    static constexpr float kRadiusTweenSeconds = 1.0f;

    void reflect(FieldVisitor& v) override;
    void onCreate() override;
    void onFirstFrame() override;
    void onFrame() override;
    void onAfterFrame() override;

    // Puts the hole body at its start position and tells the controller.
    void HolePositionReset();
    // Replays the radius animation for the current hole level (after an upgrade, or the A key).
    void HoleLevelUp();
    // A float tween from value to lastValue that drives holeSize.
    Tween& ScaleEffectValue(float value, float lastValue, float duration, Ease type);
    void HoleScaleDown() { StartSequence(_HoleScaleDown()); }
    void HoleScaleUp() { StartSequence(_HoleScaleUp()); }
    void fieldsChanged() override { written_ = {}; }  // the rim's indices or offsets may be new

    // A required sibling: the hole's parts are scaled through the BoingScale on the same object.
    static void validateSiblings(Component& c, const struct DataContext& where, class DataReport& report);

private:
    void Init();
    void HoleScaleSet(int holeTargetLevel);
    void captureRim();
    void updateOpening();
    Sequence _HoleScaleDown();
    Sequence _HoleScaleUp();

    std::vector<glm::vec3> vertexBuffer_;  // reused every frame: no allocation once grown
    // What the rim was last placed from; the mesh's version as that write left it.
    struct Opening {
        const Mesh* mesh = nullptr;
        uint64_t version = 0;
        glm::mat4 toLocal{0.0f};
        glm::vec3 hole{0.0f};
        float size = 0.0f;
        bool operator==(const Opening&) const = default;
    };
    Opening written_;
};
