// The shipped content under data/: every scene, template and table loads without a fault; the main scene
// opens and runs; each level's town is sized against the hole's radius table, its areas match its
// requirement patterns and its sites keep their progress apart; and the opening of the game plays through
// the real executable from the scenario scripts in tests/scenarios/, up to a first level won.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

#include "test_held.h"

#include "app/Harness.h"
#include "core/Globals.h"
#include "carry/Collectable.h"
#include "character/CameraManager.h"
#include "character/PlayerController.h"
#include "economy/AvailableForPurchase.h"
#include "economy/Banknot.h"
#include "economy/BuildingManager.h"
#include "economy/BuyBuild.h"
#include "economy/CountdownToAd.h"
#include "economy/CreateMoney.h"
#include "flow/CollectableArrangement.h"
#include "flow/LevelManager.h"
#include "flow/LevelScriptable.h"
#include "hole/EnvironmentList.h"
#include "hole/Environments.h"
#include "hole/HoleController.h"
#include "hole/HoleManager.h"
#include "platform/Data.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/Scene.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Collider.h"
#include "platform/render/Camera.h"
#include "platform/render/CameraBrain.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/RenderSettings.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Canvas.h"
#include "platform/render/VirtualCamera.h"
#include "upgrades/HoleUpgradeSettings.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr double kLoadingSeconds = 6.5;  // the first loading panel of a process: 5 s of bar, 1 s of fade

// Loads the main scene with the store given (a level index, areas, upgrades) and runs its first frames.
bool openMainScene(Harness& h, const std::map<std::string, int>& store = {}) {
    for (auto& [k, v] : store) h.store.set(k, v);
    DataReport report;
    bool ok = h.loadScene("MainScene", &report);
    EXPECT_TRUE(ok) << report.text();
    h.step(3);
    return ok;
}

template <class T>
std::vector<T*> all(Scene& scene) {
    std::vector<T*> out;
    for (Component* c : scene.components())
        if (auto* t = dynamic_cast<T*>(c)) out.push_back(t);
    return out;
}

// The longer side of an object's footprint on the ground, from its collider.
float footprint(const Environments& e) {
    auto* box = e.gameObject()->GetComponent<BoxCollider>();
    if (!box) return 0.0f;
    glm::vec3 s = glm::abs(box->size * e.transform().lossyScale());
    return std::max(s.x, s.z);
}

}  // namespace

TEST(ContentData, EveryFileUnderDataLoadsWithoutAFault) {
    Harness h;
    DataReport report;
    EXPECT_TRUE(h.engine.data->validateAll(report)) << report.text();
}

TEST(ContentData, TheMainSceneOpensAndRunsItsFirstSeconds) {
    Harness h;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(openMainScene(h));
    EXPECT_TRUE(h.at("/Canvas/LoadingPanel").activeInHierarchy());
    h.stepSeconds(kLoadingSeconds);
    std::string complaints = testing::internal::GetCapturedStderr();
    EXPECT_EQ(complaints, "") << "the scene reported faults while it ran";

    auto* levels = h.first<LevelManager>();
    ASSERT_TRUE(levels && levels->loadedLevel);
    EXPECT_EQ(Globals::LevelCount, 10);
    EXPECT_FALSE(h.at("/Canvas/LoadingPanel").activeInHierarchy());
    EXPECT_TRUE(h.at("/Canvas/StartScreen").activeInHierarchy());
    EXPECT_EQ(h.get({{"liveCamera", true}}), "HoleCam");
    // the town stands (its reserve waits) and the first area's sites are open
    int shown = 0;
    for (Environments* e : all<Environments>(h.scene())) shown += e->gameObject()->activeInHierarchy() ? 1 : 0;
    EXPECT_GE(shown, 80);
    int sites = 0;
    for (BuyBuild* b : all<BuyBuild>(h.scene())) sites += b->isbuy ? 1 : 0;
    EXPECT_EQ(sites, 2);
}

