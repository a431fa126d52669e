// NavMeshSurface: marks the colliders on its object and below it for the navigation mesh: ground the
// character walks on (the lower platform), or obstacles it walks around (`navObstacle`). The first walkable
// surface also carries the bake settings: the agent size the mesh is cut for, its step height and slope
// limit, and the voxel size. The mesh is built when first needed, and again after surfaces come or go.
#pragma once
#include "platform/Component.h"

class NavMeshSurface : public Component {
public:
    bool walkable = true;
    bool navObstacle = false;   // wins over walkable
    float agentRadius = 0.5f;   // clearance kept from walls and obstacles
    float agentHeight = 2.0f;
    float agentClimb = 0.4f;    // highest step walked up
    float agentSlope = 45.0f;   // steepest walkable slope, degrees
    float cellSize = 0.2f;      // voxel size across; finer follows edges better and builds slower

    void reflect(FieldVisitor& v) override;
    void onEnable() override;
    void onDisable() override;
};
