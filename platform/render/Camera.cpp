/*
 * Turns a camera's transform and lens into left-handed view and projection matrices, and maps
 * world points to pixels with them. While enabled, a camera is registered with the scene's
 * CameraRig, which also answers which one is the main camera. The matrix functions are free
 * functions, so the same maths serves callers without a Camera.
 */
#include "platform/render/Camera.h"

#include <cstring>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/Fields.h"
#include "platform/GameObject.h"
#include "platform/Scene.h"
#include "platform/render/CameraBrain.h"

void Camera::reflect(FieldVisitor& v) {
    v.field("fieldOfView", fieldOfView, Range{1, 179});
    v.field("nearClipPlane", nearClipPlane, Range{0.001, 1e6});
    v.field("farClipPlane", farClipPlane, Range{0.01, 1e7});
    v.field("backgroundColor", backgroundColor);
}

void Camera::onEnable() { gameObject()->scene()->system<CameraRig>().add(this); }
void Camera::onDisable() { gameObject()->scene()->system<CameraRig>().remove(this); }

glm::mat4 viewMatrixFor(const glm::vec3& position, const glm::quat& rotation) {
    // Rows are the camera's right, up and forward: world x/y/z of the view are those axes.
    glm::mat3 axes = glm::mat3_cast(glm::normalize(rotation));
    // A normalised rotation has perpendicular unit axes, so its transpose is its inverse.
    glm::mat3 inv = glm::transpose(axes);
    glm::mat4 view(inv);
    // The offset is turned into view axes too: an unrotated camera at (0, 0, -10) gets (0, 0, 10),
    // which puts the world origin 10 ahead.
    view[3] = glm::vec4(-(inv * position), 1.0f);
    return view;
}

glm::mat4 perspectiveFor(float fovDegrees, float aspect, float nearPlane, float farPlane) {
    // LH looks along +z; NO gives OpenGL's depth range of -1 to 1.
    return glm::perspectiveLH_NO(glm::radians(fovDegrees), aspect, nearPlane, farPlane);
}

glm::mat4 Camera::viewMatrix() const {
    const Transform& t = transform();
    return viewMatrixFor(t.position(), t.rotation());
}

glm::mat4 Camera::projectionMatrix(float aspect) const {
    return perspectiveFor(fieldOfView, aspect, nearClipPlane, farClipPlane);
}

glm::vec3 Camera::worldToScreenPoint(const glm::vec3& world, glm::vec2 screen) const {
    const Transform& t = transform();
    const glm::vec3 position = t.position();
    const glm::quat rotation = t.rotation();
    const glm::vec4 lens(fieldOfView, screen.x / screen.y, nearClipPlane, farClipPlane);
    Projection& p = projection_;
    // Compared byte by byte, so the smallest change of pose or lens rebuilds both matrices.
    if (std::memcmp(&position, &p.position, sizeof position) || std::memcmp(&rotation, &p.rotation, sizeof rotation) ||
        std::memcmp(&lens, &p.lens, sizeof lens)) {
        p.position = position;
        p.rotation = rotation;
        p.lens = lens;
        p.view = viewMatrixFor(position, rotation);
        p.projection = projectionMatrix(lens.y);
    }
    glm::vec4 view = p.view * glm::vec4(world, 1.0f);
    glm::vec4 clip = p.projection * view;
    // Here clip.w equals view.z, so a point level with the camera would divide by almost zero.
    // Behind the camera it is negative and mirrors x and y, so callers must check z before using
    // them.
    if (std::abs(clip.w) < 1e-6f) return {0, 0, view.z};
    glm::vec2 ndc = glm::vec2(clip) / clip.w;
    return {(ndc.x * 0.5f + 0.5f) * screen.x, (ndc.y * 0.5f + 0.5f) * screen.y, view.z};
}

Camera* mainCamera(Scene& scene) { return scene.system<CameraRig>().mainCamera(); }
