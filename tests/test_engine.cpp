// The engine's object model, frame order, sequences, delayed calls, tweens and designer-data checks.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/Harness.h"
#include "core/Globals.h"
#include "core/GlobalsFields.h"
#include "platform/Tween.h"
#include "platform/physics/NavigationSystem.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/render/CameraBrain.h"
#include "platform/render/RenderSettings.h"
#include "platform/render/RenderWorld.h"
#include "platform/render/Renderer.h"
#include "platform/ui/Canvas.h"

namespace {

std::vector<std::string> g_log;

// Records its hooks in order, with the frame they ran in.
class Probe : public Component {
public:
    std::string label = "p";
    int counter = 0;
    float speed = 1.0f;
    Ref<Probe> other;
    void reflect(FieldVisitor& v) override {
        v.field("label", label);
        v.field("counter", counter, Range{0, 100});
        v.field("speed", speed);
        v.field("other", other);
        v.method("Bump", [this] { ++counter; log("Bump"); });
    }
    void log(const std::string& what) { g_log.push_back(label + ":" + what + "@" + std::to_string(Time::frameCount())); }
    void onCreate() override { log("create"); }
    void onEnable() override { log("enable"); }
    void onFirstFrame() override { log("first"); }
    void onFrame() override { log("frame"); }
    void onAfterFrame() override { log("after"); }
    void onDisable() override { log("disable"); }
    void onDestroy() override { log("destroy"); }
};

class Spawner : public Component {
public:
    Ref<Probe> made;
    void onFrame() override {
        if (made) return;
        GameObject* o = gameObject()->scene()->createObject("Made", gameObject());
        made = o->AddComponent<Probe>();
        made->label = "made";  // set right after creating: read before its first frame
    }
};

struct EngineTest : ::testing::Test {
    Harness h;
    void SetUp() override {
        g_log.clear();
        h.engine.registry.add<Probe>("Probe");
        h.engine.registry.add<Spawner>("Spawner");
    }
    bool logged(const std::string& s) const { return std::find(g_log.begin(), g_log.end(), s) != g_log.end(); }
};

TEST_F(EngineTest, FrameOrderAndFirstFrameNeverInTheCreationFrame) {
    ASSERT_TRUE(h.loadSceneJson(R"({"objects": [
        {"name": "A", "components": [{"type": "Probe", "label": "a"}]},
        {"name": "B", "components": [{"type": "Probe", "label": "b"}]}]})"));
    EXPECT_EQ(g_log, (std::vector<std::string>{"a:create@0", "a:enable@0", "b:create@0", "b:enable@0"}));
    g_log.clear();
    h.step();
    EXPECT_EQ(g_log, (std::vector<std::string>{"a:first@1", "b:first@1", "a:frame@1", "b:frame@1", "a:after@1", "b:after@1"}));

    // A component made during a frame waits for the next one, and sees fields set right after creation.
    g_log.clear();
    h.at("/A").AddComponent<Spawner>();
    h.step();  // frame 2: the spawner's first frame; it makes a probe during its per-frame hook
    EXPECT_TRUE(logged("p:create@2"));
    EXPECT_FALSE(logged("made:first@2"));
    h.step();
    EXPECT_TRUE(logged("made:first@3"));
}

TEST_F(EngineTest, HiddenObjectsCreateOnFirstShowAndSequencesStopWhenHidden) {
    ASSERT_TRUE(h.loadSceneJson(R"({"objects": [
        {"name": "A", "active": false, "components": [{"type": "Probe", "label": "a"}]}]})"));
    EXPECT_TRUE(g_log.empty());
    h.step();
    EXPECT_TRUE(g_log.empty());
    GameObject* a = h.find("/A");
    a->SetActive(true);
    EXPECT_EQ(g_log, (std::vector<std::string>{"a:create@1", "a:enable@1"}));
    Probe* p = a->GetComponent<Probe>();
    struct Local { int* alive; ~Local() { --*alive; } };
    int alive = 0;
    auto seq = [](Probe* probe, int* live) -> Sequence {
        ++*live;
        Local l{live};
        while (true) {
            ++probe->counter;
            co_await Wait(0.1);
        }
    };
    p->StartSequence(seq(p, &alive));
    EXPECT_EQ(p->counter, 1);  // the first step runs at once
    EXPECT_EQ(alive, 1);
    h.stepSeconds(0.35);
    EXPECT_EQ(p->counter, 4);
    a->SetActive(false);
    EXPECT_EQ(alive, 0);  // its locals are destroyed
    h.stepSeconds(0.5);
    EXPECT_EQ(p->counter, 4);
}

