#include "hole/HoleManager.h"

#include "character/CameraFollower.h"
#include "core/Globals.h"
#include "hole/BoingScale.h"
#include "hole/HoleController.h"
#include "hole/HoleTimer.h"
#include "platform/Asset.h"
#include "platform/Engine.h"
#include "platform/Fields.h"
#include "platform/GameObject.h"
#include "platform/physics/Mesh.h"
#include "platform/physics/MeshCollider.h"
#include "platform/render/MeshRenderer.h"
#include "upgrades/HoleUpgradeSettings.h"

void HoleManager::reflect(FieldVisitor& v) {
    v.field("holeParticle", holeParticle);
    v.field("holeController", holeController);
    v.field("_holeTimer", _holeTimer);
    v.field("boingScale", boingScale);
    v.field("holeCylinder", holeCylinder);
    v.field("_holeUpgradeSettings", _holeUpgradeSettings);
    v.field("meshFilter", meshFilter);
    v.field("meshCollider", meshCollider);
    v.field("VerticesIndex", VerticesIndex);
    v.field("offset", offset);
    v.field("standartDistance", standartDistance, Range{0});
    v.field("holeSize", holeSize);
    v.field("startPosition", startPosition);
    v.field("firstSize", firstSize);
    v.field("downSize", downSize);
    v.method("HolePositionReset", [this] { HolePositionReset(); });
    v.method("HoleLevelUp", [this] { HoleLevelUp(); });
    v.method("HoleScaleDown", [this] { HoleScaleDown(); });
    v.method("HoleScaleUp", [this] { HoleScaleUp(); });
}

void HoleManager::validateSiblings(Component& c, const DataContext& where, DataReport& report) {
    if (!c.gameObject()->GetComponent<BoingScale>())
        where.fail(report, "boingScale", "HoleManager needs a BoingScale on the same object");
}

void HoleManager::onCreate() {
    _instance = this;
    firstSize = transform().localScale();
    downSize = glm::vec3(firstSize.x, kFlatHeight, firstSize.z);
}

void HoleManager::onFirstFrame() {
    if (CameraFollower* follower = CameraFollower::Instance()) follower->targetFollow = &transform();
    if (MeshRenderer* holder = meshFilter.get()) _mesh = holder->sharedMesh();
    captureRim();
    const glm::vec3 p = transform().position();
    startPosition = glm::vec3(p.x, p.y, kStartZ);
    HolePositionReset();
    Init();
}

// The ground mesh lives in its holder's space; the rim is found and kept in world space, so the ground may
// stand anywhere (with an identity placement both are the same).
void HoleManager::captureRim() {
    VerticesIndex.clear();
    offset.clear();
    written_ = {};
    MeshRenderer* holder = meshFilter.get();
    if (!_mesh || !holder) return;
    const glm::mat4 toWorld = holder->transform().localToWorld();
    const glm::vec3 hole = transform().position();
    const std::vector<glm::vec3>& vertices = _mesh->vertices();
    for (size_t i = 0; i < vertices.size(); ++i) {
        glm::vec3 world = glm::vec3(toWorld * glm::vec4(vertices[i], 1.0f));
        if (glm::distance(hole, world) <= standartDistance) {
            VerticesIndex.push_back(int(i));
            offset.push_back(world - hole);
        }
    }
}

void HoleManager::Init() {
    boingScale = gameObject()->GetComponent<BoingScale>();
    HoleScaleSet(Globals::holeLevel);
}

void HoleManager::HolePositionReset() {
    transform().setPosition(startPosition);
    if (HoleController* c = holeController.get()) c->objPosition = transform().position();
}

void HoleManager::HoleLevelUp() { HoleScaleSet(Globals::holeLevel); }

Tween& HoleManager::ScaleEffectValue(float value, float lastValue, float duration, Ease type) {
    return Tween::value(this, value, lastValue, duration, type).onUpdate([this](float v) { holeSize = v; });
}

// From the previous level's radius (nothing at level 0) to this level's, 1 s, elastic. The level is clamped
// into the table, so a level it does not hold never reads past its end. Earlier tweens keep running.
void HoleManager::HoleScaleSet(int holeTargetLevel) {
    if (!_holeUpgradeSettings || _holeUpgradeSettings->holeRadius.empty()) return;
    const std::vector<float>& radius = _holeUpgradeSettings->holeRadius;
    const int level = glm::clamp(holeTargetLevel, 0, int(radius.size()) - 1);
    const float from = level == 0 ? 0.0f : radius[size_t(level - 1)];
    const float to = radius[size_t(level)];
    if (BoingScale* boing = boingScale.get()) {
        boing->ScaleEffectTR(holeCylinder, from, to, kRadiusTweenSeconds, Ease::ElasticOut);
        // The ring starts from the full previous radius and ends at half the new one.
        boing->ScaleEffectTR(holeParticle, from, to * 0.5f, kRadiusTweenSeconds, Ease::ElasticOut);
    }
    ScaleEffectValue(from, to, kRadiusTweenSeconds, Ease::ElasticOut);
}

void HoleManager::onFrame() {
    if (Input::GetKeyDown("A")) HoleLevelUp();
}

// After every per-frame step and tween, so the opening stands where the hole ended up this frame, at the
// size the radius tween reached.
void HoleManager::onAfterFrame() { updateOpening(); }

void HoleManager::updateOpening() {
    MeshRenderer* holder = meshFilter.get();
    if (!_mesh || !holder || VerticesIndex.empty()) return;
    const glm::mat4 toLocal = holder->transform().worldToLocal();
    const glm::vec3 hole = transform().position();
    // The rim stays where it was while the hole, its size and the ground stand still (most frames when
    // the player is not steering): the same vertices again would change nothing.
    const Opening now{_mesh.get(), _mesh->version(), toLocal, hole, holeSize};
    if (now == written_) return;
    _mesh->readVertices(vertexBuffer_);
    for (size_t k = 0; k < VerticesIndex.size(); ++k) {
        size_t i = size_t(VerticesIndex[k]);
        if (i >= vertexBuffer_.size()) continue;  // the mesh was rebuilt smaller since the capture
        vertexBuffer_[i] = glm::vec3(toLocal * glm::vec4(hole + offset[k] * holeSize, 1.0f));
    }
    _mesh->writeVertices(vertexBuffer_);
    holder->setSharedMesh(_mesh);
    if (MeshCollider* collider = meshCollider.get()) collider->setMesh(_mesh);
    written_ = {_mesh.get(), _mesh->version(), toLocal, hole, holeSize};
}

// Flatten, about 0.5 s; always between the two fixed sizes, not from the current scale.
Sequence HoleManager::_HoleScaleDown() {
    float counter = 0.0f;
    while (counter < 1.0f) {
        counter += 2.0f * Time::deltaTime();
        transform().setLocalScale(glm::mix(firstSize, downSize, glm::clamp(counter, 0.0f, 1.0f)));
        co_await NextFrame();
    }
}

// Raise, about 1 s.
Sequence HoleManager::_HoleScaleUp() {
    float counter = 0.0f;
    while (counter < 1.0f) {
        counter += Time::deltaTime();
        transform().setLocalScale(glm::mix(downSize, firstSize, glm::clamp(counter, 0.0f, 1.0f)));
        co_await NextFrame();
    }
}
