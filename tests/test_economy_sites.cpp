// Construction sites: delivery from the carried stack, the once-per-visit latch, stored progress and
// reloads, completion and the teardown into a building.
#include <gtest/gtest.h>

#include <algorithm>

#include <numbers>

#include "app/Harness.h"
#include "carry/Collectable.h"
#include "carry/DeliveryCue.h"
#include "carry/StackCollect.h"
#include "character/PlayerController.h"
#include "core/Globals.h"
#include "economy/Build.h"
#include "economy/BuildingManager.h"
#include "economy/BuyBuild.h"
#include "platform/physics/Collider.h"
#include "platform/ui/Image.h"

namespace {

using nlohmann::json;

struct SiteSpec {
    int wood = 0, plastic = 0, iron = 0;  // designer totals
    int carriedWood = 0, carriedPlastic = 0, carriedIron = 0;
    int looseWood = 0;  // lying about, not carried: "X0", "X1"...
};

// A character (kinematic body, carried stack) standing away from one site of a one-site area. The site has
// three pieces besides its three panels and its ring; its building is a bare Build.
json siteScene(const SiteSpec& s) {
    json items = json::array(), carried = json::array();
    auto addItems = [&](const char* prefix, int kind, int n, bool carry = true) {
        for (int i = 0; i < n; ++i) {
            std::string name = prefix + std::to_string(i);
            items.push_back({{"name", name},
                             {"position", {-30 - int(items.size()), 0, 30}},
                             {"components", {{{"type", "Collectable"}, {"collectID", kind}, {"malzemeName", "L0env" + std::to_string(items.size())}}}}});
            if (carry) carried.push_back({{"ref", name}});
        }
    };
    addItems("W", 0, s.carriedWood);
    addItems("P", 1, s.carriedPlastic);
    addItems("I", 2, s.carriedIron);
    addItems("X", 0, s.looseWood, false);

    auto panel = [](const char* name, float x) {
        return json{{"name", name}, {"position", {x, 2, 0}}, {"components", {{{"type", "TextMesh"}}}}};
    };
    json site = {
        {"name", "Site"},
        {"components",
         {{{"type", "BoxCollider"}, {"isTrigger", true}, {"size", {4, 4, 4}}},
          {{"type", "BuyBuild"},
           {"buildingManager", {{"ref", "Area"}}},
           {"buyArea", {{"ref", "Area/Site/Floor"}}},
           {"woodCountTotal", s.wood},
           {"plasticCountTotal", s.plastic},
           {"ironCountTotal", s.iron},
           {"woodCountText", {{"ref", "Area/Site/WoodPanel"}}},
           {"plasticCountText", {{"ref", "Area/Site/PlasticPanel"}}},
           {"ironCountText", {{"ref", "Area/Site/IronPanel"}}},
           {"woodCountTextArea", {{"ref", "Area/Site/WoodPanel"}}},
           {"plasticCountTextArea", {{"ref", "Area/Site/PlasticPanel"}}},
           {"ironCountTextArea", {{"ref", "Area/Site/IronPanel"}}},
           {"buildPosTR", {{"ref", "Area/Site/Floor"}}},
           {"outline", {{"ref", "Area/Site/Ring"}}},
           {"buildPrefab", {{"template", "templates/house.json"}}},
           {"buyName", "site0"},
           {"currentWood", "site0wood"},
           {"currentPlastic", "site0plastic"},
           {"currentIron", "site0iron"}}}},
        {"children",
         {{{"name", "Floor"}},
          panel("WoodPanel", -1),
          panel("PlasticPanel", 0),
          panel("IronPanel", 1),
          {{"name", "Ring"}, {"components", {{{"type", "Image"}, {"fillAmount", 0.0}}}}}}}};
    json objects = {
        {{"name", "Vibrato"}, {"components", {{{"type", "VibratoManager"}, {"frequency", 0.1}}}}},
        {{"name", "Character"},
         {"position", {20, 0, 0}},
         {"components",
          {{{"type", "PlayerController"}, {"_stackCollect", {{"ref", "Character/Carrier"}}}},
           {{"type", "SphereCollider"}, {"radius", 0.5}},
           {{"type", "Rigidbody"}, {"isKinematic", true}}}},
         {"children",
          {{{"name", "Carrier"},
            {"components",
             {{{"type", "StackCollect"},
               {"_playerController", {{"ref", "Character"}}},
               {"collectionTrs", carried},
               {"currentStackCount", carried.size()},
               {"scaleRatio", 1.2},
               {"scaleFrequency", 2},
               {"scaleDamping", 10}}}}}}}},
        {{"name", "Area"},
         {"components", {{{"type", "BuildingManager"}, {"_buyBuilds", {{{"ref", "Area/Site"}}}}}}},
         {"children", {site}}}};
    for (auto& i : items) objects.push_back(i);
    return {{"objects", objects}};
}

struct SiteTest : ::testing::Test {
    Harness h;
    void SetUp() override {
        Globals::levelFactor = 2;
        h.putFile("templates/house.json", R"({"name": "House", "components": [{"type": "Build"}]})");
    }
    void load(const SiteSpec& s) { ASSERT_TRUE(h.loadSceneJson(siteScene(s).dump())); }
    BuyBuild& site() { return *h.first<BuyBuild>(); }
    PlayerController& character() { return *h.first<PlayerController>(); }
    StackCollect& stack() { return *h.first<StackCollect>(); }
    std::string label(const char* panel) { return h.find(std::string("/Area/Site/") + panel)->GetComponent<TextLabel>()->text; }
    bool shown(const char* panel) { return h.find(std::string("/Area/Site/") + panel)->activeSelf(); }
    void walkIn() { h.at("/Character").transform.setPosition({0, 0, 0}); }
    void walkOut() { h.at("/Character").transform.setPosition({20, 0, 0}); }
    int carried(int kind) {
        int n = 0;
        for (auto& c : stack().collectionTrs)
            if (c && c->collectID == kind) ++n;
        return n;
    }
    size_t buildings() {
        size_t n = 0;
        for (auto& o : h.scene().objects())
            if (o && !o->destroyRequested() && o->GetComponent<Build>()) ++n;
        return n;
    }
};

// 5 wood and 2 iron carried; the site misses 3 wood, 4 plastic, 1 iron.
TEST_F(SiteTest, DeliveryTakesWhatIsMissingAndCountsTheLabelsDown) {
    load({.wood = 3, .plastic = 4, .iron = 1, .carriedWood = 5, .carriedIron = 2});
    h.step(2);
    EXPECT_EQ(label("WoodPanel"), "6");  // amounts are shown times the level factor
    EXPECT_EQ(label("PlasticPanel"), "8");
    EXPECT_EQ(label("IronPanel"), "2");
    EXPECT_TRUE(site().dropActive);

    walkIn();
    h.step(3);
    // The missing amounts fall and are stored at once; nothing finished reads 0 in the store.
    EXPECT_EQ(site().woodCountCurrent, 0);
    EXPECT_EQ(site().plasticCountCurrent, 4);
    EXPECT_EQ(site().ironCountCurrent, 0);
    EXPECT_EQ(h.store.get("site0wood"), -1);
    EXPECT_EQ(h.store.get("site0plastic"), 4);
    EXPECT_EQ(h.store.get("site0iron"), -1);
    h.step(10);  // the drops leave one item per frame
    EXPECT_EQ(carried(0), 2);
    EXPECT_EQ(carried(2), 1);

    // The wood label counts down from 6 to 0 over about 1.571 s, then its panel hides.
    h.stepSeconds(0.7);
    int mid = std::stoi(label("WoodPanel"));
    EXPECT_GT(mid, 0);
    EXPECT_LT(mid, 6);
    EXPECT_TRUE(shown("WoodPanel"));
    h.stepSeconds(1.0);
    EXPECT_EQ(label("WoodPanel"), "0");
    EXPECT_FALSE(shown("WoodPanel"));
    EXPECT_FALSE(shown("IronPanel"));
    EXPECT_TRUE(shown("PlasticPanel"));
    EXPECT_EQ(label("PlasticPanel"), "8");
    // 4 of 8 delivered; the ring has eased there.
    EXPECT_NEAR(h.at("/Area/Site/Ring").GetComponent<Image>()->fillAmount, 0.5f, 1e-4);
    EXPECT_TRUE(site().isbuy);  // plastic still missing: no completion
}

// A delivery takes the lowest items of each kind off the column: what stays on the character's
// back is the top of the column, in its order.
TEST_F(SiteTest, DeliveryTakesTheLowestItemsOfEachKind) {
    load({.wood = 3, .plastic = 0, .iron = 1, .carriedWood = 5, .carriedIron = 2});
    h.step(2);
    std::vector<Ref<Collectable>> before = stack().collectionTrs;
    ASSERT_EQ(before.size(), 7u);
    std::vector<Collectable*> keptWood, keptIron;  // the top two wood and the top iron
    int wood = 0, iron = 0;
    for (const Ref<Collectable>& c : before) {
        if (c->collectID == 0 && ++wood > 3) keptWood.push_back(c.get());
        if (c->collectID == 2 && ++iron > 1) keptIron.push_back(c.get());
    }
    walkIn();
    h.step(12);
    std::vector<Collectable*> after;
    for (const Ref<Collectable>& c : stack().collectionTrs) after.push_back(c.get());
    std::vector<Collectable*> expected;
    for (const Ref<Collectable>& c : before)
        if (std::count(keptWood.begin(), keptWood.end(), c.get()) || std::count(keptIron.begin(), keptIron.end(), c.get()))
            expected.push_back(c.get());
    EXPECT_EQ(after, expected);
    EXPECT_EQ(h.store.get("site0wood"), -1);
    EXPECT_EQ(h.store.get("site0iron"), -1);
}

TEST_F(SiteTest, OneDeliveryPerVisitAndNoneWhileTheFingerIsDown) {
    load({.wood = 5, .carriedWood = 2, .looseWood = 1});
    h.step(2);
    character().pressJoystick = true;
    walkIn();
    h.stepSeconds(0.5);
    EXPECT_EQ(site().woodCountCurrent, 5);
    EXPECT_FALSE(site().dropActive);  // armed

    character().pressJoystick = false;
    h.step(3);
    EXPECT_EQ(site().woodCountCurrent, 3);
    EXPECT_TRUE(site().dropActive);
    h.step(5);
    EXPECT_EQ(carried(0), 0);
    // More junk while still standing inside: the visit is used up.
    stack().collectionTrs.push_back(h.at("/X0").GetComponent<Collectable>());
    h.stepSeconds(1.0);
    EXPECT_EQ(site().woodCountCurrent, 3);

    walkOut();
    h.step(3);
    EXPECT_TRUE(site().dropActive);
    walkIn();
    h.step(3);
    EXPECT_EQ(site().woodCountCurrent, 2);
}

// Two completion checks pending (the one from the load and the one from a delivery) both find the site
// complete; it still completes once: one count toward its area, one building, one design event.
TEST_F(SiteTest, CompletesOnceAndTearsDownIntoItsBuilding) {
    Globals::currentLevel = 3;
    load({.wood = 1, .carriedWood = 1});
    h.store.set("buildcount", 6);
    h.step(2);
    walkIn();
    h.stepSeconds(0.5);
    EXPECT_EQ(site().woodCountCurrent, 0);
    EXPECT_TRUE(site().isbuy);

    // The load's check at 1 s finds nothing missing: heavy pulse and the teardown start.
    h.stepSeconds(0.55);
    EXPECT_FALSE(site().isbuy);
    EXPECT_FALSE(site().sellActive);
    json haptics = h.events("haptics");
    ASSERT_FALSE(haptics.empty());
    EXPECT_EQ(haptics.back()["amplitude"], 255);
    EXPECT_EQ(h.store.get("buildcount"), 7);
    json analytics = h.events("analytics");
    ASSERT_EQ(analytics.size(), 1u);
    EXPECT_EQ(analytics[0]["id"], "Level 3 New Build 7");
    // The area (one site) completed and reset its count; without an area manager nothing else opens.
    EXPECT_EQ(h.the<BuildingManager>().opendBuildCount, 0);

    // Five pieces shrink 0.05 s apart; after the last one's wait the building stands and the flag is stored.
    h.stepSeconds(0.4);
    EXPECT_EQ(h.at("/Area/Site/Floor").transform.localScale(), glm::vec3(0.0f));
    EXPECT_EQ(h.at("/Area/Site/Ring").transform.localScale(), glm::vec3(0.0f));
    h.stepSeconds(2.0);  // the delivery's own check has passed too
    EXPECT_EQ(h.store.get("site0"), 1);
    EXPECT_EQ(buildings(), 1u);
    Build* b = h.first<Build>();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->buildPositionTR.get(), &h.at("/Area/Site/Floor").transform);
    EXPECT_EQ(h.events("analytics").size(), 1u);
    EXPECT_EQ(h.store.get("buildcount"), 7);
    // The character stood in the middle of the site: it stepped out to the front before the building rose.
    const glm::vec3 at = h.at("/Character").transform.position();
    EXPECT_LT(at.z, -2.5f);
    EXPECT_NEAR(at.x, 0.0f, 1e-4f);
}