TEST_F(EngineTest, SequencesFollowScaledTimeAndNest) {
    ASSERT_TRUE(h.loadSceneJson(R"({"objects": [{"name": "A", "components": [{"type": "Probe"}]}]})"));
    Probe* p = h.first<Probe>();
    auto child = [](Probe* probe) -> Sequence {
        co_await Wait(1.0);
        probe->counter += 10;
    };
    auto parent = [child](Probe* probe) -> Sequence {
        co_await child(probe);
        probe->counter += 1;
        co_await NextFrame();
        probe->counter += 1;
    };
    h.step();
    p->StartSequence(parent(p));
    Time::setTimeScale(0.5f);
    h.stepSeconds(1.9);  // 0.95 s of game time
    EXPECT_EQ(p->counter, 0);
    int frames = 0;
    while (p->counter == 0 && frames++ < 20) h.step();
    EXPECT_NEAR(Time::time(), 1.0 + 1 / 60.0, 1.0 / 60);  // woke once 1 s of game time had passed
    EXPECT_EQ(p->counter, 11);  // the parent went on at once when its child ended
    h.step();
    EXPECT_EQ(p->counter, 12);

    Time::setTimeScale(0.0f);  // paused: time waits never end
    p->counter = 0;
    p->StartSequence(child(p));
    h.stepSeconds(5);
    EXPECT_EQ(p->counter, 0);
    Time::setTimeScale(1.0f);
    h.stepSeconds(1.05);
    EXPECT_EQ(p->counter, 10);
}

TEST_F(EngineTest, RefsReadNullAfterDeferredDestroyAndDelayedDestroyIsATimer) {
    ASSERT_TRUE(h.loadSceneJson(R"({"objects": [{"name": "A", "children": [{"name": "Kid", "components": [{"type": "Probe", "label": "k"}]}]},
        {"name": "B"}]})"));
    Ref<GameObject> a = h.find("/A");
    Ref<Probe> kid = h.at("/A/Kid").GetComponent<Probe>();
    h.step();
    g_log.clear();
    Destroy(a.get());
    EXPECT_TRUE(a);  // deferred to the end of the frame
    h.step();
    EXPECT_FALSE(a);
    EXPECT_FALSE(kid);
    EXPECT_FALSE(logged("k:frame@2"));  // no callbacks once destruction was asked for
    EXPECT_TRUE(logged("k:destroy@2"));

    Ref<GameObject> b = h.find("/B");
    Destroy(b.get(), 1.0f);
    h.stepSeconds(0.9);
    EXPECT_TRUE(b);
    h.stepSeconds(0.2);
    EXPECT_FALSE(b);
}

TEST_F(EngineTest, DelayedCallsByNameAndEndWithTheirComponent) {
    ASSERT_TRUE(h.loadSceneJson(R"({"objects": [{"name": "A", "components": [{"type": "Probe"}]}, {"name": "B", "components": [{"type": "Probe"}]}]})"));
    Probe* a = h.at("/A").GetComponent<Probe>();
    Probe* b = h.at("/B").GetComponent<Probe>();
    a->Invoke("Bump", 1.0f);
    b->Invoke("Bump", 1.0f);
    h.stepSeconds(0.95);
    EXPECT_EQ(a->counter, 0);
    Destroy(b->gameObject());
    h.stepSeconds(0.1);
    EXPECT_EQ(a->counter, 1);
    h.stepSeconds(2);
    EXPECT_EQ(a->counter, 1);  // once
}

