/*
 * Sets the field of view of the hole and character cameras from saved progress, and steers the
 * character camera towards a building site when its phase opens. The Start notification and the
 * two upgrade calls compute a level's angle, then hand it to a one-second tween that writes to the
 * cameras. Separately, the per-frame step watches the character camera's priority: a rise from
 * zero picks the nearest open site, and later frames hold or fade that shared view. The two halves
 * share the character camera but write different fields of it.
 */
#include "character/CameraManager.h"

#include <algorithm>

#include "character/PlayerController.h"
#include "core/SaveKeys.h"
#include "core/Globals.h"
#include "economy/BuyBuild.h"
#include "platform/Engine.h"
#include "platform/render/Camera.h"
#include "platform/render/VirtualCamera.h"
#include "upgrades/HoleUpgradeSettings.h"
#include "economy/AvailableForPurchase.h"

using ObserverSystem::NotificationType;

namespace {
constexpr float kFovTweenSeconds = 1.0f;
}

void CameraManager::reflect(FieldVisitor& v) {
    v.field("_holeUpgradeSettings", _holeUpgradeSettings);
    v.field("vCamHole", vCamHole);
    v.field("UICamHole", UICamHole);
    v.field("fovHoleFirst", fovHoleFirst, Range{1, 179});
    v.field("fovHoleLast", fovHoleLast, Range{1, 179});
    v.field("fovHoleCurrent", fovHoleCurrent);
    v.field("fovHoleTarget", fovHoleTarget);
    v.field("vCamPlayer", vCamPlayer);
    v.field("fovPlayerFirst", fovPlayerFirst, Range{1, 179});
    v.field("fovPlayerLast", fovPlayerLast, Range{1, 179});
    v.field("fovPlayerCurrent", fovPlayerCurrent);
    v.field("fovPlayerTarget", fovPlayerTarget);
    v.method("FovSet", [this] { FovSet(); });
    v.method("HoleCameraFovSet", [this] { HoleCameraFovSet(); });
    v.method("PlayerCameraFovSet", [this] { PlayerCameraFovSet(); });
}

void CameraManager::onCreate() { _instance = this; }

// Without a hub there is no registration, so the opening widening in OnNotify is not triggered
// from here.
void CameraManager::onFirstFrame() {
    if (ObserverSystem::ObserverManager* hub = ObserverSystem::ObserverManager::Instance())
        hub->RegisterObserver(this, ObserverSystem::SubjectType::GameState);
}

void CameraManager::onFrame() {
    VirtualCamera* cam = vCamPlayer.get();
    if (!cam) return;
    const int priority = cam->priority;
    // The last seen priority starts at 0, so a camera already live on the first frame counts as a
    // rise too.
    if (priority > 0 && seenPlayerPriority_ <= 0) ShowNearestSite();
    seenPlayerPriority_ = priority;
    if (cam->alsoShowWeight <= 0.0f) return;
    BuyBuild* site = shownSite_.get();
    PlayerController* player = PlayerController::Instance();
    if (!site || !site->isbuy || !player) {
        holding_ = false;  // built meanwhile, or gone: back to the character
    } else {
        cam->alsoShow = site->transform().position();
        const glm::vec3 at = player->root().position();
        if (glm::length(glm::vec2(at.x - shownFrom_.x, at.z - shownFrom_.z)) > kWalkedOff) holding_ = false;
    }
    // Only ShowNearestSite sets holding_ again, so walking back does not restore the view. At 0.02
    // s a frame the weight drops by 0.02, reaching 0 after about fifty frames; the early return
    // above then ends the work.
    if (!holding_) cam->alsoShowWeight = std::max(0.0f, cam->alsoShowWeight - Time::deltaTime() / kEaseBackSeconds);
}

BuyBuild* CameraManager::shownSite() const { return shownSite_.get(); }

// Clears the previous phase's site before any later return, so a missing player or an empty list
// leaves the camera on the character alone.
void CameraManager::ShowNearestSite() {
    VirtualCamera* cam = vCamPlayer.get();
    PlayerController* player = PlayerController::Instance();
    AvailableForPurchase* areas = AvailableForPurchase::Instance();
    if (!cam) return;
    cam->alsoShowWeight = 0.0f;
    shownSite_ = nullptr;
    holding_ = false;
    if (!player || !areas) return;
    const glm::vec3 at = player->root().position();
    BuyBuild* nearest = nullptr;
    float best = 0.0f;
    for (const Ref<BuyBuild>& ref : areas->_buyBuild) {
        BuyBuild* b = ref.get();
        if (!b || !b->isbuy || !b->isActiveAndEnabled()) continue;
        const glm::vec3 p = b->transform().position();
        const float d = glm::length(glm::vec2(p.x - at.x, p.z - at.z));
        // Distance is measured on the ground, ignoring height. The strict comparison keeps the
        // earlier list entry on a tie.
        if (!nearest || d < best) nearest = b, best = d;
    }
    if (!nearest) return;
    shownSite_ = nearest;
    shownFrom_ = at;
    cam->alsoShow = nearest->transform().position();
    cam->alsoShowRadius = kSiteReach;
    cam->alsoShowHeight = kSiteHeight;
    cam->alsoShowMaxBackOff = kMostBackOff;
    cam->alsoShowWeight = 1.0f;
    const glm::ivec2 screen = Engine::get().screen;
    // The site's fields are filled in before this question is asked, and the weight is taken back
    // below if the answer is no. A screen height of 0 falls back to a square aspect instead of
    // dividing by zero.
    if (cam->showsAlso(at, screen.y > 0 ? float(screen.x) / float(screen.y) : 1.0f)) {
        holding_ = true;
        return;
    }
    // Too far off to share the view with the character: a look at the site on its own first.
    cam->alsoShowWeight = 0.0f;
    if (nearest->buyCamera) StartSequence(Glance(nearest->buyCamera));
}

