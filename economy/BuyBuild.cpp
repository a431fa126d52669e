#include "economy/BuyBuild.h"

#include <algorithm>
#include <cstdio>
#include <numbers>

#include "carry/Collectable.h"
#include "carry/StackCollect.h"
#include "character/Motion.h"
#include "character/PlayerController.h"
#include "core/Globals.h"
#include "core/SaveKeys.h"
#include "economy/AvailableForPurchase.h"
#include "economy/Build.h"
#include "economy/BuildingManager.h"
#include "flow/SoundManager.h"
#include "flow/VibratoManager.h"
#include "platform/Engine.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Collider.h"

namespace {
constexpr double kCompletionCheckDelay = 1.0;  // a site completes this long after the last delivery
constexpr double kPieceStep = 0.05;            // seconds between two pieces starting to shrink
constexpr float kShrinkRate = 15.0f;           // a piece vanishes in about 1/15 s

PlayerController* characterOf(Collider& other) { return other.gameObject()->GetComponent<PlayerController>(); }
}  // namespace

void BuyBuild::reflect(FieldVisitor& v) {
    v.field("buyCamera", buyCamera);
    v.field("buildingManager", buildingManager);
    v.field("buyActive", buyActive);
    v.field("buyArea", buyArea);
    v.field("woodCountTotal", woodCountTotal, Range{0, 1000000});
    v.field("plasticCountTotal", plasticCountTotal, Range{0, 1000000});
    v.field("ironCountTotal", ironCountTotal, Range{0, 1000000});
    v.field("woodCountCurrent", woodCountCurrent);
    v.field("plasticCountCurrent", plasticCountCurrent);
    v.field("ironCountCurrent", ironCountCurrent);
    v.field("woodCountText", woodCountText);
    v.field("plasticCountText", plasticCountText);
    v.field("ironCountText", ironCountText);
    v.field("woodCountTextArea", woodCountTextArea);
    v.field("plasticCountTextArea", plasticCountTextArea);
    v.field("ironCountTextArea", ironCountTextArea);
    v.field("buildPosTR", buildPosTR);
    v.field("cost", cost);
    v.field("outline", outline);
    v.field("pressed", pressed);
    v.field("isWork", isWork);
    v.field("sellActive", sellActive);
    v.field("buildPrefab", buildPrefab);
    v.field("buildPositionOffset", buildPositionOffset);
    v.field("isbuy", isbuy);
    v.field("dropActive", dropActive);
    v.field("buyName", buyName);
    v.field("currentCostBuild", currentCostBuild);
    v.field("currentWood", currentWood);
    v.field("currentPlastic", currentPlastic);
    v.field("currentIron", currentIron);
    v.field("outlineSetActive", outlineSetActive);
    v.field("woodSetActive", woodSetActive);
    v.field("plasticSetActive", plasticSetActive);
    v.field("ironSetActive", ironSetActive);
    v.method("TextInit", [this] { TextInit(); });
    v.method("OutlineSet", [this] { OutlineSet(); });
    v.method("instantiateBuild", [this] { instantiateBuild(); });
}

BuyBuild::Resource BuyBuild::resource(int kind) {
    switch (kind) {
        case Wood: return {woodCountTotal, woodCountCurrent, woodCountText, woodCountTextArea, currentWood, woodSetActive};
        case Plastic:
            return {plasticCountTotal, plasticCountCurrent, plasticCountText, plasticCountTextArea, currentPlastic,
                    plasticSetActive};
        default: return {ironCountTotal, ironCountCurrent, ironCountText, ironCountTextArea, currentIron, ironSetActive};
    }
}

int BuyBuild::missing(int kind) const { return const_cast<BuyBuild*>(this)->resource(kind).current; }

int BuyBuild::takes(const StackCollect& stack, int kind) const { return std::min(stack.carriedOf(kind), missing(kind)); }

bool BuyBuild::bought() const { return Prefs::GetInt(buyName) != 0; }

float BuyBuild::deliveredRatio() const {
    const int total = woodCountTotal + plasticCountTotal + ironCountTotal;
    if (total == 0) return 1.0f;  // nothing asked for: nothing is missing
    return 1.0f - float(missingSum()) / float(total);
}

void BuyBuild::showMissing(const Resource& r, int missing) {
    if (missing <= 0) {
        if (r.area) r.area->SetActive(false);
    } else if (r.text) {
        r.text->text = std::to_string(missing * Globals::levelFactor);
    }
}