TEST_F(SiteTest, ReloadRestoresStoredProgress) {
    // Wood finished, 2 plastic still missing, iron never asked for.
    h.store.set("site0wood", -1);
    h.store.set("site0plastic", 2);
    load({.wood = 3, .plastic = 5, .iron = 0});
    h.step(2);
    EXPECT_EQ(site().woodCountTotal, 0);
    EXPECT_EQ(site().woodCountCurrent, 0);
    EXPECT_EQ(site().plasticCountCurrent, 2);
    EXPECT_FALSE(shown("WoodPanel"));
    EXPECT_FALSE(shown("IronPanel"));
    EXPECT_EQ(label("PlasticPanel"), "4");
    // The ratio is taken over what was unfinished at load: 1 - 2 / 5.
    h.stepSeconds(1.5);
    EXPECT_NEAR(h.at("/Area/Site/Ring").GetComponent<Image>()->fillAmount, 0.6f, 1e-4);
    EXPECT_TRUE(site().isbuy);
    EXPECT_EQ(buildings(), 0u);
}

// A site that asks for nothing shows a full ring (not 0/0) and completes by itself 1 s after the load.
TEST_F(SiteTest, NothingAskedForShowsAFullRingAndCompletesAfterASecond) {
    load({});
    h.step();
    EXPECT_FLOAT_EQ(h.at("/Area/Site/Ring").GetComponent<Image>()->fillAmount, 1.0f);
    h.stepSeconds(0.5);
    EXPECT_FLOAT_EQ(h.at("/Area/Site/Ring").GetComponent<Image>()->fillAmount, 1.0f);
    EXPECT_TRUE(site().isbuy);
    h.stepSeconds(0.6);
    EXPECT_FALSE(site().isbuy);
    h.stepSeconds(1.0);
    EXPECT_EQ(buildings(), 1u);
    EXPECT_EQ(h.store.get("buildcount"), 1);
}

