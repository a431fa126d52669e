// The physics and navigation components that data may name; the app registers them once.
#pragma once

class ComponentRegistry;

// Rigidbody, BoxCollider, SphereCollider, CapsuleCollider, MeshCollider, NavMeshAgent, NavMeshSurface.
void registerPhysicsComponents(ComponentRegistry& registry);
