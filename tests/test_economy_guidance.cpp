// The guidance arrow (nearest unbuilt site, control-centre mode) and the ad countdown panel.
#include <gtest/gtest.h>

#include "app/Harness.h"
#include "economy/BuildingManager.h"
#include "economy/BuyBuild.h"
#include "economy/CountdownToAd.h"
#include "economy/IndicatorManager.h"
#include "platform/ui/Slider.h"

namespace {

using nlohmann::json;

// The arrow at the origin with its two looks, a control centre, and sites at the given distances along x.
json arrowScene(const std::vector<float>& sites, float showDistance) {
    // "Centre" names two objects: the root one, which controlCenterTR refers to, and a child of
    // the arrow, which ind2 reaches by the path "Arrow/Centre". The root one stands 3.5 units from
    // the origin, just beyond the show distance of 3 that the tests use. The child starts
    // inactive, so the arrow begins with its normal look.
    json objects = {
        {{"name", "Guide"}, {"components", {{{"type", "IndicatorManager"}, {"indicatorDistance", showDistance}, {"controlCenterTR", {{"ref", "Centre"}}}}}}},
        {{"name", "Arrow"},
         {"components", {{{"type", "Indicator"}, {"ind1", {{"ref", "Arrow/Normal"}}}, {"ind2", {{"ref", "Arrow/Centre"}}}}}},
         {"children", {{{"name", "Normal"}}, {{"name", "Centre"}, {"active", false}}}}},
        {{"name", "Centre"}, {"position", {0, 0, -3.5}}}};
    json refs = json::array();
    // Each site derives its store keys from its own name, such as "S1w" for S1, so the sites share
    // no saved state. The z offset of 0.001 per index keeps them from lying exactly level: x = 2
    // at index 1 and x = -2 at index 2 have squared distances of 4.000001 and 4.000004.
    for (size_t i = 0; i < sites.size(); ++i) {
        std::string name = "S" + std::to_string(i);
        objects.push_back({{"name", name},
                           {"position", {sites[i], 0, 0.001f * float(i)}},
                           {"components",
                            {{{"type", "BoxCollider"}, {"isTrigger", true}},
                             {{"type", "BuyBuild"},
                              {"woodCountTotal", 5},
                              {"buyName", name},
                              {"currentWood", name + "w"},
                              {"currentPlastic", name + "p"},
                              {"currentIron", name + "i"}}}}});
        refs.push_back({{"ref", name}});
    }
    objects.push_back({{"name", "Area"}, {"components", {{{"type", "BuildingManager"}, {"_buyBuilds", refs}}}}});
    return {{"objects", objects}};
}

// Tests that need an untouched site list call load(); a test that must change a site before the
// list is built loads the scene itself. guide() and the arrow helpers need a loaded scene.
struct ArrowTest : ::testing::Test {
    Harness h;
    void load(const std::vector<float>& sites, float showDistance) {
        ASSERT_TRUE(h.loadSceneJson(arrowScene(sites, showDistance).dump()));
        h.step();  // the arrow registers
        // ListSet is called by hand here, and the step after it lets the arrow pick its target
        // from the new list before a test looks at it.
        IndicatorManager::Instance()->ListSet(h.the<BuildingManager>()._buyBuilds);
        h.step();
    }
    IndicatorManager& guide() { return *IndicatorManager::Instance(); }
    bool arrowShown() { return h.at("/Arrow").activeSelf(); }
    glm::vec3 arrowForward() { return h.at("/Arrow").transform.forward(); }
};

TEST(ArrowCases, PointsAtTheNearestSiteBeyondTheShowDistance) {
    // target is an index into sites, with -1 for no target; shown is whether the arrow object is
    // active after the update. A target can be set while the arrow stays hidden, as in the first
    // case.
    struct Case { std::vector<float> sites; float showDistance; int target; bool shown; };
    const Case cases[] = {
        {{4, 2, -2}, 3, 1, false},  // ties keep the earlier site; 2 is not above 3
        {{10, -12}, 3, 0, true},
        {{}, 3, -1, false},         // nothing to build: hidden
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "sites " << c.sites.size() << " first " << (c.sites.empty() ? 0 : c.sites[0]));
        Harness hh;
        ASSERT_TRUE(hh.loadSceneJson(arrowScene(c.sites, c.showDistance).dump()));
        hh.step();
        IndicatorManager& g = *IndicatorManager::Instance();
        g.ListSet(hh.the<BuildingManager>()._buyBuilds);
        hh.step();
        if (c.target < 0) {
            EXPECT_FALSE(g.target);
        } else {
            ASSERT_TRUE(g.target);
            EXPECT_EQ(g.target->gameObject()->name, "S" + std::to_string(c.target));
        }
        EXPECT_EQ(hh.at("/Arrow").activeSelf(), c.shown);
        // The guard also protects the index, since a hidden case may have target -1. For sites 10
        // and -12 the target is at x = 10, so the arrow's forward x must be close to 1.
        if (c.shown) {
            EXPECT_NEAR(hh.at("/Arrow").transform.forward().x, c.sites[size_t(c.target)] > 0 ? 1.0f : -1.0f, 1e-3f);
        }
    }
}

