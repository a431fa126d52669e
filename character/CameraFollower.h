// CameraFollower: part of the hole camera's rig. Slides along world x with the hole and moves
// `currentPoint` from `firstPoint` to `lastPoint` while the hole travels from z 0 to z 8. Runs from a
// start notification until a win notification.
#pragma once
#include <functional>
#include <vector>

#include "core/ObserverSystem.h"

class Transform;

class CameraFollower : public ObserverSystem::Observer {
public:
    using Handler = std::function<void()>;

    // Holds _Update while the follower runs.
    static inline std::vector<Handler> OnUpdate;
    static inline Ref<CameraFollower> _instance;
    static CameraFollower* Instance() { return _instance.get(); }

    Ref<Transform> targetFollow;  // the hole body; the hole manager sets it at its first frame
    Ref<Transform> firstPoint;
    Ref<Transform> lastPoint;
    Ref<Transform> currentPoint;

    void reflect(FieldVisitor& v) override;
    void onCreate() override;
    void onFirstFrame() override;
    void onFrame() override;

    // Win stops the follower; Start makes this follower's step the only one.
    void OnNotify(ObserverSystem::NotificationType notificationType) override;
    void _Update();

    // How far along from firstPoint to lastPoint the point sits for a target at world z.
    static float PointFraction(float targetZ);
};
