// Stack: a self-contained column of pooled objects behind its own object. Each object springs after the one
// before it at `stackDistance` along the chosen axis and turns towards its leader; adding or removing an
// object plays a scale wave down the column from the top. It fills itself at its first frame and is then
// driven by two keys: Space adds an object, D drops the top one back to its pool.
#pragma once
#include <glm/glm.hpp>
#include <vector>

#include "platform/Asset.h"
#include "platform/Component.h"
#include "platform/Fields.h"

class GameObject;
class Transform;

enum class StackAxis : int { X = 0, rX = 1, Y = 2, rY = 3, Z = 4, rZ = 5 };
extern const EnumNames kStackAxisNames;
glm::vec3 stackAxisDirection(StackAxis axis);

class Stack : public Component {
public:
    int Pool_ID = 0;                  // pool that addObject takes from
    Ref<Transform> stackPoint;        // where added objects appear and dropped ones fly back to
    int firstStackAmount = 0;         // objects taken (from pool 0) at the first frame
    float stackDistance = 0.0f;       // spacing between neighbours along stackDirection
    float oscillationHalfLife = 10.0f;
    float turnSpeed = 100.0f;
    float scaleRatio = 0.0f;          // peak scale of a pulse; must be set, 1 to 5
    float scaleFrequency = 0.0f;      // the wave reaches one object every 0.1 / scaleFrequency s; 1 to 10
    float scaleDamping = 0.0f;        // phase speed of one pulse, radians per second; 1 to 30
    std::vector<Ref<GameObject>> stackObjects;  // bottom (follows this object) to top
    glm::vec3 stackDirection{0.0f};
    StackAxis StackAx = StackAxis::X;

    void reflect(FieldVisitor& v) override;
    void onCreate() override;
    void onFirstFrame() override;
    void onPhysicsStep() override;
    void onFrame() override;

    void addObject();
    void dropObject();
    void throughlyScale();

    // One spring step of the follower obj2 behind its leader obj1, with dt the physics step.
    void followObj(Transform& obj1, Transform& obj2, float dt) const;

private:
    Sequence scaleCalling();
    Sequence throughlyScaling(Ref<GameObject> Tr);
};

void validateStack(Component& c, const DataContext& where, DataReport& report);
