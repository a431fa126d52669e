// Swallowable objects: the pull and the fall through the opening, the locked twitch, the re-freeze of an
// object that slid off, the landing's money, text and junk by the area's pattern; and the tier registry.
#include <gtest/gtest.h>

#include <optional>

#include "carry/Collectable.h"
#include "core/Globals.h"
#include "flow/CollectableArrangement.h"
#include "core/SaveKeys.h"
#include "hole/Dedector.h"
#include "hole/EnvironmentList.h"
#include "hole/Environments.h"
#include "hole/HoleController.h"
#include "hole/Point.h"
#include "hole/Roof.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Material.h"
#include "platform/render/MeshRenderer.h"
#include "test_hole_town.h"

using namespace hole_town;

namespace {

std::vector<Collectable*> junk(Harness& h) {
    std::vector<Collectable*> out;
    for (Component* c : h.scene().components())
        if (auto* j = dynamic_cast<Collectable*>(c)) out.push_back(j);
    return out;
}

struct EnvironmentTest : ::testing::Test {
    std::optional<Harness> harness;
    Harness& fresh() {
        harness.reset();
        return harness.emplace();
    }
    Harness& h() { return *harness; }
    // The hole town with a lower platform, the money path and one object, the hole live.
    Environments* townWith(json object) {
        Harness& hh = h();
        putHoleTable(hh, {1.5}, {5}, {20});
        putJunkData(hh, {"012"});
        json extra = moneyObjects();
        extra.push_back(lowerPlatform());
        extra.push_back(object);
        if (!load(hh, extra)) return nullptr;
        hh.step(2);
        HoleController::Instance()->GameStart();
        return hh.first<Environments>();
    }
};

// The road of one swallowed object: into the hole's trigger, pulled and squashed, through the opening, onto
// the lower platform, where it pays, shows its money and drops junk by the pattern, then disappears.
TEST_F(EnvironmentTest, UnlockedObjectFallsThroughLandsAndPaysWithJunkByThePattern) {
    Harness& hh = fresh();
    Globals::levelFactor = 3;
    Globals::collectCounter = 5;
    Environments* crate = townWith(environment("Crate", {0, 0.3f, -5}, 0, 4));
    ASSERT_NE(crate, nullptr);
    ASSERT_EQ(crate->earnMoney, 30);  // times the level factor, once, at creation

    Ref<GameObject> crateObject = crate->gameObject();
    bool pulled = false;
    float lowest = 1;
    for (int i = 0; i < 240 && crate->hitActive; ++i) {
        hh.step();
        pulled = pulled || !crate->collectActive;
        lowest = std::min(lowest, crate->transform().position().y);
    }
    EXPECT_TRUE(pulled);
    ASSERT_FALSE(crate->hitActive) << "never landed; lowest y " << lowest;
    EXPECT_FALSE(crateObject->activeSelf());
    hh.step();
    EXPECT_EQ(crateObject->GetComponent<Rigidbody>(), nullptr);  // its body went at the landing

    EXPECT_EQ(Globals::moneyAmount, 30);
    EXPECT_EQ(hh.store.get(SaveKeys::money), 30);
    Point* text = hh.first<Point>();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->PointText->text, "30$");
    EXPECT_EQ(text->pointValue, 30);

    std::vector<Collectable*> pieces = junk(hh);
    ASSERT_EQ(pieces.size(), 3u);
    const int kinds[] = {2, 0, 1};  // "012" from drop 5 on
    for (size_t i = 0; i < pieces.size(); ++i) {
        EXPECT_EQ(pieces[i]->collectID, kinds[i]);
        EXPECT_EQ(pieces[i]->malzemeName, "L0env4");
        EXPECT_EQ(pieces[i]->ground.get(), &hh.at("/Lower").transform);
    }
    EXPECT_EQ(Globals::collectCounter, 8);

    // A second contact with the ground changes nothing.
    crate->onCollisionEnter(*hh.at("/Lower").GetComponent<BoxCollider>());
    EXPECT_EQ(Globals::moneyAmount, 30);
    EXPECT_EQ(junk(hh).size(), 3u);
}