// A delayed call that falls due in the frame its component is destroyed in does not run: destruction waits
// for the frame's end, but the call is already dead.
TEST_F(EngineTest, ADelayedCallDueInTheFrameOfItsDestroyDoesNotRun) {
    ASSERT_TRUE(h.loadSceneJson(R"({"objects": [{"name": "A", "components": [{"type": "Probe"}]}]})"));
    Ref<Probe> a = h.at("/A").GetComponent<Probe>();
    h.step();
    a->Invoke("Bump", float(h.frameTime));  // due in the next frame
    Destroy(a->gameObject());               // which is also the frame it goes in
    h.step();
    EXPECT_FALSE(a);
    EXPECT_FALSE(logged("p:Bump@2"));
    EXPECT_EQ(h.engine.delayedCallCount(), 0u);
}

// A probe labelled "made" on a new child of the component's object.
Ref<Probe> makeProbeUnder(Component& c) {
    GameObject* o = c.gameObject()->scene()->createObject("Made", c.gameObject());
    Probe* made = o->AddComponent<Probe>();
    made->label = "made";
    return Ref<Probe>(made);
}

// Makes a probe in its own first-frame hook.
class FirstFrameSpawner : public Component {
public:
    Ref<Probe> made;
    void onFirstFrame() override { made = makeProbeUnder(*this); }
};

TEST_F(EngineTest, AComponentMadeInAFirstFrameHookWaitsForTheNextFrame) {
    h.engine.registry.add<FirstFrameSpawner>("FirstFrameSpawner");
    ASSERT_TRUE(h.loadSceneJson(R"({"objects": [{"name": "A", "components": [{"type": "FirstFrameSpawner"}]}]})"));
    h.step();  // the spawner's first frame: the probe is made while the first-frame hooks are being run
    EXPECT_TRUE(logged("p:create@1"));  // named after its creation
    EXPECT_FALSE(logged("made:first@1"));
    EXPECT_FALSE(logged("made:frame@1"));
    h.step();
    EXPECT_TRUE(logged("made:first@2"));
}

// Makes a probe at the end of its scene's load, as a level builds its town.
class LoadSpawner : public Component {
public:
    Ref<Probe> made;
    void onSceneLoaded() override { made = makeProbeUnder(*this); }
};

TEST_F(EngineTest, WhatASceneLoadedHookMakesIsThereAfterTheLoadAndCountsAsMadeInTheFirstFrame) {
    h.engine.registry.add<LoadSpawner>("LoadSpawner");
    ASSERT_TRUE(h.loadSceneJson(R"({"objects": [
        {"name": "A", "components": [{"type": "Probe", "label": "a"}, {"type": "LoadSpawner"}]},
        {"name": "Hidden", "active": false, "components": [{"type": "LoadSpawner"}]}]})"));
    // Made in the load, after everything the file built.
    EXPECT_EQ(g_log, (std::vector<std::string>{"a:create@0", "a:enable@0", "p:create@0", "p:enable@0"}));
    EXPECT_FALSE(h.at("/Hidden").GetComponent<LoadSpawner>()->made);  // hidden at the load: no hook, then or later
    g_log.clear();
    h.step();
    EXPECT_EQ(g_log, (std::vector<std::string>{"a:first@1", "a:frame@1", "a:after@1"}));
    g_log.clear();
    h.at("/Hidden").SetActive(true);
    h.step();
    EXPECT_TRUE(logged("made:first@2"));
    EXPECT_FALSE(h.at("/Hidden").GetComponent<LoadSpawner>()->made);
}

// Draws nothing; notes in the log when it was asked to draw, and which scene.
class LoggingRenderer final : public Renderer {
public:
    void render(Scene& s) override { g_log.push_back("render " + s.name() + "@" + std::to_string(Time::frameCount())); }
    bool capture(const std::string&) override { return false; }
};

