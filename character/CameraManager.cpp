/*
 * Turns two progress counters, the hole level and the saved area index, into fields of view and
 * tweens the cameras to them. Each request takes the same path: holeFov or playerFov reads the
 * counter, FovOfLevel maps it to degrees, and a value tween hands its steps to writeHoleFov or
 * writePlayerFov. FovSet should run before the two upgrade calls, because it gives the current
 * values their first computed figures and the upgrade tweens start from those.
 */
#include "character/CameraManager.h"

#include <algorithm>

#include "core/SaveKeys.h"
#include "core/Globals.h"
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

void CameraManager::onFirstFrame() {
    // Without a hub no start notification arrives, and only direct calls move the cameras.
    if (ObserverSystem::ObserverManager* hub = ObserverSystem::ObserverManager::Instance())
        hub->RegisterObserver(this, ObserverSystem::SubjectType::GameState);
}

void CameraManager::OnNotify(NotificationType notificationType) {
    if (notificationType == NotificationType::Start) FovSet();
}

float CameraManager::FovOfLevel(int level, int levelCount, float first, float last) {
    if (levelCount < 2) return first;
    // Level 3 of 5 between 60 and 80 gives 3 / 4 = 0.75, so 75 degrees; a level past the table's
    // end stays at the last value.
    float f = std::clamp(static_cast<float>(level) / static_cast<float>(levelCount - 1), 0.0f, 1.0f);
    return first + (last - first) * f;
}

float CameraManager::holeFov() const {
    // With no settings the count is 0, so the result is fovHoleFirst at any level.
    int levels = _holeUpgradeSettings ? static_cast<int>(_holeUpgradeSettings->holeRadius.size()) : 0;
    return FovOfLevel(Globals::holeLevel, levels, fovHoleFirst, fovHoleLast);
}

float CameraManager::playerFov() const {
    AvailableForPurchase* areas = AvailableForPurchase::Instance();
    int count = areas ? static_cast<int>(areas->saleBuilds.size()) : 0;
    // Read from the saved value on each call, so a new area must be stored before
    // PlayerCameraFovSet runs.
    return FovOfLevel(Prefs::GetInt(SaveKeys::saleLevel), count, fovPlayerFirst, fovPlayerLast);
}

void CameraManager::FovSet() {
    float hole = holeFov();
    fovHoleCurrent = hole;
    fovHoleTarget = hole;
    // Starts from the first value, not the current one, so another start notification replays the
    // whole opening.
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

void CameraManager::PlayerCameraFovSet() {
    float f = playerFov();
    fovPlayerTarget = f;
    // Must read fovPlayerCurrent before the next line overwrites it; swapped, the tween would
    // start at its own end and the camera would jump.
    PlayerCameraFovSetValue(fovPlayerCurrent, f, kFovTweenSeconds, Ease::FlashIn);
    fovPlayerCurrent = f;
}

void CameraManager::writeHoleFov(float fov) {
    // Either camera may be unset; its write is skipped and the other still follows.
    if (VirtualCamera* v = vCamHole.get()) v->fieldOfView = fov;
    if (Camera* c = UICamHole.get()) c->fieldOfView = fov;
}

void CameraManager::writePlayerFov(float fov) {
    if (VirtualCamera* v = vCamPlayer.get()) v->fieldOfView = fov;
}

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
