// Floating texts (Point, Text3D) and ambient motion (Train on its track and the signals along it,
// UpDownAnimation, SelfDestroy).
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "app/Harness.h"
#include "hole/Point.h"
#include "hole/SplineFollower.h"
#include "hole/Text3D.h"
#include "hole/TrackSignal.h"
#include "hole/Train.h"
#include "hole/UpDownAnimation.h"
#include "platform/render/TextMesh.h"

namespace {

constexpr const char* kPointTemplate = R"({"name": "Point", "components": [{"type": "Point", "PointText": {"ref": "Label"},
    "UpwardSpeed": %U, "SimulationSpeed": %S, "alpha": %A, "_color": [1, 1, 0, 1]}],
    "children": [{"name": "Label", "components": [{"type": "TextMesh"}]}]})";

std::string pointTemplate(float upward, float simulation, int alpha, const char* type = "Point") {
    std::string t = kPointTemplate;
    auto put = [&t](const std::string& key, const std::string& value) { t.replace(t.find(key), key.size(), value); };
    put("%U", std::to_string(upward));
    put("%S", std::to_string(simulation));
    put("%A", std::to_string(alpha));
    put("\"Point\", \"PointText\"", std::string("\"") + type + "\", \"PointText\"");
    return t;
}

struct FloatingTextTest : ::testing::Test {
    std::optional<Harness> harness;
    Harness& fresh(float frameTime = 1.0f / 60.0f) {
        harness.reset();
        HarnessOptions o;
        o.frameTime = frameTime;
        return harness.emplace(o);
    }
    // Instantiates the text at (0, 0, 0) as a caller does, between two frames.
    Ref<GameObject> spawn(Harness& h, const std::string& templ) {
        h.putFile("templates/text.json", templ);
        EXPECT_TRUE(h.loadSceneJson(R"({"objects": []})"));
        h.step();
        return Instantiate(h.engine.data->templateRef("templates/text.json"), glm::vec3(0), glm::quat(1, 0, 0, 0));
    }
};

TEST_F(FloatingTextTest, PointShowsItsAmountWithADollarAndText3DItsTextAsGiven) {
    Harness& h = fresh();
    Ref<GameObject> o = spawn(h, pointTemplate(2, 2, 1));
    Point* p = o->GetComponent<Point>();
    p->pointValue = 250;
    p->PointInit(250);
    EXPECT_EQ(p->PointText->text, "250$");
    h.step();
    EXPECT_EQ(p->PointText->text, "250$");
    EXPECT_EQ(p->PointText->color, glm::vec4(1, 1, 0, p->PointText->color.a));  // _color at the first frame

    Ref<GameObject> t = spawn(h, pointTemplate(2, 2, 1, "Text3D"));
    t->GetComponent<Text3D>()->PointInit("+Magnet");
    h.step();
    EXPECT_EQ(t->GetComponent<Text3D>()->PointText->text, "+Magnet");
}

// The phase runs to pi/2 at SimulationSpeed radians per second: the text lives (pi/2) / SimulationSpeed
// plus a frame, fading linearly from `alpha` while its rise slows.
TEST_F(FloatingTextTest, LifetimeAndFadeFollowThePhase) {
    struct Case { float simulation; int alpha; };
    for (const Case& c : {Case{2, 1}, Case{4, 1}, Case{2, 0}}) {
        Harness& h = fresh();
        Ref<GameObject> o = spawn(h, pointTemplate(2, c.simulation, c.alpha));
        const double life = 1.5707964 / c.simulation;
        h.stepSeconds(life / 2);
        ASSERT_TRUE(o);
        EXPECT_NEAR(o->GetComponent<Point>()->PointText->color.a, 0.5f, 0.05f) << c.simulation << "/" << c.alpha;
        const float halfway = o->transform.position().y;
        h.stepSeconds(life / 2 - 2 / 60.0);
        ASSERT_TRUE(o) << "still there just before the end";
        EXPECT_NEAR(o->GetComponent<Point>()->PointText->color.a, c.alpha ? 0.0f : 1.0f, 0.1f);
        EXPECT_LT(o->transform.position().y - halfway, halfway);  // the second half rises less
        h.step(3);
        EXPECT_FALSE(o) << c.simulation;
    }
}