void BuyBuild::disableOwnCollider() {
    if (Collider* c = gameObject()->GetComponent<Collider>()) c->setEnabled(false);
}

void BuyBuild::onFirstFrame() {
    if (Prefs::GetInt(buyName) == 1) {
        // Bought in an earlier run: the site tears itself down again and its building comes back.
        if (buyArea) buyArea->SetActive(false);
        StartSequence(buildScaling());
        disableOwnCollider();
        return;
    }
    TextInit();
    if (AvailableForPurchase* a = AvailableForPurchase::Instance()) a->_buyBuild.push_back(Ref<BuyBuild>(this));
}

void BuyBuild::onFrame() {
    if (Input::GetMouseButtonDown(0)) pressed = true;
    if (Input::GetMouseButtonUp(0)) pressed = false;
}

void BuyBuild::TextInit() {
    for (int kind = 0; kind < kKinds; ++kind) {
        Resource r = resource(kind);
        const int stored = Prefs::GetInt(r.key);
        if (stored < 0) {  // finished (-1)
            r.total = 0;
            r.current = 0;
        } else if (stored > r.total) {  // a damaged or edited save: a site never needs more than its total
            std::fprintf(stderr, "stored \"%s\" = %d is above the site's total %d; using %d\n", r.key.c_str(), stored,
                         r.total, r.total);
            r.current = r.total;
            Prefs::SetInt(r.key, r.total);
        } else if (stored > 0) {
            r.current = stored;
        } else {
            r.current = r.total;
        }
        showMissing(r, r.current);
    }
    if (outline) outline->fillAmount = deliveredRatio();
    OutlineSet();
}

void BuyBuild::OutlineSet() {
    StartSequence(OpenBuyCheck());
    StartSequence(OutlineSmooth());
}

// --- delivery latch: one delivery per visit, once the finger is lifted ---------------------------------
void BuyBuild::onTriggerEnter(Collider& other) {
    if (!characterOf(other)) return;
    if (dropActive && !bought()) dropActive = false;
}

void BuyBuild::onTriggerStay(Collider& other) {
    PlayerController* pc = characterOf(other);
    if (!pc) return;
    if (pc->pressJoystick || dropActive || bought() || !isbuy) return;
    if (pc->_stackCollect) CollectionChecking(*pc->_stackCollect);
    dropActive = true;
}

void BuyBuild::onTriggerExit(Collider& other) {
    if (characterOf(other)) dropActive = true;
}

void BuyBuild::CollectionChecking(StackCollect& stack) {
    int n[kKinds];
    for (int kind = 0; kind < kKinds; ++kind) n[kind] = takes(stack, kind);
    // Reversed twice: the carried order ends as it began, and the column re-stacks half a second later.
    stack.ReverseCollectedList();
    stack.CollectedListReset();
    for (int kind = 0; kind < kKinds; ++kind) {
        Resource r = resource(kind);
        Transform* target = r.area ? &r.area->transform : &transform();
        stack.DropCollection(target, kind, n[kind]);
        // The first step lowers the missing amount at once, before the next kind is handled.
        StartSequence(SetAmount(kind, -n[kind]));
    }
    OutlineSet();
}

// Adds `amount` to one kind's missing amount, stores it, and counts its label over about 1.571 s.
Sequence BuyBuild::SetAmount(int kind, int amount) {
    Resource r = resource(kind);
    const int from = r.current;
    const int to = from + amount;
    r.current = to;
    Prefs::SetInt(r.key, to == 0 ? kFinished : to);
    r.running = false;  // an older count of this kind stops at its next step
    co_await NextFrame();
    co_await NextFrame();
    r.running = true;
    float t = 0.0f;
    while (t < 1.0f && r.running) {
        t += 2.0f * Time::deltaTime() / std::numbers::pi_v<float>;
        const float k = std::clamp(t, 0.0f, 1.0f);
        const int shown = int(float(from) + float(to - from) * k);
        if (r.text) r.text->text = std::to_string(Globals::levelFactor * shown);
        co_await NextFrame();
    }
    if (r.text) r.text->text = std::to_string(to * Globals::levelFactor);
    if (r.current == 0 && r.area) r.area->SetActive(false);
}

