// The carried stack, the junk and the magnet: pickups climbing the column, the delivery to a site with the
// column closing up, dispersal and landing, the capacity notice, clearing, and a whole run with real
// physics in which a moving character fills its stack through the magnet and delivers by kind.
#include <gtest/gtest.h>

#include <cmath>

#include "test_held.h"
#include "app/Harness.h"
#include "carry/Collectable.h"
#include "carry/CollectableList.h"
#include "carry/CollisionController.h"
#include "carry/StackCollect.h"
#include "core/Globals.h"
#include "core/SaveKeys.h"
#include "platform/anim/Animator.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "upgrades/CharacterUpgradeSettings.h"

namespace {

const char* kScene = R"({"objects": [
 {"name": "Managers", "components": [{"type": "CollectableList", "blomParticle": {"template": "templates/burst.json"}},
                                     {"type": "VibratoManager", "frequency": 0.2}]},
 {"name": "MainCamera", "tag": "MainCamera", "position": [0, 10, -10], "components": [{"type": "Camera"}]},
 {"name": "Ground", "tag": "Ground", "components": [{"type": "BoxCollider", "size": [200, 1, 200], "center": [0, -0.5, 0]}]},
 {"name": "Notice", "active": false},
 {"name": "Site", "position": [6, 0.5, 0], "rotation": [0, 90, 0]},
 {"name": "Player", "children": [
   {"name": "Body", "components": [
      {"type": "PlayerController", "ControlType": "none", "_characterUpgradeSettings": {"asset": "assets/character.json"},
       "animator": {"ref": "Player/Body"}, "_stackCollect": {"ref": "Player/Body/Carrier"}, "magnet": {"ref": "Player/Body/Magnet"}},
      {"type": "Animator"}],
    "children": [
      {"name": "Carrier", "position": [0, 1, -0.5], "components": [{"type": "StackCollect", "stackStepOffset": 0.5,
         "_playerController": {"ref": "Player/Body"}, "scaleRatio": 1.5, "scaleFrequency": 5, "scaleDamping": 20}]},
      {"name": "Magnet", "components": [{"type": "SphereCollider", "isTrigger": true, "radius": 1},
         {"type": "CollisionController", "_characterUpgradeSettings": {"asset": "assets/character.json"},
          "stackCollect": {"ref": "Player/Body/Carrier"}, "fullTextGO": {"ref": "Notice"}}]}]}]}]})";

struct CarryTest : ::testing::Test {
    Harness h;
    Held<StackCollect> stack{"stack"};
    Held<CollisionController> magnet{"magnet"};
    Held<Animator> anim{"anim"};
    Held<GameObject> player{"player"};
    Held<GameObject> site{"site"};
    Held<GameObject> notice{"notice"};