TEST_F(EngineTest, TheFrameRendersAfterTheAfterAllHooksAndBeforeDestructionAndTheNextScene) {
    LoggingRenderer renderer;
    h.engine.renderer = &renderer;
    h.putFile("scenes/next.json", R"({"objects": [{"name": "B", "components": [{"type": "Probe", "label": "b"}]}]})");
    ASSERT_TRUE(h.loadSceneJson(R"({"objects": [{"name": "A", "components": [{"type": "Probe", "label": "a"}]}]})"));
    h.step();
    g_log.clear();
    // A frame that destroys what it drew and then loads another scene: the old scene is drawn as it stood,
    // and the new one is drawn first in the frame after, once its first-frame hooks have run.
    Destroy(h.find("/A"));
    h.engine.requestSceneLoad("next");
    h.step();
    h.step();
    h.engine.renderer = nullptr;
    EXPECT_EQ(g_log, (std::vector<std::string>{"render inline@2", "a:disable@2", "a:destroy@2", "b:create@2", "b:enable@2",
                                               "b:first@3", "b:frame@3", "b:after@3", "render next@3"}));
}

// Scene systems run in their own fixed order, whichever the scene's data happened to ask for first.
TEST_F(EngineTest, SceneSystemsKeepTheirRanksWhateverOrderTheyCameIn) {
    ASSERT_TRUE(h.loadSceneJson(R"({"objects": []})"));
    Scene& s = h.scene();
    s.system<UISystem>();
    s.system<RenderSettings>();
    s.system<CameraRig>();
    s.system<PhysicsWorld>();
    s.system<NavigationSystem>();
    s.system<RenderWorld>();
    std::vector<SystemRank> ranks;
    for (SceneSystem* sys : s.systems()) ranks.push_back(sys->rank());
    EXPECT_EQ(ranks, (std::vector<SystemRank>{SystemRank::Physics, SystemRank::Navigation, SystemRank::CameraRig, SystemRank::UI,
                                              SystemRank::RenderWorld, SystemRank::RenderSettings}));
    EXPECT_EQ(s.systems()[2], &s.system<CameraRig>());
}

TEST_F(EngineTest, TweensEndOnTheTargetOvershootAndCallBackOnce) {
    ASSERT_TRUE(h.loadSceneJson(R"({"objects": [{"name": "A", "components": [{"type": "Probe"}]}]})"));
    Probe* p = h.first<Probe>();
    float last = 0, peak = 0;
    int done = 0;
    Tween::value(p, 0.0f, 2.0f, 0.5f, Ease::ElasticOut).onUpdate([&](float v) { last = v; peak = std::max(peak, v); }).onComplete([&] { ++done; });
    float lin = -1;
    Tween::value(p, 10.0f, 20.0f, 1.0f).onUpdate([&](float v) { lin = v; });  // a second tween runs beside it
    h.stepSeconds(1.2);
    EXPECT_FLOAT_EQ(last, 2.0f);
    EXPECT_GT(peak, 2.0f);
    EXPECT_EQ(done, 1);
    EXPECT_FLOAT_EQ(lin, 20.0f);

    // A tween whose owner is destroyed ends quietly.
    int calls = 0;
    Tween::value(p, 0, 1, 1.0f).onUpdate([&](float) { ++calls; }).onComplete([&] { ++calls; });
    h.step();
    Destroy(p->gameObject());
    h.step();  // the owner lives to the end of this frame
    int before = calls;
    h.stepSeconds(2);
    EXPECT_EQ(calls, before);
    for (Ease e : {Ease::Linear, Ease::ElasticOut, Ease::ElasticIn, Ease::FlashIn}) {
        EXPECT_FLOAT_EQ(easeValue(e, 0), 0);
        EXPECT_FLOAT_EQ(easeValue(e, 1), 1);
    }
    EXPECT_LT(easeValue(Ease::FlashIn, 0.5f), 0.5f);  // accelerating
}

