// Game-state notifications: the one-frame attach delay, attachment order, duplicates and removal.
#include <gtest/gtest.h>

#include "app/Harness.h"
#include "core/ObserverSystem.h"

using namespace ObserverSystem;

namespace {

std::vector<std::string> g_heard;

class TestSubject : public Subject {
public:
    void onFirstFrame() override { OnInit(); }
};

class TestObserver : public Observer {
public:
    std::string label = "o";
    bool registerTwice = false;
    void reflect(FieldVisitor& v) override { v.field("label", label); v.field("registerTwice", registerTwice); }
    void onFirstFrame() override {
        ObserverManager::Instance()->RegisterObserver(this, SubjectType::GameState);
        if (registerTwice) ObserverManager::Instance()->RegisterObserver(this, SubjectType::GameState);
    }
    void OnNotify(NotificationType n) override { g_heard.push_back(label + ":" + std::to_string(int(n))); }
};

struct ObserverTest : ::testing::Test {
    Harness h;
    void SetUp() override {
        g_heard.clear();
        h.engine.registry.add<TestSubject>("TestSubject");
        h.engine.registry.add<TestObserver>("TestObserver");
    }
    Subject* subject(const std::string& path) { return h.find(path)->GetComponent<Subject>(); }
};

TEST_F(ObserverTest, ObserversAttachOneFrameLaterToEverySubjectPresentAtStart) {
    // The observers come first in the scene, so their first frames run before the subjects'.
    ASSERT_TRUE(h.loadSceneJson(R"({"objects": [
        {"name": "Hub", "components": [{"type": "ObserverManager"}]},
        {"name": "A", "components": [{"type": "TestObserver", "label": "a"}]},
        {"name": "B", "components": [{"type": "TestObserver", "label": "b", "registerTwice": true}]},
        {"name": "UI", "components": [{"type": "TestSubject"}]},
        {"name": "Debug", "components": [{"type": "TestSubject"}]}]})"));
    h.step();  // first frames: registrations asked for
    subject("/UI")->Notify(NotificationType::Start);
    EXPECT_TRUE(g_heard.empty());  // too early: nobody is attached yet
    h.step();
    subject("/UI")->Notify(NotificationType::Win);
    EXPECT_EQ(g_heard, (std::vector<std::string>{"a:0", "b:0", "b:0"}));  // attachment order, twice for b
    g_heard.clear();
    subject("/Debug")->Notify(NotificationType::Fail);  // the second subject reaches the same observers
    EXPECT_EQ(g_heard.size(), 3u);

    // Removing takes the first occurrence from every subject.
    g_heard.clear();
    ObserverManager::Instance()->RemoveObserver(h.at("/B").GetComponent<TestObserver>());
    subject("/UI")->Notify(NotificationType::Start);
    EXPECT_EQ(g_heard, (std::vector<std::string>{"a:2", "b:2"}));
}

TEST_F(ObserverTest, LateSubjectsAndDestroyedObserversAreSafe) {
    ASSERT_TRUE(h.loadSceneJson(R"({"objects": [
        {"name": "Hub", "components": [{"type": "ObserverManager"}]},
        {"name": "A", "components": [{"type": "TestObserver", "label": "a"}]},
        {"name": "UI", "components": [{"type": "TestSubject"}]}]})"));
    h.step(3);
    // A subject created later does not get observers that attached before it registered.
    GameObject* late = h.scene().createObject("Late");
    late->AddComponent<TestSubject>();
    h.scene().makeLive(late);
    h.step(3);
    late->GetComponent<Subject>()->Notify(NotificationType::Win);
    EXPECT_TRUE(g_heard.empty());
    // An observer destroyed after attaching is skipped, not called.
    Destroy(h.find("/A"));
    h.step();
    subject("/UI")->Notify(NotificationType::Win);
    EXPECT_TRUE(g_heard.empty());
    // Removing from a subject that never had observers does nothing.
    late->GetComponent<Subject>()->RemoveObserver(nullptr);
    ObserverManager::Instance()->RemoveSubject(late->GetComponent<Subject>());
    ObserverManager::Instance()->RemoveSubject(late->GetComponent<Subject>());
}

}  // namespace