TEST_F(SiteTest, BoughtSiteRebuildsWithoutCountingAgain) {
    h.store.set("site0", 1);
    h.store.set("buildcount", 6);
    load({.wood = 3, .carriedWood = 3});
    h.step(2);
    EXPECT_FALSE(h.at("/Area/Site/Floor").activeSelf());
    EXPECT_FALSE(site().isbuy);
    EXPECT_FALSE(h.at("/Area/Site").GetComponent<Collider>()->enabled());
    EXPECT_EQ(h.the<BuildingManager>().opendBuildCount, 1);
    h.stepSeconds(1.0);
    EXPECT_EQ(buildings(), 1u);
    EXPECT_EQ(h.store.get("buildcount"), 6);
    EXPECT_TRUE(h.events("analytics").empty());
    // Walking in delivers nothing.
    walkIn();
    h.stepSeconds(0.5);
    EXPECT_EQ(carried(0), 3);
}

}  // namespace

namespace {
// The site of siteScene with its line of help: a board with a label, shown by a DeliveryCue on the site.
json cuedSiteScene(const SiteSpec& s) {
    json scene = siteScene(s);
    for (json& o : scene["objects"]) {
        if (o["name"] != "Area") continue;
        json& site = o["children"][0];
        site["components"].push_back({{"type", "DeliveryCue"}, {"site", {{"ref", "Area/Site"}}},
                                      {"board", {{"ref", "Area/Site/Hint"}}}, {"label", {{"ref", "Area/Site/Hint"}}}});
        site["children"].push_back({{"name", "Hint"}, {"active", false}, {"components", {{{"type", "TextMesh"}}}}});
    }
    return scene;
}
}  // namespace

