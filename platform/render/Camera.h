// Camera: the eye the world is drawn through. The renderer draws from the main camera (see mainCamera());
// the camera rig's brain moves it to the live virtual camera every frame, so game code rarely touches it.
//
// The world is left-handed (x right, y up, z forward): a camera looks along its own +z and sees +x on its
// right, so the view matrix maps the camera's right/up/forward straight onto view x/y/z and the projection
// is a left-handed one.
#pragma once
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/Component.h"

class Scene;

class Camera : public Component {
public:
    float fieldOfView = 60.0f;  // vertical, degrees
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000.0f;
    glm::vec4 backgroundColor{0.62f, 0.80f, 0.96f, 1.0f};  // shown where no sky material is set

    void reflect(FieldVisitor& v) override;
    void onEnable() override;
    void onDisable() override;

    glm::mat4 viewMatrix() const;
    glm::mat4 projectionMatrix(float aspect) const;
    // Where a world point lands on a screen of the given size, in pixels with the origin bottom-left; z is
    // the distance along the view direction (negative behind the camera).
    // The view and projection it uses are kept while the camera's pose, lens and the screen's shape stay
    // as they were (interface code asks for many points a frame).
    glm::vec3 worldToScreenPoint(const glm::vec3& world, glm::vec2 screen) const;

private:
    struct Projection {
        glm::vec3 position{0.0f};
        glm::quat rotation{0.0f, 0.0f, 0.0f, 0.0f};  // no pose: worked out at the first point
        glm::vec4 lens{0.0f};                        // field of view, aspect, near, far
        glm::mat4 view{1.0f}, projection{1.0f};
    };
    mutable Projection projection_;
};

// The camera the scene is seen through: the one driven by a CameraBrain, else the first active camera
// tagged "MainCamera", else the first active camera; null when the scene has none.
Camera* mainCamera(Scene& scene);

// View and projection for a pose, shared by the camera and the renderer's tests.
glm::mat4 viewMatrixFor(const glm::vec3& position, const glm::quat& rotation);
glm::mat4 perspectiveFor(float fovDegrees, float aspect, float nearPlane, float farPlane);
