/*
 * Enters the carrying components in the registry the caller passes in, each under a string equal
 * to its class name, and gives some of them a validation function.
 */
#include "carry/CarryComponents.h"

#include "carry/Collectable.h"
#include "carry/DeliveryCue.h"
#include "carry/CollectableList.h"
#include "carry/CollisionController.h"
#include "carry/ObjectGenerator.h"
#include "carry/ObjectPool.h"
#include "carry/Spawner.h"
#include "carry/Stack.h"
#include "carry/StackCollect.h"
#include "carry/StackObject.h"
#include "platform/Registry.h"

void registerCarryComponents(ComponentRegistry& r) {
    // add hands back the new entry, so its validate hook is set in the same statement; types
    // registered without one keep whatever add left there.
    r.add<StackCollect>("StackCollect").validate = validateStackCollect;
    r.add<Collectable>("Collectable");
    r.add<CollectableList>("CollectableList");
    r.add<CollisionController>("CollisionController").validate = validateCollisionController;
    r.add<Stack>("Stack").validate = validateStack;
    r.add<ObjectPool>("ObjectPool").validate = validateObjectPool;
    r.add<StackObject>("StackObject");
    r.add<Spawner>("Spawner");
    r.add<ObjectGenerator>("ObjectGenerator");
    r.add<DeliveryCue>("DeliveryCue");
}
