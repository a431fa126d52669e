// Money: a building's steady income with its pulses and floating texts, the pile of notes and the pickup
// of a note.
#include <gtest/gtest.h>

#include "app/Harness.h"
#include "core/Globals.h"
#include "economy/Banknot.h"
#include "economy/Build.h"
#include "economy/CreateMoney.h"
#include "economy/MoneyCollect.h"
#include "economy/MoneyCreating.h"
#include "hole/Point.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"

namespace {

using nlohmann::json;

// The money path of a scene: the game manager credits through the user interface.
const json kMoneyPath = {
    {{"name", "Game"}, {"components", {{{"type", "GameManager"}, {"ui", {{"ref", "UI"}}}}}}},
    {{"name", "UI"}, {"components", {{{"type", "UIManager"}}}}}};

json withMoneyPath(json objects) {
    for (const json& o : kMoneyPath) objects.push_back(o);
    return {{"objects", objects}};
}

// Credits come 2 s + 0 to 2 s after production starts, then every 0.1 s per pulsing part + spawnTime.
TEST(CreateMoneyTest, CreditsAtASteadyRhythmWithPulsesAndFloatingTexts) {
    struct Case { int parts; double cycle; };
    for (Case c : {Case{3, 0.97}, Case{0, 0.67}}) {
        Harness h;
        Globals::levelFactor = 2;
        h.putFile("templates/point.json", R"({"name": "Point", "components": [{"type": "Point", "SimulationSpeed": 2}]})");
        json parts = json::array(), children = json::array();
        for (int i = 0; i < c.parts; ++i) {
            parts.push_back({{"ref", "Level0/Part" + std::to_string(i)}});
            children.push_back({{"name", "Part" + std::to_string(i)}, {"scale", {2, 2, 2}}});
        }
        children.push_back({{"name", "Spawn"}, {"position", {0, 4, 0}}});
        ASSERT_TRUE(h.loadSceneJson(withMoneyPath({{{"name", "Level0"},
                                                    {"components",
                                                     {{{"type", "CreateMoney"},
                                                       {"scaleTR", parts},
                                                       {"pointMoney", {{"template", "templates/point.json"}}},
                                                       {"moneySpawnPosTR", {{"ref", "Level0/Spawn"}}},
                                                       {"banknotValue", 5}}}},
                                                    {"children", children}}})
                                        .dump()));
        CreateMoney* money = h.first<CreateMoney>();
        EXPECT_EQ(money->banknotValue, 10);  // times the level factor, once
        h.step();
        money->_Start();
        const double start = Time::time();
        std::vector<double> credits;
        float smallest = 2.0f;
        int last = Globals::moneyAmount;
        while (credits.size() < 4 && Time::time() - start < 10) {
            h.step();
            if (Globals::moneyAmount != last) {
                EXPECT_EQ(Globals::moneyAmount - last, 10);
                credits.push_back(Time::time() - start);
                last = Globals::moneyAmount;
            }
            if (c.parts) smallest = std::min(smallest, h.at("/Level0/Part2").transform.localScale().x);
        }
        ASSERT_EQ(credits.size(), 4u) << c.parts;
        EXPECT_GE(credits[0], 2.0 - 1e-6);
        EXPECT_LE(credits[0], 4.0 + 2.0 / 60);
        for (size_t i = 1; i < credits.size(); ++i) EXPECT_NEAR(credits[i] - credits[i - 1], c.cycle, 1.5 / 60) << c.parts;
        EXPECT_EQ(h.store.get("money"), 40);
        if (c.parts) {
            EXPECT_LT(smallest, 1.98f);  // each pulse starts from 90 % and springs back
            EXPECT_GE(smallest, 1.8f - 1e-4f);
            h.stepSeconds(0.6);
            EXPECT_NEAR(h.at("/Level0/Part0").transform.localScale().x, 2.0f, 1e-3f);
        }
        Point* p = h.first<Point>();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->pointValue, 10);
        EXPECT_EQ(p->PointText ? p->PointText->text : Point::moneyText(p->pointValue), "10$");
    }
}