// The site asks for the finger to be lifted while the character stands in it with the finger down and
// something to give; while it waits for iron and none is carried it says where iron comes from; it says
// nothing when there is nothing to say, nor once it is built.
TEST_F(SiteTest, TheSiteSaysLiftYourFingerAndWhereIronComesFrom) {
    auto cue = [&] { return h.the<DeliveryCue>().cue(); };
    auto board = [&] { return h.find("/Area/Site/Hint"); };
    auto text = [&] { return board()->GetComponent<TextLabel>()->text; };

    ASSERT_TRUE(h.loadSceneJson(cuedSiteScene({.wood = 3, .iron = 1, .carriedWood = 2}).dump()));
    h.step(2);
    EXPECT_EQ(cue(), DeliveryCue::Cue::Iron);  // iron missing, none carried
    EXPECT_TRUE(board()->activeSelf());
    EXPECT_EQ(text(), "BIGGER THINGS GIVE IRON");

    character().pressJoystick = true;  // walked in with the finger down: nothing delivered yet
    walkIn();
    h.step(3);
    EXPECT_EQ(site().woodCountCurrent, 3);
    EXPECT_EQ(cue(), DeliveryCue::Cue::Lift);
    EXPECT_TRUE(board()->activeSelf());
    EXPECT_EQ(text(), "LIFT YOUR FINGER TO DELIVER");

    character().pressJoystick = false;  // lifted: the delivery, and the iron line again
    h.step(3);
    EXPECT_EQ(site().woodCountCurrent, 1);
    EXPECT_EQ(cue(), DeliveryCue::Cue::Iron);
    character().pressJoystick = true;  // delivered on this visit: no call to lift again
    h.step(2);
    EXPECT_EQ(cue(), DeliveryCue::Cue::Iron);

}

// Nothing to say with iron carried and nothing else the site takes; and a built site says nothing at all.
TEST_F(SiteTest, ASiteWithNothingToSayOrBuiltShowsNoLine) {
    ASSERT_TRUE(h.loadSceneJson(cuedSiteScene({.wood = 1, .iron = 1, .carriedWood = 1, .carriedIron = 1}).dump()));
    h.step(2);
    EXPECT_EQ(h.the<DeliveryCue>().cue(), DeliveryCue::Cue::None);
    EXPECT_FALSE(h.at("/Area/Site/Hint").activeSelf());
    walkIn();
    h.stepSeconds(3);  // delivered, complete, torn down
    EXPECT_FALSE(site().isbuy);
    EXPECT_EQ(h.the<DeliveryCue>().cue(), DeliveryCue::Cue::None);
    EXPECT_FALSE(h.at("/Area/Site/Hint").activeSelf());
}
