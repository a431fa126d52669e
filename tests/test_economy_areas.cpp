// Areas and buildings: opening the next area with its camera tour, the last area's end show, reloads,
// the requirement patterns, and a building growing piece by piece before it earns.
#include <gtest/gtest.h>

#include "app/Harness.h"
#include "carry/Collectable.h"
#include "carry/StackCollect.h"
#include "character/PlayerController.h"
#include "core/Globals.h"
#include "economy/AvailableForPurchase.h"
#include "economy/Build.h"
#include "economy/BuildingManager.h"
#include "economy/BuyBuild.h"
#include "economy/CreateMoney.h"
#include "economy/IndicatorManager.h"
#include "flow/CollectableArrangement.h"
#include "platform/render/CameraBrain.h"

namespace {

using nlohmann::json;

// One area template: `sites` sites, each asking for `need` wood (0: it completes by itself after 1 s),
// each with its own tour camera.
json areaTemplate(int area, int sites, int need) {
    json list = json::array(), children = json::array();
    for (int i = 0; i < sites; ++i) {
        std::string name = "Site" + std::to_string(i), key = "a" + std::to_string(area) + "s" + std::to_string(i);
        list.push_back({{"ref", name}});
        children.push_back(
            {{"name", name},
             {"position", {4 * i, 0, 10 + 10 * area}},
             {"components",
              {{{"type", "BoxCollider"}, {"isTrigger", true}, {"size", {2, 2, 2}}},
               {{"type", "BuyBuild"},
                {"buyCamera", {{"ref", name + "/Cam"}}},
                {"buildingManager", {{"ref", ""}}},
                {"woodCountTotal", need},
                {"buildPrefab", {{"template", "templates/house.json"}}},
                {"buyName", key},
                {"currentWood", key + "w"},
                {"currentPlastic", key + "p"},
                {"currentIron", key + "i"}}}},
             {"children", {{{"name", "Cam"}, {"components", {{{"type", "VirtualCamera"}, {"priority", 0}}}}}}}});
    }
    return {{"name", "Area" + std::to_string(area)},
            {"components", {{{"type", "BuildingManager"}, {"_buyBuilds", list}}}},
            {"children", children}};
}

// The level's scene: areas, arrow, character with a carried item, one loose item, camera rig and the two
// end-show cameras.
json levelScene(int areas) {
    json saleBuilds = json::array();
    for (int i = 0; i < areas; ++i) saleBuilds.push_back({{"template", "templates/area" + std::to_string(i) + ".json"}});
    return {{"objects",
             {{{"name", "Levels"},
               {"components", {{{"type", "LevelManager"}, {"requirementList", {{{"asset", "assets/req.json"}}}}}}}},
              {{"name", "Guide"}, {"components", {{{"type", "IndicatorManager"}, {"indicatorDistance", 3.0}}}}},
              {{"name", "Arrow"}, {"components", {{{"type", "Indicator"}}}}},
              {{"name", "Loose"}, {"components", {{{"type", "CollectableList"}}}}},
              {{"name", "Junk"},
               {"position", {-40, 0, -40}},
               {"components", {{{"type", "Collectable"}, {"collectID", 1}, {"malzemeName", "L0env1"}}}}},
              {{"name", "Carried"},
               {"position", {-40, 0, 40}},
               {"components", {{{"type", "Collectable"}, {"collectID", 0}, {"malzemeName", "L0env2"}}}}},
              {{"name", "Character"},
               {"position", {0, 0, -30}},
               {"components", {{{"type", "PlayerController"}, {"_stackCollect", {{"ref", "Character/Carrier"}}}}}},
               {"children",
                {{{"name", "Carrier"},
                  {"components",
                   {{{"type", "StackCollect"},
                     {"_playerController", {{"ref", "Character"}}},
                     {"collectionTrs", {{{"ref", "Carried"}}}},
                     {"scaleRatio", 1.2},
                     {"scaleFrequency", 2},
                     {"scaleDamping", 10}}}}}}}},
              {{"name", "Main Camera"}, {"components", {{{"type", "Camera"}}, {{"type", "CameraBrain"}}}}},
              {{"name", "CharacterCam"}, {"components", {{{"type", "VirtualCamera"}, {"priority", 1}}}}},
              {{"name", "RightCam"}, {"components", {{{"type", "VirtualCamera"}, {"priority", 0}}}}},
              {{"name", "LeftCam"}, {"components", {{{"type", "VirtualCamera"}, {"priority", 0}}}}},
              {{"name", "ControlCenter"}, {"components", {{{"type", "TextMesh"}, {"text", "Go Up"}}}}},
              {{"name", "Areas"},
               {"components",
                {{{"type", "AvailableForPurchase"},
                  {"saleBuilds", saleBuilds},
                  {"controlCenterText", {{"ref", "ControlCenter"}}},
                  {"rightCam", {{"ref", "RightCam"}}},
                  {"leftCam", {{"ref", "LeftCam"}}}}}}}}}};
}

struct AreaTest : ::testing::Test {
    Harness h;
    void SetUp() override {
        Globals::levelFactor = 1;
        h.putFile("templates/house.json", R"({"name": "House", "components": [{"type": "Build"}]})");
        h.putFile("assets/req.json",
                  R"({"type": "CollectableArrangement", "Collectables": ["9", "9", "9"], "Collectables2": ["0120", "0120", "0120"]})");
    }
    // sites[k] sites in area k, each asking for need[k] wood.
    void load(std::vector<int> sites, std::vector<int> need) {
        for (size_t k = 0; k < sites.size(); ++k)
            h.putFile("templates/area" + std::to_string(k) + ".json", areaTemplate(int(k), sites[k], need[k]).dump());
        ASSERT_TRUE(h.loadSceneJson(levelScene(int(sites.size())).dump()));
    }
    AvailableForPurchase& areas() { return *h.first<AvailableForPurchase>(); }
    VirtualCamera& cam(const std::string& path) { return *h.find(path)->GetComponent<VirtualCamera>(); }
    size_t guided() { return IndicatorManager::Instance()->_buyBuildsTR.size(); }
    // Steps until the condition holds (at most `seconds`); false when it never did.
    template <class F>
    bool stepUntil(F f, double seconds = 3.0) {
        for (int i = 0; i < int(seconds * 60) && !f(); ++i) h.step();
        return f();
    }
};

// The area templates name their manager by an empty reference (their own root).
TEST_F(AreaTest, FinishingTheFirstOfThreeAreasOpensTheNextWithATour) {
    load({1, 2, 1}, {0, 5, 5});
    h.step();
    PlayerController::Instance()->GameStart();
    ASSERT_NE(h.find("/Area0"), nullptr);
    EXPECT_EQ(h.find("/Area1"), nullptr);
    EXPECT_EQ(guided(), 1u);
    EXPECT_EQ(areas()._requirements->Collectables[0], "0120");  // restored from the designer's patterns

    // Area 0's only site asks for nothing: it completes 1 s after its first frame and opens area 1.
    const double loaded = Time::time();
    ASSERT_TRUE(stepUntil([&] { return h.find("/Area1") != nullptr; }));
    EXPECT_NEAR(Time::time() - loaded, 1.0, 0.05);
    EXPECT_EQ(h.store.get("saleLevel"), 1);
    EXPECT_EQ(areas().currentSaleBuilds.get(), h.find("/Area1"));
    EXPECT_EQ(guided(), 2u);
    EXPECT_TRUE(PlayerController::OnUpdate.empty());  // no steering during the tour

    // 1 s later each new site's camera takes over for 1.5 s, outranking the one before.
    h.stepSeconds(0.95);
    EXPECT_EQ(cam("/Area1/Site0/Cam").priority, 0);
    h.stepSeconds(0.1);
    EXPECT_EQ(cam("/Area1/Site0/Cam").priority, 2);
    EXPECT_EQ(cam("/Area1/Site1/Cam").priority, 0);
    h.stepSeconds(1.5);
    EXPECT_EQ(cam("/Area1/Site0/Cam").priority, 2);
    EXPECT_EQ(cam("/Area1/Site1/Cam").priority, 3);
    EXPECT_TRUE(PlayerController::OnUpdate.empty());
    h.stepSeconds(1.5);
    EXPECT_EQ(cam("/Area1/Site0/Cam").priority, 0);
    EXPECT_EQ(cam("/Area1/Site1/Cam").priority, 0);
    EXPECT_EQ(PlayerController::OnUpdate.size(), 1u);  // steering is back
    EXPECT_EQ(h.find("/Area2"), nullptr);
    EXPECT_EQ(h.store.get("NextLevelActive"), 0);
}

TEST_F(AreaTest, FinishingTheLastAreaReadiesTheLevelWithTheEndShow) {
    h.store.set("saleLevel", 1);
    h.store.set("a0s0", 1);  // area 0 was finished in an earlier run
    load({1, 1}, {5, 0});
    h.step();
    EXPECT_EQ(h.the<StackCollect>().collectionTrs.size(), 1u);
    ASSERT_TRUE(stepUntil([&] { return h.store.get("NextLevelActive") == 1; }));
    EXPECT_EQ(h.store.get("saleLevel"), 1);
    EXPECT_EQ(h.at("/ControlCenter").GetComponent<TextLabel>()->text, "Next Level");
    EXPECT_TRUE(IndicatorManager::Instance()->ControlCenterIndActive);
    // The stack falls off and the loose junk is put away.
    EXPECT_TRUE(h.the<StackCollect>().collectionTrs.empty());
    h.step(3);
    EXPECT_FALSE(h.at("/Junk").activeSelf());

    CameraBrain* brain = h.first<CameraBrain>();
    EXPECT_EQ(brain->defaultBlendStyle, BlendStyle::Custom);
    EXPECT_FLOAT_EQ(brain->defaultBlendTime, 2.0f);
    EXPECT_EQ(cam("/RightCam").priority, 50);
    EXPECT_EQ(cam("/LeftCam").priority, 0);
    h.stepSeconds(2.0);
    EXPECT_EQ(cam("/RightCam").priority, 0);
    EXPECT_EQ(cam("/LeftCam").priority, 50);
    h.stepSeconds(2.0);
    EXPECT_EQ(cam("/LeftCam").priority, 0);
    EXPECT_EQ(brain->defaultBlendTime, 2.0f);  // the show's blend stays
    // The area was not counted twice and no area beyond the last was opened.
    EXPECT_EQ(h.events("analytics").size(), 1u);
}

TEST_F(AreaTest, ReloadInTheMiddleOfAnAreaOpensEveryAreaSoFar) {
    h.store.set("saleLevel", 2);
    h.store.set("NextLevelActive", 1);
    load({1, 1, 2}, {5, 5, 5});
    h.step();
    for (const char* a : {"/Area0", "/Area1", "/Area2"}) EXPECT_NE(h.find(a), nullptr) << a;
    EXPECT_EQ(areas().currentSaleBuilds.get(), h.find("/Area2"));
    EXPECT_EQ(guided(), 2u);
    EXPECT_EQ(h.at("/ControlCenter").GetComponent<TextLabel>()->text, "Next Level");
    h.step();
    EXPECT_EQ(areas()._buyBuild.size(), 4u);  // every unbought site of the open areas registered
}

// Kinds that no open site still needs turn into "3" in the newest area's pattern only.
TEST(AreaPatternTest, RequirementPatternsDropWhatNoSiteNeeds) {
    struct Case { int wood, plastic, iron; const char* expected; };
    const Case cases[] = {{0, 3, 0, "3133"}, {1, 1, 1, "0120"}, {2, 0, 0, "0330"}};
    for (const Case& c : cases) {
        Harness h2;
        h2.putFile("templates/house.json", R"({"name": "House", "components": [{"type": "Build"}]})");
        h2.putFile("assets/req.json", R"({"type": "CollectableArrangement", "Collectables": ["0120", "0120"], "Collectables2": ["0120", "0120"]})");
        h2.putFile("templates/area0.json", areaTemplate(0, 1, 5).dump());
        ASSERT_TRUE(h2.loadSceneJson(levelScene(1).dump()));
        h2.step(2);
        AvailableForPurchase& a = *h2.first<AvailableForPurchase>();
        BuyBuild& site = *a._buyBuild.at(0);
        site.woodCountCurrent = c.wood;
        site.plasticCountCurrent = c.plastic;
        site.ironCountCurrent = c.iron;
        a.RequirementsSets();
        EXPECT_EQ(a._requirements->Collectables[0], c.expected) << c.wood << c.plastic << c.iron;
        EXPECT_EQ(a._requirements->Collectables[1], "0120");
        EXPECT_EQ(a._plasticCountCurrent, c.plastic);
    }
}

// A level object of four pieces: each starts growing 0.1 s after the one before, swells past its size and
// settles; production starts one frame after the fourth piece's 0.1 s.
TEST(BuildTest, GrowsPieceByPieceThenStartsProduction) {
    Harness h;
    Globals::maxBuildLevel = 0;
    json pieces = json::array();
    for (int i = 0; i < 4; ++i)
        pieces.push_back({{"name", "Piece" + std::to_string(i)}, {"scale", {2, 3, 2}}, {"components", {{{"type", "MeshRenderer"}}}}});
    h.putFile("templates/level0.json", json{{"name", "Level0"}, {"components", {{{"type", "CreateMoney"}}}}, {"children", pieces}}.dump());
    h.putFile("templates/house.json", R"({"name": "House", "components": [{"type": "Build", "levels": [{"template": "templates/level0.json"}],
        "attention": {"ref": "Attention"}, "fireWork": {"ref": "Fireworks"}}],
        "children": [{"name": "Attention"}, {"name": "Fireworks", "components": [{"type": "ParticleEffect", "playOnAwake": false}]}]})");
    ASSERT_TRUE(h.loadSceneJson(R"({"objects": [{"name": "Spot", "position": [5, 0, 7]}]})"));
    GameObject* house = Instantiate(h.engine.data->templateRef("templates/house.json"), glm::vec3(0), glm::quat(1, 0, 0, 0));
    Build* b = house->GetComponent<Build>();
    b->buildPositionTR = &h.at("/Spot").transform;
    EXPECT_FALSE(h.at("/House/Attention").activeSelf());
    h.step();  // first frame: the level object stands at the spot, every piece flat
    ASSERT_TRUE(b->loadedBuild);
    EXPECT_EQ(b->loadedBuild->transform.position(), glm::vec3(5, 0, 7));
    EXPECT_EQ(b->loadedBuild->parentObject(), house);
    EXPECT_TRUE(h.at("/House/Fireworks").GetComponent<ParticleEffect>()->isPlaying());
    ASSERT_EQ(b->chldTR.size(), 4u);
    EXPECT_EQ(b->chldSize[3], glm::vec3(2, 3, 2));
    auto scaleOf = [&](int i) { return b->chldTR[size_t(i)]->localScale().y / 3.0f; };  // share of the full size
    EXPECT_GT(scaleOf(0), 0.0f);
    for (int i = 1; i < 4; ++i) EXPECT_EQ(scaleOf(i), 0.0f);

    CreateMoney* money = b->loadedBuild->GetComponent<CreateMoney>();
    float peak = 0;
    for (int frame = 1; frame < 30; ++frame) {  // half a second
        double t = frame / 60.0;
        for (int i = 1; i < 4; ++i)
            if (t < 0.1 * i - 0.02) {
                EXPECT_EQ(scaleOf(i), 0.0f) << "piece " << i << " at " << t;
            } else if (t > 0.1 * i + 0.03) {
                EXPECT_GT(scaleOf(i), 0.0f) << "piece " << i << " at " << t;
            }
        peak = std::max(peak, scaleOf(0));
        if (t < 0.39) {
            EXPECT_EQ(money->runningSequences(), 0u) << t;
        }
        h.step();
    }
    EXPECT_NEAR(peak, 4.0f / 3.0f, 0.03f);  // sampled once a frame
    EXPECT_EQ(money->runningSequences(), 1u);  // StartDelay is under way
    h.stepSeconds(0.5);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(b->chldTR[size_t(i)]->localScale(), glm::vec3(2, 3, 2)) << i;
}

}  // namespace
