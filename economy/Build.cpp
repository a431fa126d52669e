/*
 * Shows a building by loading one level object, flattening its visible pieces, growing them back
 * one after another and then starting its money production. Pieces and their template scales sit
 * in two parallel lists that buildInit fills and buildScaling walks by index.
 */
#include "economy/Build.h"

#include <cmath>
#include <numbers>

#include "core/Globals.h"
#include "economy/CreateMoney.h"
#include "platform/Engine.h"

void Build::reflect(FieldVisitor& v) {
    v.field("levels", levels);
    v.field("loadedBuild", loadedBuild);
    v.field("firstScale", firstScale);
    v.field("thisBuildingLevel", thisBuildingLevel);
    v.field("customerList", customerList);
    v.field("troubleActive", troubleActive);
    v.field("buildNo", buildNo);
    v.field("colorIndicate", colorIndicate);
    v.field("Text1", Text1);
    v.field("buildMesh", buildMesh);
    v.field("firstMaterial", firstMaterial);
    v.field("troubleMaterial", troubleMaterial);
    v.field("attention", attention);
    v.field("envirnmonetParticles", envirnmonetParticles);
    v.field("fireWork", fireWork);
    v.field("hiringImage", hiringImage);
    v.field("downArrow", downArrow);
    v.field("upArrow", upArrow);
    v.field("buildPositionTR", buildPositionTR);
    v.field("chldSize", chldSize);
    v.field("chldTR", chldTR);
}

void Build::onCreate() {
    if (attention) attention->SetActive(false);
    if (envirnmonetParticles) envirnmonetParticles->SetActive(false);
}

// BuyBuild assigns buildPositionTR only after Instantiate returns, so the level is loaded here and
// not in onCreate.
void Build::onFirstFrame() { buildInit(0); }

// An index outside levels, an empty list included, still plays the firework and is stored, but
// nothing is loaded.
void Build::buildInit(int level) {
    if (fireWork) fireWork->Play();
    thisBuildingLevel = level;
    if (level < 0 || size_t(level) >= levels.size()) return;
    // Without a place from the site the level object stands where the building does.
    Transform& at = buildPositionTR ? *buildPositionTR : transform();
    GameObject* loaded = Instantiate(levels[size_t(level)], at.position(), at.rotation());
    if (!loaded) return;
    loadedBuild = loaded;
    loaded->transform.setParent(&transform());
    // Every shown piece is flattened before any of them grows.
    std::vector<MeshRenderer*> renderers;
    loaded->GetComponentsInChildren<MeshRenderer>(renderers);
    for (MeshRenderer* r : renderers) {
        if (!r->isActiveAndEnabled()) continue;
        Transform& t = r->transform();
        chldSize.push_back(t.localScale());
        chldTR.push_back(Ref<Transform>(&t));
        t.setLocalScale(glm::vec3(0.0f));
    }
    StartSequence(buildScaling());
}

// The pieces start 0.1 s apart; production starts once the last one has had its 0.1 s.
Sequence Build::buildScaling() {
    // With three pieces the starts fall at about 0, 0.1 and 0.2 s and the loop ends near 0.3 s,
    // while the last piece is still growing.
    for (size_t i = 0; i < chldTR.size(); ++i) {
        StartSequence(throughlyScaling(chldTR[i], chldSize[i]));
        co_await Wait(kPieceStep);
    }
    // Level 0 adds no delay here; level 2 adds a random 0 to 2 s.
    co_await Wait(Random::Range(0.0f, 1.0f) * float(thisBuildingLevel));
    if (Globals::maxBuildLevel < thisBuildingLevel) Globals::maxBuildLevel = thisBuildingLevel;
    if (loadedBuild)
        if (CreateMoney* money = loadedBuild->GetComponent<CreateMoney>()) money->StartSequence(money->StartDelay());
}

// Grows a piece to its size in about 0.2 s, then swells it to 4/3 and back in about 0.21 s.
Sequence Build::throughlyScaling(Ref<Transform> piece, glm::vec3 size) {
    constexpr float kGrowRate = 5.0f, kSwellRate = 15.0f;
    float c = 0.0f;
    while (c < 1.0f) {
        c += kGrowRate * Time::deltaTime();
        if (piece) piece->setLocalScale(c * size);
        co_await NextFrame();
    }
    // The last step can carry c past 1, say from 0.95 to 1.05, so the exact size is put back.
    if (piece) piece->setLocalScale(size);
    c = 0.0f;
    while (c < std::numbers::pi_v<float>) {
        c += kSwellRate * Time::deltaTime();
        // As c runs from 0 to pi, a rises from 0 to 1/3 at pi/2 and falls back, so a scale of 3
        // peaks at 4.
        float a = (1.0f - std::abs(std::cos(c))) / 3.0f;
        if (piece) piece->setLocalScale(size + size * a);
        co_await NextFrame();
    }
    if (piece) piece->setLocalScale(size);
}