// Each level: its look and factor, a town of three tiers that the hole's radius table opens at hole levels
// 0, 3 and 6 and not before, two to four areas of two or three sites with a requirement pattern each, and
// site keys that no two sites share (they would share their progress). Level 1 is two areas of two sites;
// no level has fewer sites than the one before it.
TEST(ContentLevels, EachLevelIsBuiltForTheHoleAndItsAreas) {
    size_t sitesBefore = 0;
    for (int index = 0; index < 10; ++index) {
        SCOPED_TRACE("level " + std::to_string(index + 1));
        Harness h;
        // every area opened (a stored area past the last opens them all), so that all the sites are there
        testing::internal::CaptureStderr();
        ASSERT_TRUE(openMainScene(h, {{"level", index}, {"levelIndex", index + 1}, {"saleLevel", 3}}));
        testing::internal::GetCapturedStderr();
        auto* levels = h.first<LevelManager>();
        LevelScriptable* level = levels->levelList[size_t(index)];
        EXPECT_EQ(Globals::levelFactor, index + 1);
        EXPECT_EQ(RenderSettings::current().skybox, level->skyboxMaterial);

        auto* registry = h.first<EnvironmentList>();
        auto* table = h.the<HoleManager>()._holeUpgradeSettings;
        ASSERT_TRUE(registry && table);
        ASSERT_EQ(table->holeRadius.size(), 9u);
        const std::vector<Ref<Environments>>* tiers[3] = {&registry->L1environments, &registry->L2environments,
                                                          &registry->L3environments};
        size_t total = 0;
        for (int tier = 0; tier < 3; ++tier) {
            ASSERT_FALSE(tiers[tier]->empty());
            total += tiers[tier]->size();
            const float opens = 2.0f * table->holeRadius[size_t(3 * tier)];
            const float before = tier == 0 ? 0.0f : 2.0f * table->holeRadius[size_t(3 * tier - 1)];
            for (const Ref<Environments>& e : *tiers[tier]) {
                ASSERT_TRUE(e);
                SCOPED_TRACE(e->gameObject()->name);
                EXPECT_EQ(e->collectLevel, tier);
                EXPECT_LT(footprint(*e), opens) << "does not fit the opening of the hole level that unlocks it";
                EXPECT_GT(footprint(*e), before) << "already fits the opening of the hole level before";
            }
        }
        EXPECT_GE(total, 80u);
        EXPECT_GT(registry->L3environments.size(), size_t(registry->L3_firstEnvCount)) << "a reserve of tier-2 objects";

        auto* areas = h.first<AvailableForPurchase>();
        ASSERT_TRUE(areas);
        EXPECT_GE(areas->saleBuilds.size(), 2u);
        EXPECT_LE(areas->saleBuilds.size(), 4u);
        auto* requirements = levels->requirementList[size_t(index)];
        ASSERT_EQ(requirements->Collectables2.size(), areas->saleBuilds.size());
        for (const std::string& pattern : requirements->Collectables2) EXPECT_FALSE(pattern.empty());

        std::vector<size_t> siteCounts;
        for (BuildingManager* m : all<BuildingManager>(h.scene())) siteCounts.push_back(m->_buyBuilds.size());
        ASSERT_EQ(siteCounts.size(), areas->saleBuilds.size());
        if (index == 0) {
            EXPECT_EQ(siteCounts, (std::vector<size_t>{2, 2}));
        }
        for (size_t n : siteCounts) {
            EXPECT_GE(n, 2u);
            EXPECT_LE(n, 3u);
        }
        std::set<std::string> keys;
        size_t sites = 0;
        for (BuyBuild* b : all<BuyBuild>(h.scene())) {
            ++sites;
            for (const std::string* k : {&b->buyName, &b->currentWood, &b->currentPlastic, &b->currentIron})
                EXPECT_TRUE(keys.insert(*k).second) << "key " << *k << " is used by two sites";
        }
        EXPECT_GE(sites, sitesBefore) << "fewer sites than the level before";
        EXPECT_LE(sites, 8u);
        sitesBefore = sites;
    }
}

