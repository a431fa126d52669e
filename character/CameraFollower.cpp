/*
 * Moves its own object sideways with the target, keeping its y and z, and slides a separate point
 * between two markers according to the target's z. A Start notification replaces the shared
 * OnUpdate list with this follower's step, Win empties it, and onFrame runs whatever the list
 * holds.
 */
#include "character/CameraFollower.h"

#include <algorithm>

#include "platform/Transform.h"

using ObserverSystem::NotificationType;

namespace {
// The point reaches lastPoint when the target is this far forward of z 0.
constexpr float kPointTravelPerUnitZ = 0.125f;  // 1 / 8 units
}

void CameraFollower::reflect(FieldVisitor& v) {
    v.field("targetFollow", targetFollow);
    v.field("firstPoint", firstPoint);
    v.field("lastPoint", lastPoint);
    v.field("currentPoint", currentPoint);
}

void CameraFollower::onCreate() { _instance = this; }

void CameraFollower::onFirstFrame() {
    if (ObserverSystem::ObserverManager* hub = ObserverSystem::ObserverManager::Instance())
        hub->RegisterObserver(this, ObserverSystem::SubjectType::GameState);
}

void CameraFollower::onFrame() {
    // The list is class-wide: only the current follower walks it, once per frame.
    if (_instance.get() != this) return;
    // Indexing with a fresh size check ends the loop once a handler clears the list.
    for (size_t i = 0; i < OnUpdate.size(); ++i) {
        Handler h = OnUpdate[i];  // a handler may empty the list; the copy keeps this one alive
        h();
    }
}

void CameraFollower::OnNotify(NotificationType notificationType) {
    switch (notificationType) {
        case NotificationType::Win: OnUpdate.clear(); break;
        case NotificationType::Start:
            // Clearing first keeps a repeated Start from running the step twice a frame.
            OnUpdate.clear();
            // The Ref turns the step into a no-op if the follower is gone while the list lives on.
            OnUpdate.push_back([self = Ref<CameraFollower>(this)] {
                if (CameraFollower* f = self.get()) f->_Update();
            });
            break;
        default: break;
    }
}

// A z of 4 gives 0.5; below 0 or past 8 the clamp holds the end value.
float CameraFollower::PointFraction(float targetZ) {
    return std::clamp(targetZ * kPointTravelPerUnitZ, 0.0f, 1.0f);
}

void CameraFollower::_Update() {
    Transform* target = targetFollow.get();
    if (!target) return;
    glm::vec3 t = target->position();
    glm::vec3 own = transform().position();
    transform().setPosition(glm::vec3(t.x, own.y, own.z));

    Transform* point = currentPoint.get();
    Transform* first = firstPoint.get();
    if (!point || !first) return;
    if (t.z >= 0.0f && lastPoint) {
        glm::vec3 a = first->position(), b = lastPoint->position();
        point->setPosition(a + (b - a) * PointFraction(t.z));
    } else {
        point->setPosition(first->position());
    }
}