// Below its tier an object only jerks towards the hole and back, over and over, and never leaves its place.
TEST_F(EnvironmentTest, LockedObjectOnlyTwitches) {
    Harness& hh = fresh();
    Environments* house = townWith(environment("House", {1.0f, 0.3f, -5}, 1, 0));
    ASSERT_NE(house, nullptr);
    const glm::vec3 rest = house->transform().position();
    float furthest = 0;
    int twitches = 0;
    bool wasActive = true;
    for (int i = 0; i < 120; ++i) {
        hh.step();
        furthest = std::max(furthest, glm::distance(house->transform().position(), rest));
        if (wasActive && !house->collectActive) ++twitches;
        wasActive = house->collectActive;
    }
    EXPECT_GT(twitches, 5);
    EXPECT_GT(furthest, 0.05f);
    EXPECT_LE(furthest, Environments::kTwitchDistance + 1e-4f);
    EXPECT_TRUE(house->rb->isKinematic());
    EXPECT_TRUE(house->hitActive);
    EXPECT_TRUE(house->gameObject()->activeSelf());
    EXPECT_EQ(Globals::moneyAmount, 0);
}

// An unlocked object pushed back out onto the upper ground freezes again 1.5 s after it left, unless it came
// back in the meantime (also during the last 0.5 s, where it would otherwise freeze in mid-pull).
TEST_F(EnvironmentTest, ObjectThatSlidOffFreezesAgainUnlessItCameBack) {
    struct Case { double comeBackAt; bool frozen; };
    for (const Case& c : {Case{-1, true}, Case{0.6, false}, Case{1.2, false}}) {
        Harness& hh = fresh();
        putJunkData(hh, {"012"});
        // The detector stands where the object rests, so the pull presses it down and nowhere else.
        ASSERT_TRUE(hh.loadSceneJson(json({{"objects", {
            {{"name", "Ground"}, {"components", {{{"type", "MeshRenderer"}, {"mesh", "ground"}, {"meshSize", {40, 1, 24}}}, {{"type", "MeshCollider"}}}}},
            {{"name", "Detector"}, {"position", {5, 0.3, 5}}, {"components", {{{"type", "Dedector"}}}}},
            environment("Crate", {5, 0.3f, 5}, 0, 0)}}}).dump()));
        hh.step(2);
        Dedector* detector = hh.first<Dedector>();
        Environments* crate = hh.first<Environments>();
        Collider& collider = *crate->gameObject()->GetComponent<BoxCollider>();
        detector->onTriggerEnter(collider);
        ASSERT_FALSE(crate->rb->isKinematic());
        hh.stepSeconds(0.55);  // the pull is over
        ASSERT_TRUE(crate->collectActive);
        detector->onTriggerExit(collider);
        if (c.comeBackAt > 0) {
            hh.stepSeconds(c.comeBackAt);
            detector->onTriggerEnter(collider);
            hh.stepSeconds(2.0 - c.comeBackAt);
        } else {
            hh.stepSeconds(1.4);
            EXPECT_FALSE(crate->rb->isKinematic()) << "not yet";
            hh.stepSeconds(0.2);
        }
        EXPECT_EQ(crate->rb->isKinematic(), c.frozen) << c.comeBackAt;
        EXPECT_GE(crate->transform().position().y, 0.0f);
    }
}

// What a landing leaves behind by the area's pattern: a "3" drops nothing and marks a tier-0 or tier-1
// object swallowed; a missing or empty pattern drops nothing and marks nothing. Money is paid every time.
TEST_F(EnvironmentTest, LandingWithoutJunkStillPaysAndStoresTheKeyBelowTierTwo) {
    struct Case { json patterns; int saleLevel; int tier; int stored; bool hasKey; };
    const Case cases[] = {
        {{"33"}, 0, 0, 1, true},
        {{"33"}, 0, 1, 1, true},
        {{"33"}, 0, 2, 0, false},
        {{""}, 0, 0, 0, false},
        {{"012"}, 1, 0, 0, false},  // no pattern for this area
        {json::array(), 0, 1, 0, false},
    };
    for (const Case& c : cases) {
        Harness& hh = fresh();
        Globals::levelFactor = 1;
        hh.store.set(SaveKeys::saleLevel, c.saleLevel);
        putJunkData(hh, c.patterns);
        json objects = moneyObjects();
        objects.push_back(lowerPlatform());
        objects.push_back(environment("Crate", {0, 0.3f, 0}, c.tier, 4));
        ASSERT_TRUE(hh.loadSceneJson(json({{"objects", objects}}).dump()));
        hh.step(2);
        hh.the<Environments>().HitGround(hh.find("/Lower"));
        hh.step();
        const std::string key = SaveKeys::envKey(c.tier, 4);
        EXPECT_TRUE(junk(hh).empty()) << c.patterns << " tier " << c.tier;
        EXPECT_EQ(Globals::moneyAmount, 10);
        EXPECT_EQ(hh.store.get(key), c.stored) << c.patterns << " tier " << c.tier;
        EXPECT_EQ(hh.store.has(key), c.hasKey) << c.patterns << " tier " << c.tier;
        EXPECT_EQ(Globals::collectCounter, 3);
    }
}