// The shipped note template names where notes fly in the live scene: a picked-up note flies to the
// character's chest, faster as it nears, and is taken in there with a light tap.
TEST(ContentEconomy, APickedUpNoteFliesToTheCharacterFasterAsItNears) {
    Harness h;
    ASSERT_TRUE(openMainScene(h));
    GameObject* chest = h.find("/Character/Player/NoteTarget");
    GameObject* player = h.find("/Character/Player");
    ASSERT_TRUE(chest && player);
    const glm::vec3 from = chest->transform.position() + glm::vec3(6, -1, 2);
    Ref<GameObject> note = Instantiate(h.engine.data->templateRef("templates/economy/banknote.json"), from, glm::quat(1, 0, 0, 0));
    ASSERT_TRUE(note);
    auto* b = note->GetComponent<Banknot>();
    ASSERT_TRUE(b);
    EXPECT_EQ(b->target.get(), chest);
    auto* body = player->GetComponent<Collider>();
    ASSERT_TRUE(body);
    const size_t tapsBefore = h.events("haptics").size();
    b->onTriggerEnter(*body);
    std::vector<float> steps;
    float last = glm::distance(from, chest->transform.position());
    for (int i = 0; i < 120 && note; ++i) {
        h.step();
        if (!note) break;
        const float d = glm::distance(note->transform.position(), chest->transform.position());
        steps.push_back(last - d);
        last = d;
    }
    EXPECT_FALSE(note) << "taken in at the chest";
    ASSERT_GE(steps.size(), 2u);
    EXPECT_GT(steps.back(), steps.front()) << "faster near the chest than at the start";
    EXPECT_EQ(h.events("haptics").size(), tapsBefore + 1);
}

// The biggest thing of each tier drops through the opening of the hole level that unlocks its tier.
TEST(ContentLevels, TheBiggestOfEachTierFallsThroughWhenItsTierOpens) {
    struct Case {
        int holeLevel;
        const char* object;
    } cases[] = {{0, "Bench01"}, {3, "Van01"}, {6, "Bus01"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.object);
        Harness h;
        ASSERT_TRUE(openMainScene(h, {{"holeLevel", c.holeLevel}}));
        h.stepSeconds(kLoadingSeconds);
        h.set({{"object", "/Canvas"}, {"component", "UIManager"}, {"field", "moneySetActive"}}, false);
        h.pointerDown(540, 960);  // the start screen's tap
        h.step();
        h.pointerUp(540, 960);
        h.stepSeconds(1.2);  // the hole grows to its size
        GameObject* target = h.find("/Level/Town/" + std::string(c.object));
        ASSERT_TRUE(target);
        auto* env = target->GetComponent<Environments>();
        ASSERT_TRUE(env->hitActive);
        const glm::vec3 at = target->transform.position();
        HoleManager::Instance()->transform().setPosition({at.x, 0, at.z});
        HoleController::Instance()->objPosition = {at.x, 0, at.z};
        h.stepSeconds(3);
        EXPECT_FALSE(env->hitActive) << "still on the upper platform";
    }
}