// Eases the ring toward the delivered fraction over 1 s; a newer ring animation stops this one.
Sequence BuyBuild::OutlineSmooth() {
    outlineSetActive = false;
    co_await NextFrame();
    co_await NextFrame();
    outlineSetActive = true;
    const float start = outline ? outline->fillAmount : 0.0f;
    float t = 0.0f;
    while (t < 1.0f) {
        if (!outlineSetActive) co_return;
        t += Time::deltaTime();
        const float k = std::clamp(t, 0.0f, 1.0f);
        if (outline) outline->fillAmount = start + (deliveredRatio() - start) * k;
        co_await NextFrame();
    }
}

// 1 s after a delivery (or the load): completes the site if nothing is missing. Every delivery starts one,
// so several may be pending; only the first to find the site complete acts, because the teardown it
// starts clears isbuy.
Sequence BuyBuild::OpenBuyCheck() {
    co_await Wait(kCompletionCheckDelay);
    if (missingSum() != 0 || !isbuy) co_return;
    if (VibratoManager* vm = VibratoManager::Instance()) vm->HeavyVibration();
    if (SoundManager* s = SoundManager::Instance()) s->SiteCompleted();
    if (outline) outline->fillAmount = 0.0f;
    sellActive = false;
    StartSequence(buildScaling());
    disableOwnCollider();
    if (buyActive && buildingManager) buildingManager->BuildCompleteCheck();
}

// Counts the site toward its area, shrinks its pieces 0.05 s apart, then places the building.
Sequence BuyBuild::buildScaling() {
    isbuy = false;
    if (buyActive && buildingManager) {
        buildingManager->opendBuildCount += 1;
        if (!bought()) buildingManager->OpenNewBuild();  // a new completion, not a reload
    }
    const size_t pieces = transform().childCount();
    for (size_t i = 0; i < pieces; ++i) {
        if (Transform* piece = transform().child(i)) StartSequence(throughlyScaling(Ref<Transform>(piece)));
        co_await Wait(kPieceStep);
    }
    co_await StepOutOfTheWay();
    instantiateBuild();
}

Sequence BuyBuild::StepOutOfTheWay() {
    constexpr float kStepSpeed = 14.0f;     // units a second: out of a site in about a quarter second
    constexpr float kClearance = 0.5f;      // the character's radius and a little room
    constexpr float kSiteHalfSize = 2.4f;   // without a collider to say how big the site is
    PlayerController* player = PlayerController::Instance();
    if (!player) co_return;
    const Transform& site = transform();
    float half = kSiteHalfSize;
    if (BoxCollider* box = gameObject()->GetComponent<BoxCollider>())
        half = 0.5f * std::max(box->size.x, box->size.z) + 0.2f;  // the trigger sits a little inside the floor
    const glm::quat toSite = glm::inverse(site.rotation());
    const glm::vec3 local = toSite * (player->root().position() - site.position());
    if (std::abs(local.x) > half + kClearance || std::abs(local.z) > half + kClearance) co_return;
    // The front is the side facing the open floor (the site's -z): straight out from where it stands.
    const glm::vec3 outLocal(std::clamp(local.x, -half + kClearance, half - kClearance), local.y,
                             -(half + kClearance + 0.3f));
    const glm::vec3 out = site.position() + site.rotation() * outLocal;
    while (PlayerController* p = PlayerController::Instance()) {
        Transform& root = p->root();
        if (glm::distance(root.position(), out) < 1e-3f) break;
        root.setPosition(Motion::MoveTowards(root.position(), out, kStepSpeed * Time::deltaTime()));
        co_await NextFrame();
    }
}

Sequence BuyBuild::throughlyScaling(Ref<Transform> piece) {
    float v = 1.0f;
    while (v > 0.0f) {
        v -= kShrinkRate * Time::deltaTime();
        if (piece) piece->setLocalScale(glm::vec3(v));
        co_await NextFrame();
    }
    if (piece) piece->setLocalScale(glm::vec3(0.0f));
}

void BuyBuild::instantiateBuild() {
    if (AvailableForPurchase* a = AvailableForPurchase::Instance()) a->ListSet();
    Transform& site = transform();
    if (GameObject* building = Instantiate(buildPrefab, site.position(), site.rotation(), site.parent()))
        if (Build* b = building->GetComponent<Build>()) b->buildPositionTR = buildPosTR;
    // A building put back at a level's load stands there already; only a new one rises with a sound.
    if (!bought())
        if (SoundManager* s = SoundManager::Instance()) s->BuildingRising();
    Prefs::SetInt(buyName, 1);
}
