/*
 * Publishes the surface's settings with their allowed ranges, and signs the surface on and off
 * with the scene's navigation system, which then marks the mesh for a new bake.
 */
#include "platform/physics/NavMeshSurface.h"

#include <limits>

#include "platform/Fields.h"
#include "platform/GameObject.h"
#include "platform/Scene.h"
#include "platform/physics/NavigationSystem.h"

void NavMeshSurface::reflect(FieldVisitor& v) {
    constexpr double kBig = std::numeric_limits<double>::infinity();
    v.field("walkable", walkable);
    v.field("navObstacle", navObstacle);
    v.field("agentRadius", agentRadius, Range{0.0, kBig});
    v.field("agentHeight", agentHeight, Range{0.05, kBig});
    v.field("agentClimb", agentClimb, Range{0.0, kBig});
    v.field("agentSlope", agentSlope, Range{0.0, 89.0});
    v.field("cellSize", cellSize, Range{0.02, 5.0});
}

void NavMeshSurface::onEnable() { gameObject()->scene()->system<NavigationSystem>().addSurface(*this); }

void NavMeshSurface::onDisable() {
    // The system may be absent here; then there is no list to leave.
    if (auto* n = gameObject()->scene()->findSystem<NavigationSystem>()) n->removeSurface(*this);
}