// A newcomer's first hole phase, steered badly: a straight drag in any direction held for the whole 20 s
// (the hole runs to the edge and waits there), a one-second drag after standing still, or a finger that
// wanders about. Whatever it swallowed, the junk that lands pays for either site of the first area, so
// the site the arrow points at can be built at once.
TEST(ContentPacing, AWeakFirstHolePhaseStillPaysForEitherFirstSite) {
    struct Path {
        std::string name;
        float waitFirst;                // seconds the finger stays off after the start tap
        std::vector<glm::vec2> points;  // where the finger goes, one point a second, from the press
    };
    std::vector<Path> paths;
    const glm::vec2 press(540, 960);
    for (int k = 0; k < 8; ++k) {
        const float a = glm::radians(45.0f * float(k));
        const glm::vec2 to = press + 300.0f * glm::vec2(std::cos(a), std::sin(a));
        paths.push_back({"straight at " + std::to_string(45 * k) + " degrees", 0.0f, std::vector<glm::vec2>(20, to)});
        if (k % 2 == 0) paths.push_back({"one second at " + std::to_string(45 * k) + " degrees", 5.0f, {to}});
    }
    std::vector<glm::vec2> wander;
    uint32_t r = 12345;
    for (int i = 0; i < 20; ++i) {
        r = r * 1664525u + 1013904223u;
        const float a = float(r >> 8) / float(1 << 24) * 6.2831853f;
        wander.push_back(press + 200.0f * glm::vec2(std::cos(a), std::sin(a)));
    }
    paths.push_back({"wandering", 0.0f, wander});

    for (const Path& path : paths) {
        SCOPED_TRACE(path.name);
        Harness h;
        ASSERT_TRUE(openMainScene(h));
        h.stepSeconds(kLoadingSeconds);
        h.pointerDown(540, 600);  // the start screen's tap
        h.step();
        h.pointerUp(540, 600);
        h.stepSeconds(path.waitFirst);
        h.pointerDown(press.x, press.y);
        h.step();
        glm::vec2 at = press;
        for (glm::vec2 next : path.points) {
            for (int f = 1; f <= 60; ++f) {
                const glm::vec2 p = glm::mix(at, next, std::min(1.0f, float(f) / 20.0f));
                h.pointerMove(p.x, p.y);
                h.step();
            }
            at = next;
        }
        h.pointerUp(at.x, at.y);
        for (int i = 0; i < 30 * 60 && h.store.get("gameopened") == 0; ++i) h.step();
        ASSERT_EQ(h.store.get("gameopened"), 1) << "the hole phase ended";
        h.stepSeconds(3);  // the last of it lands
        int landed[3] = {0, 0, 0};
        for (Collectable* c : all<Collectable>(h.scene()))
            if (c->gameObject()->activeInHierarchy() && c->collectID >= 0 && c->collectID < 3) ++landed[c->collectID];
        auto* first = h.first<BuildingManager>();
        ASSERT_TRUE(first && !first->_buyBuilds.empty());
        for (const Ref<BuyBuild>& site : first->_buyBuilds) {
            ASSERT_TRUE(site);
            SCOPED_TRACE(site->gameObject()->name);
            EXPECT_GE(landed[0], site->woodCountTotal) << "wood";
            EXPECT_GE(landed[1], site->plasticCountTotal) << "plastic";
            EXPECT_GE(landed[2], site->ironCountTotal) << "iron";
        }
    }
}

// The game as a player meets it, through the real executable: the opening, one trip up and down, and a
// whole first level won by the automatic player (about two minutes of game time, a second or two here).
// The shipped hole camera, placed as play places it for a hole at some point with some lens.
struct HoleCameraRig {
    Harness& h;
    Held<VirtualCamera> cam{"the hole camera", camera(h.find("/HoleCam"))};
    Held<GameObject> hole{"the hole", h.find("/Hole")};
    Held<GameObject> first{"the rig's first point", h.find("/HoleCamRig/First")};
    Held<GameObject> last{"the rig's last point", h.find("/HoleCamRig/Last")};
    Held<GameObject> rig{"the rig's current point", h.find("/HoleCamRig/Current")};
    Held<CameraManager> fovs{"the camera manager", h.first<CameraManager>()};
    static VirtualCamera* camera(GameObject* o) { return o ? o->GetComponent<VirtualCamera>() : nullptr; }
    bool found() const { return cam && hole && first && last && rig && fovs; }
    // Puts the hole at `at` and the camera where it goes for it; returns the camera's transform.
    const Transform& place(glm::vec3 at, float fov) {
        cam->fieldOfView = fov;
        hole->transform.setPosition(at);
        // Where the rig's follower puts the followed point for this hole.
        glm::vec3 p = glm::mix(first->transform.position(), last->transform.position(), std::clamp(at.z * 0.125f, 0.0f, 1.0f));
        rig->transform.setPosition({at.x, p.y, p.z});
        cam->updatePose(0.0f, true);
        return cam->transform();
    }
};

