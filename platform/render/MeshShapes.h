// MeshShapes: the low-poly primitives props are made of, built once per shape and size and shared, so
// that every renderer of the same shape draws in one instanced batch.
//
// Unit shapes fit a 1 x 1 x 1 box centred on the origin (the capsule is 1 x 2 x 1, like a standing
// figure); `size` stretches them. "plane" is a flat 1 x 1 square on y = 0 facing up; "ground" is the upper
// platform with a round opening (size x and z are the platform's extent), built afresh for each renderer
// because the hole edits it every frame.
#pragma once
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <vector>

#include "platform/physics/Mesh.h"

// The shape names data may give (box, cube, cylinder, cone, sphere, capsule, plane, quad, ground), in that order.
const std::vector<std::string>& shapeNames();
bool isShapeName(const std::string& name);
// A shared mesh of that shape (a fresh one for "ground"); null for an unknown name. segments 0 takes the
// shape's own low-poly default.
std::shared_ptr<Mesh> shapeMesh(const std::string& name, glm::vec3 size = glm::vec3(1.0f), int segments = 0);

Mesh makeBox(glm::vec3 size);
Mesh makeCylinder(glm::vec3 size, int segments);
Mesh makeCone(glm::vec3 size, int segments);
Mesh makeSphere(glm::vec3 size, int segments);
Mesh makeCapsule(glm::vec3 size, int segments);