TEST_F(ArrowTest, ListSetKeepsOnlySitesStillToBuild) {
    ASSERT_TRUE(h.loadSceneJson(arrowScene({10, 5, 12}, 3).dump()));
    h.step();
    // The flag has to change before ListSet, which filters at the moment of the call: the size is
    // checked with no step between. S1 at 5 would be the nearest of the three, so the target
    // becoming S0 at 10 shows that the dropped site is not considered.
    h.at("/S1").GetComponent<BuyBuild>()->isbuy = false;
    guide().ListSet(h.the<BuildingManager>()._buyBuilds);
    ASSERT_EQ(guide()._buyBuildsTR.size(), 2u);
    EXPECT_EQ(guide()._buyBuildsTR[0]->gameObject()->name, "S0");
    EXPECT_EQ(guide()._buyBuildsTR[1]->gameObject()->name, "S2");
    h.step();
    EXPECT_EQ(guide().target->gameObject()->name, "S0");
}

// After the first descent the arrow guides from 1 unit on until the first area is finished, then points at
// the control centre (hidden within 3 units) until the mode is cleared.
TEST_F(ArrowTest, ControlCentreModeWaitsForTheFirstArea) {
    load({2}, 3);
    EXPECT_FALSE(arrowShown());  // 2 is not above 3
    // The mode flag is set first, then ShowControlCenter starts the wait that runs over the
    // following frames.
    guide().ControlCenterIndActive = true;
    guide().ShowControlCenter();
    h.stepSeconds(0.25);
    EXPECT_FLOAT_EQ(guide().indicatorDistance, 1.0f);
    EXPECT_TRUE(arrowShown());  // the site is more than 1 unit away
    h.stepSeconds(1.0);
    EXPECT_TRUE(arrowShown());
    EXPECT_EQ(guide()._buyBuildsTR.size(), 1u);  // still waiting while "saleLevel" is 0

    // The stored level is what ends the wait. The show distance then returns from 1 to 3, the site
    // list is emptied and the arrow swaps its two looks.
    h.store.set("saleLevel", 1);
    h.step(2);
    EXPECT_FLOAT_EQ(guide().indicatorDistance, 3.0f);
    EXPECT_TRUE(guide()._buyBuildsTR.empty());
    EXPECT_FALSE(h.at("/Arrow/Normal").activeSelf());
    EXPECT_TRUE(h.at("/Arrow/Centre").activeSelf());
    EXPECT_TRUE(arrowShown());  // 3.5 units from the centre
    EXPECT_NEAR(arrowForward().z, -1.0f, 1e-3f);

    // 2.5 units is within the show distance of 3, so the arrow hides. Moving the centre to 3.5 on
    // the other side shows it again with its direction reversed, so the position is followed while
    // the arrow is hidden too.
    h.at("/Centre").transform.setPosition({0, 0, -2.5});
    h.step(2);
    EXPECT_FALSE(arrowShown());
    h.at("/Centre").transform.setPosition({0, 0, 3.5});
    h.step(2);
    EXPECT_TRUE(arrowShown());
    EXPECT_NEAR(arrowForward().z, 1.0f, 1e-3f);

    // Clearing the mode brings back the normal look but not the sites: the list was emptied on
    // entering the mode and nothing here calls ListSet again, so there is no target to show.
    guide().ControlCenterIndActive = false;
    h.step(2);
    EXPECT_TRUE(h.at("/Arrow/Normal").activeSelf());
    EXPECT_FALSE(h.at("/Arrow/Centre").activeSelf());
    EXPECT_FALSE(arrowShown());  // normal mode with an empty list
}