// A building with a note producer on a child: four spots per layer, up to 12 notes, picked up by the
// character walking into them.
struct PileTest : ::testing::Test {
    Harness h;
    void SetUp() override {
        h.putFile("templates/note.json", R"({"name": "Note", "components": [{"type": "Banknot", "target": {"scene": "/Wallet"}},
            {"type": "SphereCollider", "isTrigger": true, "radius": 0.3}, {"type": "Rigidbody", "isKinematic": true}]})");
        json spots = json::array(), spotRefs = json::array();
        for (int i = 0; i < 4; ++i) {
            spots.push_back({{"name", "Spot" + std::to_string(i)}, {"position", {i, 0, 0}}});
            spotRefs.push_back({{"ref", "Building/Producer/Spot" + std::to_string(i)}});
        }
        ASSERT_TRUE(h.loadSceneJson(
            withMoneyPath(
                {{{"name", "Wallet"}, {"position", {0, 0, -20}}, {"scale", {0.2, 0.2, 0.2}}},
                 {{"name", "Character"},
                  {"position", {30, 0, 0}},
                  {"components",
                   {{{"type", "PlayerController"}}, {{"type", "SphereCollider"}, {"radius", 0.5}}, {{"type", "Rigidbody"}, {"isKinematic", true}}}}},
                 {{"name", "Building"},
                  {"position", {0, 0, 10}},
                  {"components", {{{"type", "Build"}}}},
                  {"children",
                   {{{"name", "Pile"}, {"components", {{{"type", "MoneyCollect"}}}}},
                    {{"name", "Producer"},
                     {"components",
                      {{{"type", "MoneyCreating"},
                        {"moneyPrefab", {{"template", "templates/note.json"}}},
                        {"spawnTime", 0.1},
                        {"banknotValue", 5},
                        {"moneyInstantiatePoint", spotRefs},
                        {"moneyCollecting", {{"ref", "Building/Pile"}}}}}},
                     {"children", spots}}}}}})
                .dump()));
    }
    MoneyCollect& pile() { return *h.first<MoneyCollect>(); }
    const glm::vec3 kAbove{0, 0.6f, 0};
    glm::vec3 spot(int i) { return h.find("/Building/Producer/Spot" + std::to_string(i))->transform.position(); }
};

TEST_F(PileTest, NotesLieInLayersUpToTheLimit) {
    h.stepSeconds(1.0);
    EXPECT_GT(pile().moneyNum, 3);
    EXPECT_LT(pile().moneyNum, 12);
    h.stepSeconds(1.0);
    ASSERT_EQ(pile().moneyNum, 12);
    ASSERT_EQ(pile().moneyList.size(), 12u);
    for (int n = 0; n < 12; ++n) {
        glm::vec3 expected = spot(n % 4) + glm::vec3(0, float(n / 4) / 3.0f, 0);
        glm::vec3 at = pile().moneyList[size_t(n)]->transform.position();
        EXPECT_NEAR(glm::distance(at, expected), 0.0f, 1e-4f) << "note " << n;
        EXPECT_EQ(pile().moneyList[size_t(n)]->GetComponent<Banknot>()->banknotValue, 5);
    }
    // The thirteenth waits for room.
    h.stepSeconds(1.0);
    EXPECT_EQ(pile().moneyList.size(), 12u);

    // Picking up the top note of the last layer makes room: the next note takes that spot.
    // From just above, so only that note is touched.
    const int before = Globals::moneyAmount;
    h.at("/Character").transform.setPosition(pile().moneyList[11]->transform.position() + kAbove);
    h.step(2);
    h.at("/Character").transform.setPosition({30, 0, 0});
    EXPECT_EQ(Globals::moneyAmount, before + 5);
    EXPECT_FALSE(pile().moneyList[11]->GetComponent<Collider>()->enabled());
    h.stepSeconds(0.2);
    ASSERT_EQ(pile().moneyList.size(), 13u);
    EXPECT_EQ(pile().moneyNum, 12);
    EXPECT_NEAR(glm::distance(pile().moneyList[12]->transform.position(), spot(3) + glm::vec3(0, 2.0f / 3.0f, 0)), 0.0f, 1e-4f);

    // A building in trouble lays nothing (once the wait under way has run out).
    h.the<Build>().troubleActive = true;
    h.stepSeconds(0.2);
    h.at("/Character").transform.setPosition(pile().moneyList[12]->transform.position() + kAbove);
    h.step(2);
    h.at("/Character").transform.setPosition({30, 0, 0});
    h.stepSeconds(1.0);
    EXPECT_EQ(pile().moneyNum, 11);
    h.the<Build>().troubleActive = false;
    h.stepSeconds(0.2);
    EXPECT_EQ(pile().moneyNum, 12);
}