// A roof knocks loose junk off for its first 2 s, then turns solid and removes its component.
TEST_F(EnvironmentTest, RoofPushesJunkOffOnlyWhileItIsATrigger) {
    Harness& hh = fresh();
    putJunkData(hh, {"0"});
    ASSERT_TRUE(hh.loadSceneJson(R"({"objects": [
        {"name": "Roof", "position": [0, 2, 0], "components": [{"type": "BoxCollider", "size": [4, 0.5, 4]}, {"type": "Roof"}]},
        {"name": "Junk", "position": [0, 4, 0], "components": [{"type": "Collectable"}, {"type": "Rigidbody", "isKinematic": true},
            {"type": "BoxCollider", "size": [0.3, 0.3, 0.3], "isTrigger": true}]}]})"));
    hh.step(2);
    Collider* roof = hh.at("/Roof").GetComponent<BoxCollider>();
    Collectable* piece = hh.first<Collectable>();
    EXPECT_TRUE(roof->isTrigger());
    piece->transform().setPosition({0, 2, 0});  // onto the roof
    hh.step(3);
    EXPECT_FALSE(piece->roofPushActive);  // knocked off
    hh.stepSeconds(2.0);
    EXPECT_FALSE(roof->isTrigger());
    EXPECT_NE(hh.at("/Roof").GetComponent<Roof>(), nullptr);
    hh.stepSeconds(1.05);
    EXPECT_EQ(hh.at("/Roof").GetComponent<Roof>(), nullptr);
    EXPECT_NE(hh.at("/Roof").GetComponent<BoxCollider>(), nullptr);
}

// ---------------------------------------------------------------------------------------------------------
// The tier registry

struct Town {
    json objects = json::array();
    json lists = {{"L1environments", json::array()}, {"L2environments", json::array()}, {"L3environments", json::array()}};
    void add(int tier, int count) {
        static const char* listNames[] = {"L1environments", "L2environments", "L3environments"};
        for (int i = 0; i < count; ++i) {
            std::string name = "T" + std::to_string(tier) + "_" + std::to_string(lists[listNames[tier]].size());
            json o = environment(name.c_str(), {float(objects.size()) * 2 - 30, 0.3f, 8}, tier, 0,
                                 {{"_unlockMaterial", asset("assets/colour.json")}, {"childrenMesh", {ref(("Town/" + name).c_str())}}});
            o["active"] = false;
            o["components"].push_back({{"type", "MeshRenderer"}, {"material", asset("assets/grey.json")}});
            objects.push_back(o);
            lists[listNames[tier]].push_back(ref(("Town/" + name).c_str()));
        }
    }
    json scene(int firstL3) const {
        json registry = {{"type", "EnvironmentList"}, {"L3_firstEnvCount", firstL3}};
        registry.update(lists);
        return {{"objects",
                 {{{"name", "Levels"}, {"components", {{{"type", "LevelManager"}, {"requirementList", {asset("assets/req.json")}}}}}},
                  {{"name", "Registry"}, {"components", {registry}}},
                  {{"name", "Town"}, {"children", objects}}}}};
    }
};