    void SetUp() override {
        h.putFile("assets/character.json", R"({"type": "CharacterUpgradeSettings",
            "magnetRadius": [1, 2.5], "magnetRadiusCost": [0, 10], "characterSpeed": [5, 8], "characterSpeedCost": [0, 10],
            "stackCapacity": [10, 20], "stackCapacityCost": [0, 10]})");
        // Junk lying on the ground, and junk thrown up by a landing object.
        h.putFile("templates/loose.json", R"({"name": "Junk", "components": [
            {"type": "BoxCollider", "size": [0.4, 0.4, 0.4], "isTrigger": true}, {"type": "Collectable"}]})");
        h.putFile("templates/thrown.json", R"({"name": "Junk", "components": [
            {"type": "BoxCollider", "size": [0.4, 0.4, 0.4]}, {"type": "Rigidbody"}, {"type": "Collectable"}]})");
        h.putFile("templates/burst.json", R"({"name": "Burst"})");
        ASSERT_TRUE(h.loadSceneJson(kScene));
        stack = h.first<StackCollect>();
        magnet = h.first<CollisionController>();
        anim = h.first<Animator>();
        player = h.find("/Player");
        site = h.find("/Site");
        notice = h.find("/Notice");
        h.step();
    }

    Collectable* junk(int kind, glm::vec3 pos, int envNo, bool thrown = false) {
        GameObject* o = Instantiate(h.engine.data->templateRef(thrown ? "templates/thrown.json" : "templates/loose.json"), pos,
                                    glm::quat(1, 0, 0, 0));
        Collectable* c = o->GetComponent<Collectable>();
        c->collectID = kind;
        c->ground = &h.at("/Ground").transform;
        c->malzemeName = SaveKeys::envKey(0, envNo);
        return c;
    }
    // Loose junk of the given kinds, made and through its first frame.
    std::vector<Ref<Collectable>> lying(const std::vector<int>& kinds) {
        std::vector<Ref<Collectable>> out;
        for (size_t i = 0; i < kinds.size(); ++i) out.push_back(junk(kinds[i], {2.0f + float(i), 1, 3}, int(i)));
        h.step();
        return out;
    }
    std::vector<Ref<Collectable>> carried(const std::vector<int>& kinds) {
        auto items = lying(kinds);
        for (auto& c : items) stack->Collecting(c.get());
        h.stepSeconds(1.0);
        return items;
    }
    glm::vec3 carrier() const { return stack->transform().position(); }
    Collider& colliderOf(const Ref<Collectable>& c) const { return *c->gameObject()->GetComponent<Collider>(); }
    bool hasBody(const Ref<Collectable>& c) const {
        Rigidbody* rb = c->gameObject()->GetComponent<Rigidbody>();
        return rb && !rb->destroyRequested();
    }
    int vibrations() const {
        int n = 0;
        for (auto& e : h.events("haptics"))
            if (e["kind"] == "vibrate") ++n;
        return n;
    }
    // The site's side of a delivery: reverse, reverse back with a re-stack, then one drop per kind.
    void deliver(int wood, int plastic, int iron) {
        stack->ReverseCollectedList();
        stack->CollectedListReset();
        stack->DropCollection(&site->transform, 0, wood);
        stack->DropCollection(&site->transform, 1, plastic);
        stack->DropCollection(&site->transform, 2, iron);
    }
};

TEST_F(CarryTest, EachPickupClimbsOneLevelAboveTheCarrierAndFacesTheCamera) {
    auto items = carried({0, 1, 2, 0});
    ASSERT_EQ(stack->collectionTrs.size(), 4u);
    EXPECT_EQ(stack->currentStackCount, 4);
    EXPECT_TRUE(anim->GetBool("carrying"));
    glm::vec3 cam = h.at("/MainCamera").transform.position();
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(stack->collectionTrs[i].get(), items[i].get());
        glm::vec3 p = items[i]->transform().position();
        EXPECT_NEAR(p.y, carrier().y + 0.5f * float(i), 1e-3f) << i;
        EXPECT_NEAR(glm::distance(glm::vec2(p.x, p.z), glm::vec2(carrier().x, carrier().z)), 0.0f, 1e-3f) << i;
        EXPECT_NEAR(glm::dot(items[i]->transform().forward(), glm::normalize(cam - p)), 1.0f, 1e-4f) << i;
        EXPECT_FALSE(items[i]->collectActive);
        EXPECT_FALSE(items[i]->roofPushActive);
    }
    // Still registered while carried.
    EXPECT_EQ(CollectableList::Instance()->collectables.size(), 4u);

    // While pickups are closed an item stays where it lies, still collectable.
    auto more = lying({1});
    stack->collectActive = false;
    stack->Collecting(more[0].get());
    EXPECT_EQ(stack->collectionTrs.size(), 4u);
    EXPECT_TRUE(more[0]->collectActive);
}