// The hole camera as shipped, on phone screens from 9:16 to 9:20 and a 3:4 tablet, with the hole wherever it
// may go: with the first hole's lens at most about 15 % of the screen shows what lies beyond the town's
// platform (no sky over its back; a little more in the corners and at the front), and with every lens the hole stays in the
// screen's safe middle.
TEST(ContentCameras, TheHoleCameraKeepsOverTheTownAndTheHoleInView) {
    Harness h;
    ASSERT_TRUE(openMainScene(h));
    HoleCameraRig r{h};
    ASSERT_TRUE(r.found());
    Held<VirtualCamera>& cam = r.cam;
    Held<CameraManager>& fovs = r.fovs;
    const float reachX = HoleController::kHalfWidth - 1, nearZ = -HoleController::kNearZ + 1, farZ = HoleController::kFarZ - 1;
    struct Place { glm::vec3 at; float maxOff; };
    // At the front edge the hole is held high enough to clear the hint card, so a little more of what lies
    // in front of the platform shows there (the ground below, never sky).
    const Place places[] = {{{0, 0, 0}, 0.15f},          {{0, 0, farZ}, 0.15f},        {{0, 0, nearZ}, 0.2f},
                            {{reachX, 0, 0}, 0.15f},     {{-reachX, 0, farZ}, 0.18f},  {{reachX, 0, farZ}, 0.18f},
                            {{-reachX, 0, nearZ}, 0.24f}, {{reachX, 0, nearZ}, 0.24f}};
    for (float fov : {fovs->fovHoleFirst, fovs->fovHoleLast})
        for (glm::ivec2 screen : {glm::ivec2(1080, 1920), glm::ivec2(1080, 2340), glm::ivec2(1080, 2400), glm::ivec2(1440, 1920)})
            for (const Place& place : places) {
                const glm::vec3 at = place.at;
                SCOPED_TRACE(testing::Message() << "lens " << fov << ", " << screen.x << "x" << screen.y << ", hole at " << at.x << ", " << at.z);
                h.engine.screen = screen;
                const float aspect = float(screen.x) / float(screen.y);
                const Transform& t = r.place(at, fov);
                const float tanHalf = std::tan(glm::radians(fov) * 0.5f);
                if (fov == fovs->fovHoleFirst) {
                    int off = 0, all = 0;
                    for (int i = 0; i < 10; ++i)
                        for (int j = 0; j < 20; ++j) {
                            glm::vec3 d = t.rotation() * glm::vec3((-1 + (i + 0.5f) / 5.0f) * tanHalf * aspect, (-1 + (j + 0.5f) / 10.0f) * tanHalf, 1.0f);
                            ++all;
                            glm::vec3 g = t.position() + d * (-t.position().y / d.y);
                            if (d.y >= 0 || std::abs(g.x) > 20 || std::abs(g.z) > 12) ++off;
                        }
                    EXPECT_LE(float(off) / float(all), place.maxOff + 1e-4f);
                }
                glm::vec3 v = glm::inverse(t.rotation()) * (at - t.position());
                glm::vec2 ndc(v.x / (v.z * tanHalf * aspect), v.y / (v.z * tanHalf));
                EXPECT_LE(std::abs(ndc.x), 0.81f);
                EXPECT_GE(ndc.y, -cam->keepBottom - 0.01f);
                EXPECT_LE(ndc.y, 0.61f);
            }
}

