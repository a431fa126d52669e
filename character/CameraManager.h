// CameraManager: widens the two game cameras' fields of view as the game grows. The hole camera follows
// the hole level, the character camera the area index; each change is tweened over one second with an
// accelerating ease. Acts on the start notification and on calls from the hole radius upgrade
// (HoleCameraFovSet) and area progression (PlayerCameraFovSet). Created before the character, which takes
// vCamPlayer as its camera.
#pragma once
#include "core/ObserverSystem.h"
#include "platform/Tween.h"

class Camera;
class HoleUpgradeSettings;
class VirtualCamera;

class CameraManager : public ObserverSystem::Observer {
public:
    static inline Ref<CameraManager> _instance;
    static CameraManager* Instance() { return _instance.get(); }

    HoleUpgradeSettings* _holeUpgradeSettings = nullptr;  // its holeRadius table counts the hole levels
    Ref<VirtualCamera> vCamHole;
    Ref<Camera> UICamHole;   // a plain camera kept at the hole camera's field of view
    float fovHoleFirst = 60.0f;    // at hole level 0, degrees
    float fovHoleLast = 60.0f;     // at the highest hole level
    float fovHoleCurrent = 0.0f;   // where the next hole tween starts
    float fovHoleTarget = 0.0f;    // where the latest hole tween ends
    Ref<VirtualCamera> vCamPlayer;
    float fovPlayerFirst = 60.0f;  // in the first area
    float fovPlayerLast = 60.0f;   // in the last area
    float fovPlayerCurrent = 0.0f;
    float fovPlayerTarget = 0.0f;

    void reflect(FieldVisitor& v) override;
    void onCreate() override;
    void onFirstFrame() override;

    void OnNotify(ObserverSystem::NotificationType notificationType) override;
    // Both cameras open the level by widening from their first values to the current level's.
    void FovSet();
    void HoleCameraFovSet();
    void PlayerCameraFovSet();
    // Tweens the hole camera (and UICamHole) from `value` to `lastValue`. The returned tween is for
    // chaining at once, as with Tween::value; a new tween never stops a running one.
    Tween& CameraFovSetValue(float value, float lastValue, float duration, Ease type);
    Tween& PlayerCameraFovSetValue(float value, float lastValue, float duration, Ease type);

    // The field of view at `level` of `levelCount` levels: first + (last - first) x level / (count - 1),
    // the fraction clamped to 0..1. With fewer than two levels there is nothing to widen to: first.
    static float FovOfLevel(int level, int levelCount, float first, float last);
    float holeFov() const;    // at the current hole level
    float playerFov() const;  // in the current area

private:
    void writeHoleFov(float fov);
    void writePlayerFov(float fov);
};