// With SimulationSpeed 0 the phase never moves: full rise speed forever, no fade, never leaves. A step
// never climbs more than a unit, exactly one at 20 units/s and a 0.05 s frame.
TEST_F(FloatingTextTest, FrozenPhaseRisesAtFullSpeedAndAStepClimbsAtMostOneUnit) {
    for (float frame : {0.05f, 0.1f}) {
        Harness& h = fresh(frame);
        Ref<GameObject> o = spawn(h, pointTemplate(20, 0, 1));
        h.step();  // its first frame: the first step of the rise
        float y = o->transform.position().y;
        EXPECT_FLOAT_EQ(y, 1.0f);
        h.step(10);
        EXPECT_FLOAT_EQ(o->transform.position().y, 11.0f);
        h.stepSeconds(5);
        ASSERT_TRUE(o);
        EXPECT_FLOAT_EQ(o->GetComponent<Point>()->PointText->color.a, 1.0f);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Ambient motion

struct AmbientTest : ::testing::Test {
    Harness h;
};

TEST_F(AmbientTest, TrainRampsBetweenItsSpeedsAndTheLastRampToEndWins) {
    ASSERT_TRUE(h.loadSceneJson(R"({"objects": [{"name": "Train", "components": [
        {"type": "SplineFollower", "points": [[0, 0, 0], [100, 0, 0]], "loop": false},
        {"type": "Train", "splineFollower": {"ref": "Train"}, "lowSpeed": 1, "normalSpeed": 4, "highSpeed": 8}]}]})"));
    h.step();
    Train* train = h.first<Train>();
    SplineFollower* track = h.first<SplineFollower>();
    EXPECT_FLOAT_EQ(train->currentSpeed, 4);
    EXPECT_FLOAT_EQ(track->followSpeed, 4);

    train->SpeedUp();
    h.stepSeconds(0.25);
    EXPECT_NEAR(train->currentSpeed, 6, 0.2);  // half way through the 0.5 s ramp
    train->SpeedDown();  // starts from where the first ramp stands; both write until each ends
    h.stepSeconds(0.3);
    EXPECT_FLOAT_EQ(track->followSpeed, train->currentSpeed);
    h.stepSeconds(0.3);
    EXPECT_FLOAT_EQ(train->currentSpeed, 1);
    EXPECT_FLOAT_EQ(track->followSpeed, 1);
    train->SpeedNormal();
    h.stepSeconds(0.55);
    EXPECT_FLOAT_EQ(train->currentSpeed, 4);
}

TEST_F(AmbientTest, SplineFollowerTravelsAtItsSpeedFacingTheWayItGoes) {
    ASSERT_TRUE(h.loadSceneJson(R"({"objects": [
        {"name": "Open", "components": [{"type": "SplineFollower", "points": [[0, 0, 0], [5, 0, 0], [10, 0, 0]], "loop": false, "followSpeed": 2}]},
        {"name": "Ring", "components": [{"type": "SplineFollower", "points": [[0, 0, 0], [10, 0, 0], [10, 0, 10], [0, 0, 10]], "followSpeed": 10}]}]})"));
    h.step();
    h.stepSeconds(1);
    Transform& open = h.at("/Open").transform;
    EXPECT_NEAR(open.position().x, 2, 0.05);
    EXPECT_NEAR(open.forward().x, 1, 1e-3);
    h.stepSeconds(10);
    EXPECT_NEAR(open.position().x, 10, 1e-3);  // an open track ends at its last point

    SplineFollower* ring = h.at("/Ring").GetComponent<SplineFollower>();
    EXPECT_GT(ring->length(), 36.0f);  // the curve bulges a little past the square's 40 at its corners
    EXPECT_LT(ring->length(), 46.0f);
    EXPECT_GE(ring->travelled, 0.0f);
    EXPECT_LT(ring->travelled, ring->length());  // a loop wraps around
}