// A note with value 5: credited once at pickup, then it flies to its target, faster as it nears, and a
// light tap comes when it is within 0.3 units. The pile's list then reads the note as gone.
TEST_F(PileTest, APickedUpNoteCreditsOnceAndFliesToItsTarget) {
    h.stepSeconds(0.15);
    ASSERT_EQ(pile().moneyNum, 1);
    Ref<GameObject> note = pile().moneyList[0];
    const int before = Globals::moneyAmount;
    h.at("/Character").transform.setPosition(note->transform.position());
    h.step(2);
    h.at("/Character").transform.setPosition({30, 0, 0});  // away before the next note is laid
    EXPECT_EQ(Globals::moneyAmount, before + 5);
    EXPECT_EQ(h.store.get("money"), before + 5);
    EXPECT_EQ(pile().moneyNum, 0);
    EXPECT_FALSE(note->GetComponent<Collider>()->enabled());
    EXPECT_EQ(note->GetComponent<Rigidbody>(), nullptr);
    // Another entry (a second collider of the character) credits nothing.
    note->GetComponent<Banknot>()->onTriggerEnter(*h.at("/Character").GetComponent<Collider>());
    EXPECT_EQ(Globals::moneyAmount, before + 5);
    EXPECT_EQ(pile().moneyNum, 0);

    const glm::vec3 wallet = h.at("/Wallet").transform.position();
    std::vector<float> steps;
    float last = glm::distance(note->transform.position(), wallet);
    while (note && steps.size() < 600) {
        EXPECT_TRUE(h.events("haptics").empty());
        h.step();
        if (!note) break;
        float d = glm::distance(note->transform.position(), wallet);
        steps.push_back(last - d);
        last = d;
    }
    EXPECT_FALSE(note);
    ASSERT_GT(steps.size(), 3u);
    for (size_t i = 1; i + 1 < steps.size(); ++i) EXPECT_GT(steps[i], steps[i - 1]) << i;  // speeding up
    EXPECT_LE(last, 0.3f);
    json haptics = h.events("haptics");
    ASSERT_EQ(haptics.size(), 1u);
    EXPECT_EQ(haptics[0]["kind"], "impactLight");
    EXPECT_EQ(Globals::moneyAmount, before + 5);
    ASSERT_FALSE(pile().moneyList.empty());
    EXPECT_FALSE(pile().moneyList[0]);  // a weak reference: the destroyed note reads null
}

// A turbo phase lays a note every 0.04 s for 5 s, then the normal interval returns.
TEST_F(PileTest, TurboFillsThePileFasterForFiveSeconds) {
    h.stepSeconds(0.15);
    ASSERT_EQ(pile().moneyNum, 1);
    MoneyCreating& producer = *h.first<MoneyCreating>();
    producer.spawnSpeed();
    h.stepSeconds(0.35);  // at the normal interval the pile would hold 4 or 5 by now
    EXPECT_GE(pile().moneyNum, 7);  // a 0.04 s wait spans three 1/60 s frames
    h.stepSeconds(0.4);
    EXPECT_EQ(pile().moneyNum, 12);
    EXPECT_FLOAT_EQ(producer.spawnTime, 0.04f);
    h.stepSeconds(4.3);
    EXPECT_FLOAT_EQ(producer.spawnTime, 0.1f);
}

}  // namespace