// The first hole phase's hint card covers the bottom of the screen. The hole camera keeps the whole hole,
// rim and all, above the card's top wherever the hole goes near the front of the platform, at every hole
// size with the lens that size comes with, on every screen shape.
TEST(ContentCameras, TheHoleStaysAboveTheHintCardAtThePlatformsFront) {
    Harness h;
    ASSERT_TRUE(openMainScene(h));
    HoleCameraRig r{h};
    GameObject* lip = h.find("/Hole/Opening/Lip");
    GameObject* card = h.find("/Canvas/DropTheJunks");
    auto* holeManager = h.first<HoleManager>();
    ASSERT_TRUE(r.found() && lip && card && holeManager && holeManager->_holeUpgradeSettings);
    const std::vector<float>& radii = holeManager->_holeUpgradeSettings->holeRadius;
    ASSERT_GE(radii.size(), 2u);
    const float rim = lip->GetComponent<MeshRenderer>()->meshSize.x * 0.5f;  // the lip's radius at size 1
    for (GameObject* o = card; o; o = o->parentObject()) o->SetActive(true);
    const float reachX = HoleController::kHalfWidth, front = -HoleController::kNearZ;
    for (glm::ivec2 screen : {glm::ivec2(1080, 1920), glm::ivec2(1080, 2340), glm::ivec2(1080, 2400), glm::ivec2(1440, 1920)}) {
        h.engine.screen = screen;
        h.scene().system<UISystem>().layout(glm::vec2(screen));
        const RectTransform* rt = card->GetComponent<RectTransform>();
        const float cardTop = (rt->transform().localToWorld() * glm::vec4(0, rt->rectMax().y, 0, 1)).y;
        ASSERT_GT(cardTop, 0.0f);
        const float cardTopNdc = 2.0f * cardTop / float(screen.y) - 1.0f;
        for (int level = 0; level < int(radii.size()); ++level)
            for (glm::vec3 at : {glm::vec3(0, 0, front), glm::vec3(-reachX, 0, front), glm::vec3(reachX, 0, front),
                                 glm::vec3(0, 0, -5), glm::vec3(0, 0, front + 3)}) {
                SCOPED_TRACE(testing::Message() << screen.x << "x" << screen.y << ", hole level " << level << " at " << at.x << ", " << at.z);
                const float fov = CameraManager::FovOfLevel(level, int(radii.size()), r.fovs->fovHoleFirst, r.fovs->fovHoleLast);
                const Transform& t = r.place(at, fov);
                const float tanHalf = std::tan(glm::radians(fov) * 0.5f);
                float lowest = 1.0f;
                for (int k = 0; k < 64; ++k) {
                    const float a = 6.2831853f * float(k) / 64.0f;
                    const glm::vec3 edge = at + radii[size_t(level)] * rim * glm::vec3(std::cos(a), 0, std::sin(a));
                    const glm::vec3 v = glm::inverse(t.rotation()) * (edge - t.position());
                    ASSERT_GT(v.z, 0.0f);
                    lowest = std::min(lowest, v.y / (v.z * tanHalf));
                }
                EXPECT_GT(lowest, cardTopNdc);
            }
    }
}

// Level 2 and later open with the break countdown ("Short break in 3"). A fresh launch covers the first
// 6 s with the loading panel, longer than the whole count: the count waits, unseen, until the panel has
// gone, then runs its full 3 s on the screen. (After a won level the same holds: see content_win_level1.)
TEST(ContentFlow, TheBreakCountdownIsSeenWholeOnceTheLoadingPanelHasGone) {
    Harness h;
    ASSERT_TRUE(openMainScene(h, {{"level", 1}, {"levelIndex", 2}}));
    GameObject* loading = h.find("/Canvas/LoadingPanel");
    auto* countdown = h.first<CountdownToAd>();
    ASSERT_TRUE(loading && countdown && countdown->counterText);
    const Canvas* canvas = countdown->gameObject()->GetComponent<Canvas>();
    ASSERT_TRUE(canvas);
    auto shown = [&] {
        for (const UISystem::Element& e : h.scene().system<UISystem>().elements())
            if (e.canvas.get() == canvas && e.object && e.object->name == "Count") return true;
        return false;
    };
    for (int i = 0; i < 10 * 60 && loading->activeInHierarchy(); ++i) {
        ASSERT_FALSE(shown()) << "drawn over the loading panel at frame " << i;
        h.step();
    }
    ASSERT_FALSE(loading->activeInHierarchy());
    h.step();
    EXPECT_TRUE(shown());
    EXPECT_EQ(countdown->counterText->text, "3");
    h.stepSeconds(1.5);
    EXPECT_TRUE(shown());
    EXPECT_EQ(countdown->counterText->text, "2");
    h.stepSeconds(1.7);
    EXPECT_FALSE(countdown->gameObject()->activeInHierarchy()) << "hidden after its count";
}