TEST_F(EngineTest, FieldsLoadByNameWithReferencesAndQueriesFollowThem) {
    ASSERT_TRUE(h.loadSceneJson(R"({"objects": [
        {"name": "A", "position": [1, 2, 3], "components": [{"type": "Probe", "label": "a", "counter": 7, "other": {"ref": "B/Kid"}}]},
        {"name": "B", "children": [{"name": "Kid", "components": [{"type": "Probe", "label": "kid", "speed": 2.5}]}]}]})"));
    Probe* a = h.at("/A").GetComponent<Probe>();
    ASSERT_TRUE(a->other);
    EXPECT_EQ(a->other->label, "kid");
    EXPECT_EQ(h.get({{"object", "/A"}, {"component", "Probe"}, {"field", "other.speed"}}), 2.5);
    EXPECT_EQ(h.get({{"object", "/A"}, {"component", "Probe"}, {"field", "other.@parent.@name"}}), "B");
    EXPECT_EQ(h.get({{"component", "Probe"}, {"field", "@position"}}), nlohmann::json({1, 2, 3}));
    h.set({{"object", "/A"}, {"component", "Probe"}, {"field", "counter"}}, 9);
    EXPECT_EQ(a->counter, 9);
    h.set({{"globals", "moneyAmount"}}, 500);
    EXPECT_EQ(h.get({{"globals", "moneyAmount"}}), 500);
}

// A template may name an object of the live scene: the data check, with no scene to look in, lets it be;
// an instance made in a scene finds it there.
TEST_F(EngineTest, ATemplateMayNameALiveSceneObjectThatTheCheckCannotSee) {
    h.putFile("templates/note.json", R"({"name": "Note", "components": [{"type": "Probe", "other": {"scene": "/Player"}}]})");
    DataReport r;
    EXPECT_TRUE(h.engine.data->validateAll(r)) << r.text();
    ASSERT_TRUE(h.loadSceneJson(R"({"objects": [{"name": "Player", "components": [{"type": "Probe"}]}]})"));
    Ref<GameObject> note = Instantiate(h.engine.data->templateRef("templates/note.json"), glm::vec3(0), glm::quat(1, 0, 0, 0));
    ASSERT_TRUE(note);
    EXPECT_EQ(note->GetComponent<Probe>()->other.get(), h.at("/Player").GetComponent<Probe>());
}

// A town the program generates (the benchmark's heavier towns) may be larger than any designer's file; the
// same town given as a designer's file is refused.
TEST_F(EngineTest, AGeneratedTownMayExceedTheDesignersLimitsAFileMayNot) {
    nlohmann::json town = {{"name", "Town"}, {"children", nlohmann::json::array()}};
    for (size_t i = 0; i <= dataLimits::kObjects; ++i) town["children"].push_back({{"name", "c"}});
    DataLibrary& data = *h.engine.data;
    data.putFile("templates/town.json", town.dump());
    DataReport refused;
    EXPECT_EQ(data.templ("templates/town.json", refused), nullptr);
    EXPECT_NE(refused.text().find("builds more than 50000 objects"), std::string::npos) << refused.text();
    data.putGenerated("templates/town.json", town, 2 * dataLimits::kObjects);
    DataReport taken;
    EXPECT_NE(data.templ("templates/town.json", taken), nullptr) << taken.text();
}

