#include "platform/render/VirtualCamera.h"

#include <cmath>

#include "platform/Fields.h"
#include "platform/GameObject.h"
#include "platform/Scene.h"
#include "platform/render/CameraBrain.h"

void VirtualCamera::reflect(FieldVisitor& v) {
    v.field("priority", priority);
    v.field("follow", follow);
    v.field("followOffset", followOffset);
    v.field("followDamping", followDamping, Range{0, 100});
    v.field("lookAt", lookAt);
    v.field("fieldOfView", fieldOfView, Range{1, 179});
}

void VirtualCamera::onEnable() { gameObject()->scene()->system<CameraRig>().add(this); }
void VirtualCamera::onDisable() { gameObject()->scene()->system<CameraRig>().remove(this); }

CameraPose VirtualCamera::updatePose(float dt, bool snap) {
    Transform& t = transform();
    if (Transform* f = follow.get()) {
        glm::vec3 target = f->position() + followOffset;
        glm::vec3 p = target;
        if (followDamping > 0 && !snap && placed_) {
            // Frame-rate independent: the same share of the gap closes per second at any frame time.
            float keep = std::exp(-dt * 3.0f / followDamping);
            p = target + (t.position() - target) * keep;
        }
        t.setPosition(p);
    }
    if (Transform* l = lookAt.get()) {
        glm::vec3 to = l->position() - t.position();
        if (glm::dot(to, to) > 1e-10f) t.lookAt(l->position());
    }
    placed_ = true;
    return pose();
}

CameraPose VirtualCamera::pose() const {
    const Transform& t = transform();
    return {t.position(), t.rotation(), fieldOfView};
}
