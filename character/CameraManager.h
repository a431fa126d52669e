// CameraManager: widens the two game cameras' fields of view as the game grows. The hole camera follows
// the hole level, the character camera the area index; each change is tweened over one second with an
// accelerating ease. Acts on the start notification and on calls from the hole radius upgrade
// (HoleCameraFovSet) and area progression (PlayerCameraFovSet). Created before the character, which takes
// vCamPlayer as its camera.
#pragma once
#include <glm/glm.hpp>

#include "core/ObserverSystem.h"
#include "platform/Tween.h"

class BuyBuild;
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
    void onFrame() override;

    // The first view of a character phase shows the nearest site still to build. When the character camera
    // can hold it in view with the character (backed off no more than kMostBackOff), it does until the player
    // walks off (kWalkedOff from where the phase found the character), then eases back to the character alone
    // over kEaseBackSeconds. A site farther off is shown by its own camera first: the view opens on the site
    // and, kGlanceSeconds later, glides to the character. Started each time the character camera goes live
    // (its priority rises from 0); nothing when no site is open.
    void ShowNearestSite();
    Sequence Glance(Ref<VirtualCamera> siteCamera);
    BuyBuild* shownSite() const;
    static constexpr float kWalkedOff = 0.5f;
    static constexpr float kEaseBackSeconds = 1.0f;
    static constexpr float kSiteReach = 2.4f;    // a site's half width, kept in view round its middle
    static constexpr float kSiteHeight = 3.4f;   // the top of its panel
    // No farther back than this share of the usual distance: beyond it the fog and the size of the
    // labels make the view no use.
    static constexpr float kMostBackOff = 1.6f;
    static constexpr float kGlanceSeconds = 2.2f;  // the blend to the site (1.2 s) and a second on it
    static constexpr int kGlancePriority = 5;      // over the character camera, under an area's tour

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

    int seenPlayerPriority_ = 0;
    Ref<BuyBuild> shownSite_;
    glm::vec3 shownFrom_{0.0f};  // where the character stood when the view opened
    bool holding_ = false;       // the player has not walked off yet
};