// Each broken input gives exactly one line naming file, object path, component and field.
TEST_F(EngineTest, BadDataIsRefusedWithOneLinePerFault) {
    struct Case { const char* json; const char* expected; };
    const Case cases[] = {
        {R"({"objects": [{"name": "A", "components": [{"type": "Nope"}]}]})", "scenes/inline.json: /A: Nope.type: unknown component type Nope"},
        {R"({"objects": [{"name": "A", "components": [{"type": "Probe", "lable": "x"}]}]})", "scenes/inline.json: /A: Probe.lable: unknown field"},
        {R"({"objects": [{"name": "A", "components": [{"type": "Probe", "counter": "x"}]}]})", "scenes/inline.json: /A: Probe.counter: expected a whole number, found \"x\""},
        {R"({"objects": [{"name": "A", "components": [{"type": "Probe", "counter": 500}]}]})", "scenes/inline.json: /A: Probe.counter: value 500.0 is outside 0.0 to 100.0"},
        {R"({"objects": [{"name": "A", "components": [{"type": "Probe", "other": {"ref": "Gone"}}]}]})", "scenes/inline.json: /A: Probe.other: reference {\"ref\":\"Gone\"} names no object"},
        {R"({"objects": [{"name": "A", "components": [{"type": "Probe", "other": {"scene": "/Gone"}}]}]})", "scenes/inline.json: /A: Probe.other: reference {\"scene\":\"/Gone\"} names no object in the scene"},
        {R"({"objects": [{"name": "A", "children": [{"name": "B", "postion": [1, 2, 3]}]}]})", "scenes/inline.json: /A/B: postion: unknown key"},
        {R"({"objects": [{"name": "A", "components": [{"type": "Probe", "speed": 1}]}, )", "scenes/inline.json: malformed JSON"},
    };
    for (const Case& c : cases) {
        DataReport r;
        EXPECT_FALSE(h.loadSceneJson(c.json, &r)) << c.json;
        ASSERT_EQ(r.errors().size(), 1u) << r.text();
        EXPECT_EQ(r.errors()[0].line().rfind(c.expected, 0), 0u) << r.errors()[0].line();
    }
    // All faults of one load together.
    DataReport r;
    EXPECT_FALSE(h.loadSceneJson(R"({"objects": [{"name": "A", "components": [{"type": "Probe", "x": 1, "y": 2}, {"type": "Q"}]}]})", &r));
    EXPECT_EQ(r.errors().size(), 3u);
    EXPECT_EQ(h.store.all().size(), 0u);  // nothing written
}

// Components found by a base they share, and by a type whose component part is not at its start.
class Panel : public Component {};
class PricePanel : public Panel {};
struct Tally {
    virtual ~Tally() = default;
    int count = 7;
};
class TallyBoard : public Tally, public Panel {};

TEST_F(EngineTest, GetComponentFindsBasesAndTypesWhoseComponentPartIsNotFirst) {
    ASSERT_TRUE(h.loadSceneJson(R"({"objects": []})"));
    GameObject* a = h.scene().createObject("A");
    GameObject* b = h.scene().createObject("B");
    auto* price = a->AddComponent<PricePanel>();
    auto* board = b->AddComponent<TallyBoard>();
    for (int round = 0; round < 2; ++round) {  // worked out once, then remembered: the same answers
        EXPECT_EQ(a->GetComponent<Panel>(), price);
        EXPECT_EQ(a->GetComponent<PricePanel>(), price);
        EXPECT_EQ(a->GetComponent<TallyBoard>(), nullptr);
        EXPECT_EQ(b->GetComponent<TallyBoard>(), board);
        EXPECT_EQ(b->GetComponent<Panel>(), static_cast<Panel*>(board));
        EXPECT_EQ(b->GetComponent<PricePanel>(), nullptr);
        ASSERT_NE(b->GetComponent<TallyBoard>(), nullptr);
        EXPECT_EQ(b->GetComponent<TallyBoard>()->count, 7);
    }
}

TEST(GlobalsTest, MoneySaturatesInsteadOfOverflowing) {
    EXPECT_EQ(Globals::addClamped(2147483000, 1000), 2147483647);
    EXPECT_EQ(Globals::addClamped(-2147483000, -1000), -2147483647 - 1);
    EXPECT_EQ(Globals::addClamped(5, -3), 2);
}