TEST_F(CarryTest, ThrownJunkCaughtInFlightStaysOnTheColumnInsteadOfLanding) {
    Ref<Collectable> c = junk(0, {1, 1, 0}, 7, true);
    h.step();  // first frame: registered, its count reset and thrown up
    EXPECT_EQ(CollectableList::Instance()->collectables.size(), 1u);
    EXPECT_TRUE(h.store.has(SaveKeys::envKey(0, 7)));
    h.step(3);
    EXPECT_GT(c->gameObject()->GetComponent<Rigidbody>()->velocity().y, 0.0f);
    ASSERT_TRUE(c->collectActive);  // collectable from creation
    stack->Collecting(c.get());
    h.stepSeconds(1.5);  // past the moment it would have landed
    EXPECT_FALSE(hasBody(c));
    EXPECT_FALSE(c->collectActive);
    EXPECT_NEAR(c->transform().position().y, carrier().y, 1e-3f);
}

// A site needing 2 wood from a column of wood, iron, wood, wood.
TEST_F(CarryTest, DeliveryTakesTheLowestOfTheKindAndTheRestCloseUpHalfASecondLater) {
    auto items = carried({0, 2, 0, 0});
    for (int i = 0; i < 4; ++i) Prefs::SetInt(SaveKeys::envKey(0, i), 3);
    deliver(2, 0, 0);
    EXPECT_FALSE(stack->collectActive);
    h.step();
    ASSERT_EQ(stack->collectionTrs.size(), 2u);
    EXPECT_EQ(stack->collectionTrs[0].get(), items[1].get());
    EXPECT_EQ(stack->collectionTrs[1].get(), items[3].get());
    EXPECT_EQ(CollectableList::Instance()->collectables.size(), 2u);  // delivered items leave the registry
    EXPECT_TRUE(stack->collectActive);  // the first run to end opens pickups again
    EXPECT_EQ(Prefs::GetInt(SaveKeys::envKey(0, 0)), 4);  // counted as its flight starts
    EXPECT_EQ(Prefs::GetInt(SaveKeys::envKey(0, 2)), 3);  // one item leaves per frame
    h.step();
    EXPECT_EQ(Prefs::GetInt(SaveKeys::envKey(0, 2)), 4);

    h.stepSeconds(0.35);  // still where they were
    EXPECT_NEAR(items[1]->transform().position().y, carrier().y + 0.5f, 1e-3f);
    EXPECT_NEAR(items[3]->transform().position().y, carrier().y + 1.5f, 1e-3f);
    h.stepSeconds(0.5);
    EXPECT_NEAR(items[1]->transform().position().y, carrier().y, 1e-3f);
    EXPECT_NEAR(items[3]->transform().position().y, carrier().y + 0.5f, 1e-3f);

    // The delivered ones flew into the site and were put away; 4 s after they were chosen they are gone.
    EXPECT_FALSE(items[0]->gameObject()->activeSelf());
    EXPECT_NEAR(glm::distance(items[0]->transform().position(), site->transform.position()), 0.0f, 1e-3f);
    EXPECT_EQ(vibrations(), 3);  // one triple pulse, for the wood only
    h.stepSeconds(2.8);
    EXPECT_TRUE(items[0] && items[2]);
    h.stepSeconds(0.4);
    EXPECT_FALSE(items[0] || items[2]);
    for (int i : {0, 2}) EXPECT_EQ(Prefs::GetInt(SaveKeys::envKey(0, i)), 4);
    for (int i : {1, 3}) EXPECT_EQ(Prefs::GetInt(SaveKeys::envKey(0, i)), 3);
    EXPECT_TRUE(anim->GetBool("carrying"));

    // Taking the last items ends the carrying pose.
    deliver(0, 0, 5);
    h.step();
    deliver(5, 0, 0);
    h.step(2);
    EXPECT_TRUE(stack->collectionTrs.empty());
    EXPECT_FALSE(anim->GetBool("carrying"));
}

