#include "carry/Stack.h"

#include <algorithm>
#include <cmath>

#include "carry/Iid.h"
#include "carry/ObjectPool.h"
#include "carry/WaveTuning.h"
#include "character/Motion.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"

const EnumNames kStackAxisNames{{"X", "rX", "Y", "rY", "Z", "rZ"}};

glm::vec3 stackAxisDirection(StackAxis axis) {
    switch (axis) {
        case StackAxis::X: return {1, 0, 0};
        case StackAxis::rX: return {-1, 0, 0};
        case StackAxis::Y: return {0, 1, 0};
        case StackAxis::rY: return {0, -1, 0};
        case StackAxis::Z: return {0, 0, 1};
        case StackAxis::rZ: return {0, 0, -1};
    }
    return {0, 0, 0};
}

namespace {
constexpr float kPi = 3.1415927f;
constexpr float kDropSpeed = 50.0f;    // units per second of a dropped object's flight home
constexpr float kArriveDistance = 0.1f;

// Flies a dropped object to the target point at 50 units per second and hands it back to its pool there.
Sequence _dropObject(Ref<Transform> targetPoint, Ref<GameObject> dropObject) {
    while (dropObject) {
        GameObject* obj = dropObject.get();
        Transform* target = targetPoint.get();
        bool arrived = !target || glm::distance(obj->transform.position(), target->position()) <= kArriveDistance;
        if (arrived) {
            // An object that came from no pool (one placed in the scene) is simply put away.
            Iid* tag = obj->GetComponent<Iid>();
            ObjectPool* pool = ObjectPool::Instance();
            if (!tag || !pool || !pool->killPoolObject(tag->getId(), obj)) obj->SetActive(false);
            co_return;
        }
        obj->transform.setPosition(
            Motion::MoveTowards(obj->transform.position(), target->position(), kDropSpeed * Time::deltaTime()));
        co_await NextFrame();
    }
}
}  // namespace

void Stack::reflect(FieldVisitor& v) {
    v.field("Pool_ID", Pool_ID);
    v.field("stackPoint", stackPoint);
    v.field("firstStackAmount", firstStackAmount, Range{0, 100000});
    v.field("stackDistance", stackDistance);
    v.field("oscillationHalfLife", oscillationHalfLife, Range{1, 30});
    v.field("turnSpeed", turnSpeed);
    v.field("scaleRatio", scaleRatio, Range{1, 5});
    v.field("scaleFrequency", scaleFrequency, Range{1, 10});
    v.field("scaleDamping", scaleDamping, Range{1, 30});
    v.field("stackObjects", stackObjects);
    v.field("stackDirection", stackDirection);
    v.field("StackAx", StackAx, kStackAxisNames);
    v.method("addObject", [this] { addObject(); });
    v.method("dropObject", [this] { dropObject(); });
    v.method("throughlyScale", [this] { throughlyScale(); });
}

void Stack::onCreate() { stackDirection = stackAxisDirection(StackAx); }

void Stack::onFirstFrame() {
    ObjectPool* pool = ObjectPool::Instance();
    for (int i = 0; i < firstStackAmount && pool; ++i) {
        GameObject* obj = pool->GetPoolObject(0);
        if (!obj) break;  // the pool ran dry: the column starts shorter
        stackObjects.push_back(obj);
    }
}

void Stack::onPhysicsStep() {
    // Objects destroyed by other code leave the column; the one above follows the next one below.
    std::erase_if(stackObjects, [](const Ref<GameObject>& o) { return !o; });
    float dt = Time::deltaTime();
    Transform* leader = &transform();
    for (const Ref<GameObject>& o : stackObjects) {
        Transform& follower = o->transform;
        followObj(*leader, follower, dt);
        leader = &follower;
    }
}

void Stack::followObj(Transform& obj1, Transform& obj2, float dt) const {
    glm::vec3 leaderPos = obj1.position();
    glm::vec3 target = leaderPos + stackDirection * stackDistance;

    // The farther behind, the faster; twice as fast beyond half a unit.
    float d = glm::distance(obj2.position(), leaderPos);
    float step = (d > 0.5f ? 2.0f * d : d) * oscillationHalfLife * dt;
    glm::vec3 p = Motion::MoveTowards(obj2.position(), target, step);

    // Snap along the column's axis: that coordinate comes from the target, the others stay.
    glm::vec3 a = glm::abs(stackDirection);
    glm::vec3 snap = p * (glm::vec3(1.0f) - a) + target * a;
    obj2.setPosition(Motion::MoveTowards(p, snap, oscillationHalfLife * dt));

    // Turn towards the leader, twice as eagerly when more than 10 degrees off.
    glm::quat leaderRot = obj1.rotation();
    float g = Motion::Angle(obj2.rotation(), leaderRot);
    if (g > 10.0f) g *= 2.0f;
    obj2.setRotation(Motion::RotateTowards(obj2.rotation(), leaderRot, g * turnSpeed * dt));
}

void Stack::onFrame() {
    if (Input::GetKeyDown("Space")) addObject();
    if (Input::GetKeyDown("D")) dropObject();
}

void Stack::addObject() {
    ObjectPool* pool = ObjectPool::Instance();
    GameObject* obj = pool ? pool->GetPoolObject(Pool_ID) : nullptr;
    if (!obj) return;  // nothing left to lend: the column stays as it is
    if (stackPoint) obj->transform.setPosition(stackPoint->position());
    stackObjects.push_back(obj);
    StartSequence(scaleCalling());
}

void Stack::dropObject() {
    if (stackObjects.empty()) return;
    Ref<GameObject> top = stackObjects.back();
    stackObjects.pop_back();
    StartSequence(_dropObject(stackPoint, top));
    StartSequence(scaleCalling());
}

void Stack::throughlyScale() { StartSequence(scaleCalling()); }

// The wave: one pulse per object, top first, one every 0.1 / scaleFrequency s. It counts the column when it
// starts; objects dropped since are passed over.
Sequence Stack::scaleCalling() {
    size_t n = stackObjects.size();
    for (size_t i = 0; i < n; ++i) {
        size_t index = n - 1 - i;
        if (index < stackObjects.size() && stackObjects[index]) StartSequence(throughlyScaling(stackObjects[index]));
        co_await Wait(0.1 / scaleFrequency);
    }
}

// One pulse: the scale rises from 1 to scaleRatio and back over pi / scaleDamping seconds, then rests at 1.
Sequence Stack::throughlyScaling(Ref<GameObject> Tr) {
    float c = 0.0f;
    do {
        c += scaleDamping * Time::deltaTime();
        float s = 1.0f + (scaleRatio - 1.0f) * (1.0f - std::abs(std::cos(c)));
        if (Tr) Tr->transform.setLocalScale(glm::vec3(s));
        co_await NextFrame();
    } while (c < kPi);
    if (Tr) Tr->transform.setLocalScale(glm::vec3(1.0f));
}

void validateStack(Component& c, const DataContext& where, DataReport& report) {
    auto& s = static_cast<Stack&>(c);
    validateWaveTuning(s.scaleRatio, s.scaleFrequency, s.scaleDamping, where, report);
}