// Globals by name, as queries and the state hash read them.
nlohmann::json globalsNow() {
    struct Read : FieldVisitor {
        nlohmann::json out = nlohmann::json::object();
        void visit(const FieldInfo& f) override { out[f.name] = writeField(f); }
    } r;
    reflectGlobals(r);
    return r.out;
}
// Read as the test program loads, before any test has run.
const nlohmann::json kGlobalsAtStartup = globalsNow();

TEST(GlobalsTest, ResetRestoresTheStartUpValuesOfEveryField) {
    // Every field the header declares is described, or reset() would not restore it (nor a query read it).
    std::ifstream header(std::string(TWOFOLD_SOURCE_DIR) + "/core/Globals.h");
    std::string line;
    int fields = 0;
    while (std::getline(header, line)) {
        // static inline TYPE NAME = VALUE;
        std::istringstream words(line);
        std::string w1, w2, type, name, equals;
        if (!(words >> w1 >> w2 >> type >> name >> equals) || w1 != "static" || w2 != "inline" || equals != "=") continue;
        ++fields;
        EXPECT_TRUE(kGlobalsAtStartup.contains(name)) << name << " is not in reflectGlobals";
    }
    EXPECT_EQ(size_t(fields), kGlobalsAtStartup.size());
    EXPECT_EQ(kGlobalsAtStartup["currentLevel"], 1);
    EXPECT_EQ(kGlobalsAtStartup["loadingPanelActive"], true);

    {  // a game played for a while changes them
        Harness h;
        ASSERT_TRUE(h.loadScene("MainScene"));
        h.stepSeconds(2);
    }
    struct Scribble : FieldVisitor {
        void visit(const FieldInfo& f) override {
            if (f.kind == FieldKind::Int) *static_cast<int*>(f.ptr) += 7;
            if (f.kind == FieldKind::Bool) *static_cast<bool*>(f.ptr) = !*static_cast<bool*>(f.ptr);
        }
    } scribble;
    reflectGlobals(scribble);
    EXPECT_NE(globalsNow(), kGlobalsAtStartup);
    Globals::reset();
    EXPECT_EQ(globalsNow(), kGlobalsAtStartup);
}

}  // namespace

namespace {
// What a parent sees of its children when it is created.
class ChildWatcher : public Component {
public:
    bool childActiveAtCreate = false;
    void onCreate() override { childActiveAtCreate = gameObject()->child(0)->activeInHierarchy(); }
};

TEST(EngineActivation, AShownParentAlreadySeesItsShownChildrenWhenCreated) {
    Harness h;
    h.engine.registry.add<ChildWatcher>("ChildWatcher");
    ASSERT_TRUE(h.loadSceneJson(R"({"objects": [
        {"name": "P", "active": false, "components": [{"type": "ChildWatcher"}], "children": [{"name": "Kid"}]}]})"));
    GameObject* p = h.find("/P");
    p->SetActive(true);
    EXPECT_TRUE(p->GetComponent<ChildWatcher>()->childActiveAtCreate);
}
}  // namespace

// The game's draws are pinned to the generator's output, so a seed plays the same town on every platform
// and standard library; the large range also takes the redraw path.
TEST(RandomDraws, SameNumbersFromTheSameSeedEverywhere) {
    std::mt19937 g(1);
    std::vector<uint32_t> small, large;
    for (int i = 0; i < 8; ++i) small.push_back(Random::below(g, 10));
    for (int i = 0; i < 4; ++i) large.push_back(Random::below(g, 3000000000u));
    EXPECT_EQ(small, (std::vector<uint32_t>{4, 9, 7, 9, 0, 1, 3, 9}));
    EXPECT_EQ(large, (std::vector<uint32_t>{440267677, 708266928, 277015786, 1189742178}));
    const float units[] = {0.186260164f, 0.387910724f, 0.34556073f, 0.669746041f};
    for (float u : units) EXPECT_EQ(Random::unit(g), u);
}

