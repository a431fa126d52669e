// Collectable: one piece of junk. Thrown up with a spin when it is made, it lands upright, without physics,
// 1 unit above its ground, and waits for the magnet. Its resource kind is `collectID` (0 wood, 1 plastic,
// 2 iron); `malzemeName` is the store key of the environment object that dropped it. Knocked off the stack
// or off a roof, it is thrown again and can be picked up once it has landed again.
#pragma once
#include <string>

#include "platform/Component.h"
#include "platform/Fields.h"

class Transform;
class Rigidbody;

class Collectable : public Component {
public:
    Ref<Transform> ground;       // the ground it fell on; landing puts it 1 unit above its y
    bool collectActive = true;   // the magnet may pick it up
    int collectID = 0;           // 0 wood, 1 plastic, 2 iron
    std::string malzemeName;     // "L" + tier + "env" + object number
    bool roofPushActive = true;  // roofs may knock it off

    void reflect(FieldVisitor& v) override;
    void onFirstFrame() override;

    // Knock-off: thrown again sideways, roofs leave it alone for 2 s, collectable once it has landed.
    void DisperseCollected();
    // Taken onto the carried stack: any throw or landing still under way ends here, and it loses its body.
    void PickedUp();

private:
    Sequence rotateCoin(int run);
    Sequence roofPushTimer(int run);
    Rigidbody* liveBody() const;
    void throwWith(Rigidbody& body, const glm::vec3& force);
    void resetStoredCount();

    int landingRun_ = 0;  // a newer throw or a pickup retires the landing of an older one
    int roofRun_ = 0;     // likewise for the roof timer
    bool onStack_ = false;  // picked up and not knocked off since
};