// One frame of trailing: dt x ((0.2 d + 1.5) v - 0.015 level) x oscillationHalfLife x 0.1, never backwards.
TEST_F(CarryTest, TrailingStepGrowsWithSpeedAndDistanceAndShrinksUpTheColumn) {
    GameObject* leader = h.scene().createObject("Leader");
    GameObject* follower = h.scene().createObject("Follower");
    const float dt = 1.0f / 60.0f;
    struct Case { float gap, height, speed; int level; float expected; };
    const Case cases[] = {
        {1.0f, 0.0f, 5.0f, 0, dt * 8.5f},
        {2.0f, 0.0f, 5.0f, 0, dt * 9.5f},
        {1.0f, 0.0f, 8.0f, 0, dt * 13.6f},
        {1.0f, 0.0f, 5.0f, 10, dt * 8.35f},
        {3.0f, 4.0f, 5.0f, 0, dt * 12.5f},  // the distance is measured in 3D, the step is horizontal
        {1.0f, 0.0f, 0.0f, 10, 0.0f},
    };
    for (const Case& c : cases) {
        follower->transform.setPosition({c.gap, c.height, 0});
        stack->followObj(leader->transform, follower->transform, c.level, dt, c.speed, nullptr);
        glm::vec3 p = follower->transform.position();
        EXPECT_NEAR(c.gap - p.x, c.expected, 1e-5f) << c.gap << " " << c.speed << " " << c.level;
        EXPECT_EQ(p.y, c.height);
    }
}

TEST_F(CarryTest, DropOfNoneWaitsAFrameAndReopensPickupsWithoutAPulse) {
    carried({0});
    stack->collectActive = false;
    stack->DropCollection(&site->transform, 0, 0);
    EXPECT_FALSE(stack->collectActive);
    h.step();
    EXPECT_TRUE(stack->collectActive);
    EXPECT_EQ(stack->collectionTrs.size(), 1u);
    h.stepSeconds(1.0);
    EXPECT_EQ(vibrations(), 0);
}

TEST_F(CarryTest, DispersalKnocksEverythingOffAndItemsAreCollectableOnlyOnceLanded) {
    auto items = carried({0, 1, 2});
    for (int i = 0; i < 3; ++i) Prefs::SetInt(SaveKeys::envKey(0, i), 5);
    Ref<Collectable> midHop = junk(1, {2, 1, 3}, 9);
    h.step();
    stack->Collecting(midHop.get());
    h.step(5);
    items.push_back(midHop);
    stack->DisperseCollected();
    EXPECT_TRUE(stack->collectionTrs.empty());
    EXPECT_EQ(stack->currentStackCount, 0);
    EXPECT_FALSE(anim->GetBool("carrying"));
    Globals::stackActive = true;
    for (auto& c : items) {
        EXPECT_TRUE(hasBody(c));  // loose and physical again
        EXPECT_FALSE(c->collectActive);
        EXPECT_FALSE(c->roofPushActive);
        EXPECT_EQ(Prefs::GetInt(c->malzemeName), 0);
        magnet->onTriggerEnter(colliderOf(c));  // flying: not picked up
    }
    EXPECT_TRUE(stack->collectionTrs.empty());
    h.step(3);
    for (auto& c : items) EXPECT_GT(glm::length(c->gameObject()->GetComponent<Rigidbody>()->velocity()), 0.0f);

    h.stepSeconds(0.7);  // landed: no body, upright one unit above the ground, collectable
    for (auto& c : items) {
        EXPECT_FALSE(hasBody(c));
        EXPECT_TRUE(colliderOf(c).isTrigger());
        EXPECT_NEAR(c->transform().position().y, 1.0f, 1e-4f);
        EXPECT_NEAR(c->transform().eulerAngles().y, 180.0f, 1e-3f);
        EXPECT_TRUE(c->collectActive);
        EXPECT_FALSE(c->roofPushActive);
    }
    // Its hop onto the column ended when it was knocked off: it flew away instead of back to the carrier.
    glm::vec3 p = midHop->transform().position();
    EXPECT_GT(glm::distance(glm::vec2(p.x, p.z), glm::vec2(carrier().x, carrier().z)), 1.0f);
    h.stepSeconds(1.4);  // roofs may knock them off again 2 s after the last time
    for (auto& c : items) EXPECT_TRUE(c->roofPushActive);
    magnet->onTriggerEnter(colliderOf(items[0]));
    EXPECT_EQ(stack->collectionTrs.size(), 1u);
}