TEST(RandomDraws, RangesStayInsideTheirBoundsAndReachEveryValue) {
    Harness h;
    Random::seed(5);
    std::vector<int> seen(7, 0);
    for (int i = 0; i < 7000; ++i) {
        const int v = Random::Range(-3, 4);
        ASSERT_GE(v, -3);
        ASSERT_LT(v, 4);
        ++seen[size_t(v + 3)];
    }
    for (int n : seen) EXPECT_NEAR(n, 1000, 150);  // evenly spread, not just in range
    EXPECT_EQ(Random::Range(5, 5), 5);
    EXPECT_EQ(Random::Range(5, 2), 5);
    for (int i = 0; i < 100; ++i) {
        const int wide = Random::Range(INT32_MIN, INT32_MAX);  // a span that does not fit in an int
        EXPECT_LT(wide, INT32_MAX);
        const float f = Random::Range(2.0f, -1.0f);  // reversed bounds are swapped
        EXPECT_GE(f, -1.0f);
        EXPECT_LE(f, 2.0f);
    }
    std::mt19937 g(9);
    EXPECT_EQ(Random::below(g, 0), 0u);
    EXPECT_EQ(Random::below(g, 1), 0u);
}

// Input events are taken in their order: a frame holds one change of the pointer, and the press frame
// reports where the finger went down. What the frame cannot tell apart waits for the next one.
TEST(EngineInput, EventsAreTakenInOrderOneChangeOfThePointerAFrame) {
    using K = InputEvent::Kind;
    struct Frame { bool down, held, up; glm::vec2 at; };
    struct Case {
        const char* what;
        std::vector<InputEvent> queued;  // all before the first frame
        std::vector<Frame> frames;
    } cases[] = {
        {"a press and a move press at the press point, then move",
         {{K::PointerDown, {10, 10}}, {K::PointerMove, {50, 10}}, {K::PointerMove, {80, 10}}},
         {{true, true, false, {10, 10}}, {false, true, false, {80, 10}}}},
        {"a quick tap is a press, then a release",
         {{K::PointerDown, {5, 5}}, {K::PointerUp, {5, 5}}},
         {{true, true, false, {5, 5}}, {false, false, true, {5, 5}}, {false, false, false, {5, 5}}}},
        {"moves while held collapse to the latest",
         {{K::PointerMove, {1, 1}}, {K::PointerMove, {2, 2}}},
         {{false, false, false, {2, 2}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Harness h;
        ASSERT_TRUE(h.loadSceneJson(R"({"objects": []})"));
        for (const InputEvent& e : c.queued) h.engine.queueInput(e);
        for (size_t i = 0; i < c.frames.size(); ++i) {
            h.step();
            const InputState& in = h.engine.input;
            EXPECT_EQ(in.pointerDown, c.frames[i].down) << "frame " << i;
            EXPECT_EQ(in.pointerHeld, c.frames[i].held) << "frame " << i;
            EXPECT_EQ(in.pointerUp, c.frames[i].up) << "frame " << i;
            EXPECT_EQ(in.pointer, c.frames[i].at) << "frame " << i;
        }
    }
    // Held, then a release and a re-press queued within one frame (a hitch).
    Harness h;
    ASSERT_TRUE(h.loadSceneJson(R"({"objects": []})"));
    h.pointerDown(10, 10);
    h.step();
    h.pointerUp(20, 20);
    h.pointerDown(30, 30);
    h.key("W");
    h.step();
    EXPECT_TRUE(h.engine.input.pointerUp);
    EXPECT_FALSE(h.engine.input.pointerHeld);
    EXPECT_EQ(h.engine.input.pointer, glm::vec2(20, 20));
    EXPECT_EQ(h.engine.carriedInput(), 2u) << "the press and the key wait for the next frame";
    h.step();
    EXPECT_TRUE(h.engine.input.pointerDown);
    EXPECT_EQ(h.engine.input.pointer, glm::vec2(30, 30));
    EXPECT_TRUE(Input::GetKeyDown("W"));
    EXPECT_EQ(h.engine.carriedInput(), 0u);
}