TEST(CountdownToAdTest, CountsDownDrainsTheSliderAndHides) {
    // The label times and hidesAt are seconds since the scene was loaded, not gaps between
    // samples. The panel hides about 0.1 s after the count reaches zero, so 3 gives 3.1 and 0
    // gives 0.1.
    struct Case { int time; std::vector<std::pair<double, std::string>> labels; double hidesAt; };
    const Case cases[] = {
        {3, {{0.0, "3"}, {0.95, "3"}, {1.05, "2"}, {2.05, "1"}, {3.05, "0"}}, 3.1},
        {0, {{0.0, "0"}}, 0.1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        Harness h;
        ASSERT_TRUE(h.loadSceneJson(json{{"objects",
                                          {{{"name", "Ad"},
                                            {"components", {{{"type", "CountdownToAd"}, {"time", c.time}}}},
                                            {"children",
                                             {{{"name", "Bar"}, {"components", {{{"type", "Slider"}, {"value", 0.7}}}}},
                                              {{"name", "Spare"}, {"active", false}, {"components", {{{"type", "Slider"}}}}},
                                              {{"name", "Label"}, {"components", {{{"type", "TextMesh"}}}}}}}}}}}
                                        .dump()));
        GameObject* ad = h.find("/Ad");
        CountdownToAd* panel = ad->GetComponent<CountdownToAd>();
        // The scene gives the panel no references, so it has to find its slider and label among
        // its own children.
        ASSERT_EQ(panel->slider.get(), h.at("/Ad/Bar").GetComponent<Slider>());  // hidden children do not count
        ASSERT_TRUE(panel->counterText);
        Slider* bar = h.at("/Ad/Bar").GetComponent<Slider>();
        double now = 0;
        for (auto& [at, text] : c.labels) {
            // Only the difference to the previous sample is stepped, for example 0.1 s from 0.95
            // to 1.05.
            h.stepSeconds(at - now);
            now = at;
            EXPECT_EQ(panel->counterText->text, text) << at;
            // The bar drains from 1 whatever value it started with: at 0.95 s about 0.683 is
            // expected, although the scene sets 0.7. The tolerance of 0.02 leaves room for about
            // three frames of 1/60 s.
            if (c.time == 3 && at > 0.9 && at < 1.1) {
                EXPECT_NEAR(bar->value, 1.0f - float(at) / 3.0f, 0.02f);
            }
        }
        if (c.time == 0) {
            EXPECT_FLOAT_EQ(bar->value, 0.7f);  // not touched
        }
        // The hiding moment is bracketed by 0.04 s on either side. For 3 the last label sample is
        // at 3.05, so 0.01 s more reaches 3.06 with the panel still active, and the next 0.08 s
        // reaches 3.14 with it hidden.
        h.stepSeconds(c.hidesAt - now - 0.04);
        EXPECT_TRUE(ad->activeSelf());
        h.stepSeconds(0.08);
        EXPECT_FALSE(ad->activeSelf());
        if (c.time == 3) {
            EXPECT_FLOAT_EQ(bar->value, 0.0f);
        }
    }
}

}  // namespace