TEST_F(CarryTest, ACarriedItemDestroyedElsewhereIsSkippedByFollowPulsesDropsAndDispersal) {
    auto items = carried({0, 0, 2, 0});
    stack->Collecting(lying({2})[0].get());  // a pickup wave is running
    Destroy(items[1]->gameObject());
    h.step(2);  // gone at the end of the frame, out of the column at the next follow
    ASSERT_EQ(stack->collectionTrs.size(), 4u);
    EXPECT_EQ(stack->collectionTrs[1].get(), items[2].get());
    Destroy(items[2]->gameObject());  // destroyed between the choice and the flight
    deliver(5, 0, 5);
    h.stepSeconds(2.0);
    EXPECT_EQ(stack->collectionTrs.size(), 0u);
    EXPECT_FALSE(items[0]->gameObject()->activeSelf());
    auto last = carried({1});
    Destroy(last[0]->gameObject());
    h.step();
    stack->DisperseCollected();
    h.stepSeconds(1.0);
    EXPECT_TRUE(stack->collectionTrs.empty());
}

TEST_F(CarryTest, PickupsPulseTheColumnTopDownUnlessTheWaveIsOff) {
    auto items = carried({0, 0});
    auto more = lying({0, 0});
    stack->Collecting(more[0].get());
    h.step();
    EXPECT_GT(more[0]->transform().localScale().x, 1.0f);  // the new top first
    EXPECT_EQ(items[0]->transform().localScale().x, 1.0f);
    h.stepSeconds(0.05);
    EXPECT_GT(items[0]->transform().localScale().x, 1.0f);  // 0.1 / scaleFrequency s a level
    h.stepSeconds(1.0);
    for (auto& c : stack->collectionTrs) EXPECT_EQ(c->transform().localScale(), glm::vec3(1.0f));

    stack->scallingEffectActive = false;
    stack->Collecting(more[1].get());
    for (int i = 0; i < 20; ++i) {
        h.step();
        for (auto& c : stack->collectionTrs) ASSERT_EQ(c->transform().localScale(), glm::vec3(1.0f));
    }
}

TEST_F(CarryTest, AFullStackLeavesTheItemAndKeepsTheNoticeUpTwoSecondsAfterTheLastRefusalWhileThePhaseLasts) {
    magnet->_characterUpgradeSettings->stackCapacity = {2};
    auto items = lying({0, 0, 0});
    glm::vec3 where = items[2]->transform().position();

    magnet->onTriggerEnter(colliderOf(items[0]));  // outside the character phase: nothing
    EXPECT_TRUE(stack->collectionTrs.empty());
    EXPECT_FALSE(notice->activeSelf());

    Globals::stackActive = true;
    for (auto& c : items) magnet->onTriggerEnter(colliderOf(c));
    EXPECT_EQ(stack->collectionTrs.size(), 2u);
    EXPECT_TRUE(notice->activeSelf());
    h.stepSeconds(1.5);
    EXPECT_TRUE(notice->activeSelf());
    magnet->onTriggerEnter(colliderOf(items[2]));  // touches again
    h.stepSeconds(1.9);
    EXPECT_TRUE(notice->activeSelf());
    h.stepSeconds(0.2);
    EXPECT_FALSE(notice->activeSelf());
    EXPECT_EQ(stack->collectionTrs.size(), 2u);
    EXPECT_TRUE(items[2]->collectActive);
    EXPECT_NEAR(glm::distance(items[2]->transform().position(), where), 0.0f, 1e-4f);

    // Refused again just before the character phase ends: the notice goes with the phase.
    magnet->onTriggerEnter(colliderOf(items[2]));
    h.stepSeconds(0.5);
    EXPECT_TRUE(notice->activeSelf());
    Globals::stackActive = false;
    h.step(2);
    EXPECT_FALSE(notice->activeSelf());
}

TEST_F(CarryTest, MagnetSizeFollowsTheMagnetLevelAtOnce) {
    EXPECT_EQ(magnet->transform().localScale(), glm::vec3(1.0f));
    Globals::magnetRadiusLevel = 1;
    magnet->MagnetLevelUp();
    EXPECT_EQ(magnet->transform().localScale(), glm::vec3(2.5f));
}