struct TierTest : EnvironmentTest {
    Harness& make(const Town& town, int firstL3, std::map<std::string, int> store = {}, int radiusLevel = 0) {
        Harness& hh = fresh();
        Globals::holeRadiusLevel = radiusLevel;
        for (auto& [k, v] : store) hh.store.set(k, v);
        putJunkData(hh, {"012"});
        hh.putFile("assets/grey.json", R"({"type": "Material", "color": [0.5, 0.5, 0.5, 1]})");
        hh.putFile("assets/colour.json", R"({"type": "Material", "color": [1, 0.4, 0.2, 1]})");
        DataReport r;
        EXPECT_TRUE(hh.loadSceneJson(town.scene(firstL3).dump(), &r)) << r.text();
        hh.step(2);
        return hh;
    }
    Environments* at(const char* list, size_t i) {
        EnvironmentList* l = EnvironmentList::Instance();
        std::string n = list;
        auto& v = n == "L1" ? l->L1environments : n == "L2" ? l->L2environments : l->L3environments;
        return v[i].get();
    }
    bool shown(const char* list, size_t i) { return at(list, i)->gameObject()->activeSelf(); }
};

// Tiers 0 and 1 stay away when their key holds exactly 1; tier 2 only at 2 or more. Few objects bring in the
// reserve at once; a reserve object is numbered by its place in the whole list.
TEST_F(TierTest, StoredKeysDecideWhatShowsAndFewObjectsBringTheReserve) {
    Town town;
    town.add(0, 3);
    town.add(1, 2);
    town.add(2, 5);
    make(town, 3, {{"L0env0", 1}, {"L0env1", 2}, {"L1env1", 1}, {"L2env0", 1}, {"L2env1", 2}, {"L2env4", 3}});
    EXPECT_FALSE(shown("L1", 0));
    EXPECT_TRUE(shown("L1", 1));
    EXPECT_TRUE(shown("L1", 2));
    EXPECT_TRUE(shown("L2", 0));
    EXPECT_FALSE(shown("L2", 1));
    EXPECT_TRUE(shown("L3", 0));
    EXPECT_FALSE(shown("L3", 1));
    EXPECT_TRUE(shown("L3", 2));
    EXPECT_TRUE(EnvironmentList::Instance()->newObjectActive);  // 6 shown: the reserve came in
    EXPECT_TRUE(shown("L3", 3));
    EXPECT_FALSE(shown("L3", 4));
    EXPECT_EQ(at("L3", 3)->EnvironmentNo, 3);
    EXPECT_EQ(at("L3", 4)->EnvironmentNo, 4);
    EXPECT_EQ(at("L2", 1)->EnvironmentNo, 1);
    EXPECT_EQ(at("L2", 1)->environmentKey(), "L1env1");
    EXPECT_EQ(static_cast<Asset*>(at("L1", 2)->_collectableArrangement), h().engine.data->assets().at("assets/req.json").get());
}

TEST_F(TierTest, ReserveComesInOnceWhenFewerThanTwentyRemain) {
    Town town;
    town.add(0, 20);
    town.add(2, 2);
    make(town, 0);
    EnvironmentList* list = EnvironmentList::Instance();
    EXPECT_FALSE(list->newObjectActive);
    EXPECT_FALSE(shown("L3", 0));
    list->AddCheck();  // 20 still there
    EXPECT_FALSE(shown("L3", 0));

    at("L1", 7)->gameObject()->SetActive(false);  // swallowed
    list->AddCheck();
    EXPECT_TRUE(shown("L3", 0));
    EXPECT_TRUE(shown("L3", 1));
    at("L3", 0)->gameObject()->SetActive(false);
    list->AddCheck();  // once per scene
    EXPECT_FALSE(shown("L3", 0));
}

TEST_F(TierTest, UnlockedTiersGetTheirLookAsTheHoleGrows) {
    Town town;
    town.add(0, 2);
    town.add(1, 2);
    town.add(2, 2);
    make(town, 1, {{"L0env1", 1}}, 1);  // the look at scene start
    auto looks = [&](const char* list, size_t i) {
        return at(list, i)->gameObject()->GetComponent<MeshRenderer>()->material->path;
    };
    EXPECT_EQ(looks("L1", 0), "assets/colour.json");
    EXPECT_EQ(looks("L1", 1), "assets/grey.json");  // swallowed: its key holds 1
    EXPECT_EQ(looks("L2", 0), "assets/colour.json");
    EXPECT_EQ(looks("L3", 0), "assets/grey.json");
    Globals::holeRadiusLevel = 2;
    EnvironmentList::Instance()->EnvironmentsUnlockCheck();
    EXPECT_EQ(looks("L3", 0), "assets/colour.json");
    EXPECT_EQ(looks("L3", 1), "assets/colour.json");  // the reserve too
}

}  // namespace