TEST_F(AmbientTest, UpDownHopsAboveItsRestAndSelfDestroyLeavesAfterTwoSeconds) {
    ASSERT_TRUE(h.loadSceneJson(R"({"objects": [
        {"name": "Bob", "position": [1, 2, 3], "components": [{"type": "UpDownAnimation", "positionFactor": 5, "positionSpeed": 6}]},
        {"name": "Still", "position": [0, 1, 0], "components": [{"type": "UpDownAnimation", "positionFactor": 5, "positionSpeed": 0}]},
        {"name": "Puff", "components": [{"type": "SelfDestroy"}]}]})"));
    Ref<GameObject> puff = h.find("/Puff");
    float top = 2, bottom = 2;
    for (int i = 0; i < 180; ++i) {
        h.step();
        float y = h.at("/Bob").transform.position().y;
        top = std::max(top, y);
        bottom = std::min(bottom, y);
        EXPECT_FLOAT_EQ(h.at("/Still").transform.position().y, 1.0f);
        if (i == 110) {
            EXPECT_TRUE(puff) << "1.85 s";
        }
    }
    EXPECT_NEAR(top, 2.25f, 0.01f);
    EXPECT_FLOAT_EQ(bottom, 2.0f);
    EXPECT_FALSE(puff);
}

// A mark is passed when a step reaches it (not when it starts on it), either way, on every lap of a loop and
// once on an open track.
TEST(TrackSignalPasses, EitherWayOnEveryLapAndOnceOnAnOpenTrack) {
    struct Case { float from, to, mark, length; bool passed; };
    const Case cases[] = {
        {1, 2, 1.5f, 10, true},  {1, 2, 2, 10, true},   {1, 2, 1, 10, false},  {1, 2, 5, 10, false},
        {9.5f, 10.5f, 0.2f, 10, true},   // over the end of the lap onto the mark
        {9.5f, 10.5f, 9.8f, 10, true},   {9.5f, 10.5f, 0.7f, 10, false},
        {2, 1, 1.5f, 10, true},  {2, 1, 1, 10, true},   {2, 1, 2, 10, false},  // backwards
        {0.5f, -0.5f, 9.8f, 10, true},   // backwards over the start of the lap
        {3, 4, 3.5f, 0, true},   {4, 3, 3.5f, 0, true}, {3, 4, 13.5f, 0, false}, {3, 3, 3, 10, false}};
    for (const Case& c : cases)
        EXPECT_EQ(TrackSignal::passes(c.from, c.to, c.mark, c.length), c.passed)
            << c.from << " -> " << c.to << " mark " << c.mark << " on " << c.length;
}

// Signals along a loop slow the train before a mark and speed it up after, lap after lap.
TEST_F(AmbientTest, SignalsAlongTheTrackChangeTheTrainsSpeedEachLap) {
    ASSERT_TRUE(h.loadSceneJson(R"({"objects": [{"name": "Tram", "components": [
        {"type": "SplineFollower", "points": [[0, 0, 0], [10, 0, 0], [10, 0, 10], [0, 0, 10]]},
        {"type": "Train", "splineFollower": {"ref": "Tram"}, "lowSpeed": 2, "normalSpeed": 6, "highSpeed": 9}],
        "children": [
          {"name": "Slow", "components": [{"type": "TrackSignal", "follower": {"ref": "Tram"}, "at": 5,
            "onPass": [{"target": {"ref": "Tram"}, "method": "SpeedDown"}]}]},
          {"name": "Fast", "components": [{"type": "TrackSignal", "follower": {"ref": "Tram"}, "at": 20,
            "onPass": [{"target": {"ref": "Tram"}, "method": "SpeedUp"}]}]}]}]})"));
    h.step();
    Train* train = h.first<Train>();
    SplineFollower* track = h.first<SplineFollower>();
    EXPECT_FLOAT_EQ(train->currentSpeed, 6);
    int slowed = 0, sped = 0;
    float last = track->travelled, atMark = 0;
    auto reaches = [&](float now, float d) { return last < d && now >= d; };
    for (int i = 0; i < 60 * 40; ++i) {
        h.step();
        const float now = track->travelled;
        if (reaches(now, 5)) {
            ++slowed;
            atMark = train->currentSpeed;
        }
        if (reaches(now, 5.5f)) {
            EXPECT_LT(train->currentSpeed, atMark) << "slowing after the first mark";
        }
        if (reaches(now, 19.5f)) {
            EXPECT_FLOAT_EQ(train->currentSpeed, 2) << "slow between the marks";
        }
        if (reaches(now, 20)) ++sped;
        if (reaches(now, 22)) {
            EXPECT_GT(train->currentSpeed, 2) << "speeding up after the second";
        }
        last = now;
    }
    EXPECT_GE(slowed, 3) << "several laps";
    EXPECT_GE(sped, slowed - 1);
}

}  // namespace