TEST_F(CarryTest, ClearingThirtyItemsTakesThirtyFramesWithABurstEach) {
    std::vector<int> kinds(30, 1);
    auto items = lying(kinds);
    for (int i = 0; i < 30; i += 6) items[size_t(i)]->gameObject()->SetActive(false);
    auto bursts = [&] {
        int n = 0;
        for (GameObject* r : h.scene().roots()) n += r->name == "Burst";
        return n;
    };
    auto shown = [&] {
        int n = 0;
        for (auto& c : items) n += c->gameObject()->activeSelf();
        return n;
    };
    CollectableList::Instance()->ClearAllCollectable();
    EXPECT_EQ(bursts(), 1);
    h.step(28);
    EXPECT_EQ(bursts(), 29);
    EXPECT_EQ(shown(), 1);
    h.step();
    EXPECT_EQ(bursts(), 30);
    EXPECT_EQ(shown(), 0);
    h.step(5);
    EXPECT_EQ(bursts(), 30);
    EXPECT_EQ(CollectableList::Instance()->collectables.size(), 30u);  // hidden, still registered
}

// With real physics: the character walks through a line of junk and the magnet fills the stack up to its
// capacity; the column trails behind while it walks; a site then takes two wood and one iron.
TEST_F(CarryTest, AWalkingCharacterFillsItsStackThroughTheMagnetAndDeliversByKind) {
    magnet->_characterUpgradeSettings->stackCapacity = {4};
    Globals::stackActive = true;
    std::vector<Ref<Collectable>> line;
    const int kinds[] = {0, 2, 0, 2, 0};
    for (int i = 0; i < 5; ++i) line.push_back(junk(kinds[i], {0, 1, 3.0f + 2.0f * float(i)}, i));
    h.step();

    float lagWhileWalking = 0;
    for (int f = 0; f < 180; ++f) {  // 4 units per second for 3 s
        player->transform.translate({0, 0, 4.0f / 60.0f}, true);
        h.step();
        if (stack->collectionTrs.size() >= 2)
            lagWhileWalking = std::max(lagWhileWalking, carrier().z - stack->collectionTrs.back()->transform().position().z);
    }
    ASSERT_EQ(stack->collectionTrs.size(), 4u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(stack->collectionTrs[size_t(i)].get(), line[size_t(i)].get());
    EXPECT_GT(lagWhileWalking, 0.2f);  // the column sways behind
    EXPECT_TRUE(notice->activeSelf());  // the fifth did not fit
    EXPECT_NEAR(glm::distance(line[4]->transform().position(), glm::vec3(0, 1, 11)), 0.0f, 1e-3f);
    EXPECT_TRUE(line[4]->collectActive);

    h.stepSeconds(2.0);  // standing still, the column comes to rest above the carrier
    for (size_t i = 0; i < 4; ++i) {
        glm::vec3 p = stack->collectionTrs[i]->transform().position();
        EXPECT_NEAR(glm::distance(glm::vec2(p.x, p.z), glm::vec2(carrier().x, carrier().z)), 0.0f, 0.01f) << i;
        EXPECT_NEAR(p.y, carrier().y + 0.5f * float(i), 1e-3f) << i;
    }

    deliver(2, 0, 1);
    h.stepSeconds(1.5);
    ASSERT_EQ(stack->collectionTrs.size(), 1u);
    EXPECT_EQ(stack->collectionTrs[0].get(), line[3].get());  // the upper iron stays and drops to level 0
    EXPECT_NEAR(line[3]->transform().position().y, carrier().y, 1e-3f);
    for (int i : {0, 1, 2}) {
        EXPECT_FALSE(line[size_t(i)]->gameObject()->activeSelf());
        EXPECT_NEAR(glm::distance(line[size_t(i)]->transform().position(), site->transform.position()), 0.0f, 1e-3f);
    }
    EXPECT_EQ(vibrations(), 6);  // a triple pulse for each kind delivered
}

}  // namespace
