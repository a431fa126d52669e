/*
 * Fills the registry it is handed with the physics and navigation component types, pairing each
 * class with a text name; it keeps no state of its own.
 */
#include "platform/physics/PhysicsComponents.h"

#include "platform/Registry.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/MeshCollider.h"
#include "platform/physics/NavMeshAgent.h"
#include "platform/physics/NavMeshSurface.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/SphereCollider.h"

void registerPhysicsComponents(ComponentRegistry& r) {
    // Data refers to a component by this string, so changing it breaks data that uses the old
    // name.
    r.add<Rigidbody>("Rigidbody");
    r.add<BoxCollider>("BoxCollider");
    r.add<SphereCollider>("SphereCollider");
    r.add<CapsuleCollider>("CapsuleCollider");
    r.add<MeshCollider>("MeshCollider");
    r.add<NavMeshAgent>("NavMeshAgent");
    r.add<NavMeshSurface>("NavMeshSurface");
}