// The camera is looked up again after the wait, since it may have gone in the meantime.
Sequence CameraManager::Glance(Ref<VirtualCamera> siteCamera) {
    if (VirtualCamera* c = siteCamera.get()) c->priority = kGlancePriority;
    co_await Wait(kGlanceSeconds);
    // Unless something else (an area's tour) has taken the camera over meanwhile.
    if (VirtualCamera* c = siteCamera.get(); c && c->priority == kGlancePriority) c->priority = 0;
}

void CameraManager::OnNotify(NotificationType notificationType) {
    if (notificationType == NotificationType::Start) FovSet();
}

// With 5 levels from 60 to 80 degrees, level 2 gives 2 / 4 = 0.5, so 70; level 7 is clamped to 80.
// The casts matter: whole-number division would give 0 for every level below the last.
float CameraManager::FovOfLevel(int level, int levelCount, float first, float last) {
    if (levelCount < 2) return first;
    float f = std::clamp(static_cast<float>(level) / static_cast<float>(levelCount - 1), 0.0f, 1.0f);
    return first + (last - first) * f;
}

// Missing settings count as zero levels, which yields fovHoleFirst.
float CameraManager::holeFov() const {
    int levels = _holeUpgradeSettings ? static_cast<int>(_holeUpgradeSettings->holeRadius.size()) : 0;
    return FovOfLevel(Globals::holeLevel, levels, fovHoleFirst, fovHoleLast);
}

float CameraManager::playerFov() const {
    AvailableForPurchase* areas = AvailableForPurchase::Instance();
    int count = areas ? static_cast<int>(areas->saleBuilds.size()) : 0;
    return FovOfLevel(Prefs::GetInt(SaveKeys::saleLevel), count, fovPlayerFirst, fovPlayerLast);
}

// The current values jump to the end of the tween at once, so an upgrade during the opening starts
// from there and not from the first angle.
void CameraManager::FovSet() {
    float hole = holeFov();
    fovHoleCurrent = hole;
    fovHoleTarget = hole;
    CameraFovSetValue(fovHoleFirst, hole, kFovTweenSeconds, Ease::FlashIn);

    float player = playerFov();
    fovPlayerCurrent = player;
    fovPlayerTarget = player;
    PlayerCameraFovSetValue(fovPlayerFirst, player, kFovTweenSeconds, Ease::FlashIn);
}

void CameraManager::HoleCameraFovSet() {
    float f = holeFov();
    fovHoleTarget = f;
    CameraFovSetValue(fovHoleCurrent, f, kFovTweenSeconds, Ease::FlashIn);
    fovHoleCurrent = f;  // at once: a second upgrade within the second starts from this target
}

// The tween must be given the old fovPlayerCurrent before the last line overwrites it; swapped, it
// would run from the new angle to itself.
void CameraManager::PlayerCameraFovSet() {
    float f = playerFov();
    fovPlayerTarget = f;
    PlayerCameraFovSetValue(fovPlayerCurrent, f, kFovTweenSeconds, Ease::FlashIn);
    fovPlayerCurrent = f;
}

void CameraManager::writeHoleFov(float fov) {
    if (VirtualCamera* v = vCamHole.get()) v->fieldOfView = fov;
    if (Camera* c = UICamHole.get()) c->fieldOfView = fov;
}

void CameraManager::writePlayerFov(float fov) {
    if (VirtualCamera* v = vCamPlayer.get()) v->fieldOfView = fov;
}

// The end value is written once more on completion, so the cameras finish exactly on it whatever
// the last eased step gave. It is captured by value because the tween outlives this call.
Tween& CameraManager::CameraFovSetValue(float value, float lastValue, float duration, Ease type) {
    return Tween::value(this, value, lastValue, duration, type)
        .onUpdate([this](float v) { writeHoleFov(v); })
        .onComplete([this, lastValue] { writeHoleFov(lastValue); });
}

Tween& CameraManager::PlayerCameraFovSetValue(float value, float lastValue, float duration, Ease type) {
    return Tween::value(this, value, lastValue, duration, type)
        .onUpdate([this](float v) { writePlayerFov(v); })
        .onComplete([this, lastValue] { writePlayerFov(lastValue); });
}