TEST(ContentScenarios, TheScriptsPlayThroughTheRealGame) {
    for (const char* name : {"content_first_launch.json", "content_round_trip.json", "content_win_level1.json"}) {
        SCOPED_TRACE(name);
        fs::path dir = fs::temp_directory_path() / ("twofold-content-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        std::string out = (dir / "out.txt").string(), err = (dir / "err.txt").string();
        std::string script = std::string(TWOFOLD_SOURCE_DIR) + "/tests/scenarios/" + name;
        std::string cmd = std::string(TWOFOLD_BINARY) + " --headless --script " + script + " >" + out + " 2>" + err;
        int rc = std::system(cmd.c_str());
        std::ifstream o(out), e(err);
        std::string report((std::istreambuf_iterator<char>(o)), {}), errors((std::istreambuf_iterator<char>(e)), {});
        fs::remove_all(dir);
        ASSERT_TRUE(WIFEXITED(rc));
        EXPECT_EQ(WEXITSTATUS(rc), 0) << report << errors;
    }
}

// Each character phase opens with the nearest site still to build in view. Near enough, the character's
// camera holds it in view beside the character until the character walks off, then eases back to the
// character alone (a relaunch in level 1 and in level 2); farther off (level 3 with its last area open,
// whose sites stand far up the lanes), the site's own camera shows it first and then hands back.
TEST(ContentFirstView, EachCharacterPhaseOpensWithTheNearestOpenSiteInView) {
    struct Case { const char* what; std::map<std::string, int> store; bool glance; };
    const Case cases[] = {
        {"level 1", {{"gameopened", 1}}, false},
        {"level 2", {{"gameopened", 1}, {"level", 1}, {"levelIndex", 2}}, false},
        {"level 3, its last area", {{"gameopened", 1}, {"level", 2}, {"levelIndex", 3}, {"saleLevel", 2},
                                    {"L3A0S0Bought", 1}, {"L3A0S1Bought", 1}, {"L3A1S0Bought", 1}, {"L3A1S1Bought", 1}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Harness h;
        h.engine.screen = {540, 960};
        ASSERT_TRUE(openMainScene(h, c.store));
        CameraManager* cams = CameraManager::Instance();
        ASSERT_NE(cams, nullptr);
        // The loading panel, then the switch down; then the camera's blend to the first view.
        for (int i = 0; i < 900 && !cams->shownSite(); ++i) h.step(1);
        h.stepSeconds(1.3);
        BuyBuild* site = cams->shownSite();
        ASSERT_NE(site, nullptr);
        EXPECT_TRUE(site->isbuy);
        PlayerController* player = PlayerController::Instance();
        const glm::vec3 me = player->root().position();
        for (const Ref<BuyBuild>& other : AvailableForPurchase::Instance()->_buyBuild) {
            if (other && other->isbuy) {
                EXPECT_LE(glm::distance(site->transform().position(), me), glm::distance(other->transform().position(), me) + 1e-3f);
            }
        }
        Camera* eye = mainCamera(h.scene());
        ASSERT_NE(eye, nullptr);
        auto onScreen = [&](glm::vec3 p) {
            glm::vec3 s = eye->worldToScreenPoint(p, glm::vec2(540, 960));
            return s.z > 0 && s.x >= 0 && s.x <= 540 && s.y >= 0 && s.y <= 960;
        };
        EXPECT_TRUE(onScreen(site->transform().position()));
        EXPECT_TRUE(onScreen(site->transform().position() + glm::vec3(0, 3, 0)));
        CameraBrain* brain = h.scene().system<CameraRig>().brain();
        ASSERT_NE(brain, nullptr);
        if (c.glance) {
            EXPECT_EQ(brain->liveVirtualCamera(), site->buyCamera.get());
            h.stepSeconds(CameraManager::kGlanceSeconds + 1.5);
            EXPECT_EQ(brain->liveVirtualCamera(), cams->vCamPlayer.get());
            EXPECT_FALSE(brain->isBlending());
            continue;
        }
        EXPECT_EQ(brain->liveVirtualCamera(), cams->vCamPlayer.get());
        EXPECT_TRUE(onScreen(me));
        EXPECT_EQ(cams->vCamPlayer->alsoShowWeight, 1.0f);
        h.stepSeconds(3.0);
        EXPECT_EQ(cams->vCamPlayer->alsoShowWeight, 1.0f);  // held while the character stands
        player->root().setPosition(me + glm::vec3(-1.5f, 0, 0));
        h.stepSeconds(1.5);
        EXPECT_EQ(cams->vCamPlayer->alsoShowWeight, 0.0f);
    }
}

// A built building is solid to the character: walked straight at level 1's bakery from each side for three
// seconds, the character comes up to its walls and never stands inside its collider (feet and capsule
// middle at least the capsule's radius from the box, as the frame audit's solid check measures).
TEST(ContentSolidBuildings, TheCharacterStopsAtTheBakerysWallsFromEverySide) {
    Harness h;
    h.engine.screen = {540, 960};
    ASSERT_TRUE(openMainScene(h, {{"gameopened", 1}, {"L1A0S1Bought", 1}}));
    h.stepSeconds(kLoadingSeconds + 4.0);  // the loading panel, the switch down, the bakery's rise
    BoxCollider* wall = nullptr;
    for (BoxCollider* b : all<BoxCollider>(h.scene()))
        if (!b->isTrigger() && b->isActiveAndEnabled() && b->gameObject()->GetComponent<CreateMoney>()) wall = b;
    ASSERT_NE(wall, nullptr) << "the bakery stands";
    const glm::mat4& m = wall->transform().localToWorld();
    const glm::vec3 c(m * glm::vec4(wall->center(), 1.0f));
    auto outside = [&](glm::vec3 p) {  // how far p lies outside the box's footprint
        float dx = std::max(std::abs(p.x - c.x) - 0.5f * wall->size.x * glm::length(glm::vec3(m[0])), 0.0f);
        float dz = std::max(std::abs(p.z - c.z) - 0.5f * wall->size.z * glm::length(glm::vec3(m[2])), 0.0f);
        return std::sqrt(dx * dx + dz * dz);
    };
    PlayerController* player = PlayerController::Instance();
    ASSERT_NE(player, nullptr);
    const float radius = 0.35f;
    struct Side { const char* name; glm::vec3 from; glm::vec2 drag; };
    const Side sides[] = {
        {"west", c + glm::vec3(-5, 0, 0), {1, 0}},
        {"east", c + glm::vec3(5, 0, 0), {-1, 0}},
        {"north", c + glm::vec3(0, 0, 5), {0, -1}},
        {"south", c + glm::vec3(0, 0, -3.2f), {0, 1}},
    };
    for (const Side& s : sides) {
        SCOPED_TRACE(s.name);
        player->root().setPosition({s.from.x, player->root().position().y, s.from.z});
        h.step(3);
        h.pointerDown(270, 480);
        h.step(1);
        h.pointerMove(270 + 120 * s.drag.x, 480 + 120 * s.drag.y);
        float nearest = 1e9f, deepest = 1e9f;
        for (int i = 0; i < 180; ++i) {
            h.step(1);
            const glm::vec3 feet = player->root().position();
            nearest = std::min(nearest, outside(feet));
            deepest = std::min(deepest, outside(feet + glm::vec3(0, 0.85f, 0)));
        }
        h.pointerUp(270 + 120 * s.drag.x, 480 + 120 * s.drag.y);
        h.step(2);
        EXPECT_LT(nearest, 1.0f) << "walked up to the wall";
        EXPECT_GE(deepest, radius - 0.05f) << "inside the wall";
    }
}
