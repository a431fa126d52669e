// The inspector: field editing through a headless Dear ImGui context (typed values reach the live field
// clamped to its range, and come back as the value a data file holds), "Save to data" (the edited value
// lands in its file, everything else byte for byte, and live reload takes it back), and the panels drawn
// over the shipped game.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <imgui.h>

#include "app/Session.h"
#include "app/inspector/DataEdits.h"
#include "app/inspector/FieldEditor.h"
#include "app/inspector/Inspector.h"
#include "platform/DataWatch.h"
#include "test_imgui.h"
#include "test_support.h"

namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace {
// A designer-facing type of every kind the editor draws; `speed` and `count` have ranges.
struct Tuning {
    float speed = 1.0f;
    int count = 3;
    bool on = false;
    std::string label = "hi";
    glm::vec3 offset{0, 1, 0};
    std::vector<float> table{1, 2};
    void reflect(FieldVisitor& v) {
        v.field("speed", speed, Range{0, 2});
        v.field("count", count, Range{0, 10});
        v.field("on", on);
        v.field("label", label);
        v.field("offset", offset);
        v.field("table", table);
    }
};

// Types `text` into the focusable widget `index` of the tuning's editor and presses Enter; the changes seen.
template <class T>
std::vector<FieldEditor::Change> typeInto(HeadlessImGui& ui, T& t, int index, const std::string& text, bool readOnly = false,
                                         std::vector<std::string>* refused = nullptr) {
    std::vector<FieldEditor::Change> seen;
    static int serial = 0;  // widgets of their own each time, as a new selection in the inspector has
    ++serial;
    auto draw = [&](bool focus) {
        ui.frame([&] {
            ImGui::PushID(serial);
            FieldEditor editor;
            editor.readOnly = readOnly;
            if (focus) ImGui::SetKeyboardFocusHere(index);
            t.reflect(editor);
            editor.finish();
            for (auto& c : editor.changes) seen.push_back(c);
            if (refused) refused->insert(refused->end(), editor.refused.begin(), editor.refused.end());
            ImGui::PopID();
        });
    };
    draw(false);  // whatever the last typing left active lets go
    draw(true);
    draw(false);
    for (char c : text) ImGui::GetIO().AddInputCharacter(c);
    draw(false);
    ImGui::GetIO().KeysDown[13] = true;
    draw(false);
    ImGui::GetIO().KeysDown[13] = false;
    draw(false);
    return seen;
}
}  // namespace

TEST(Inspector, TypedValuesReachTheFieldWithinItsRange) {
    HeadlessImGui ui;
    struct Case { int widget; const char* typed; float speed; int count; const char* change; } cases[] = {
        {0, "1.25", 1.25f, 3, "{\"speed\":1.25}"},
        {0, "7.5", 2.0f, 3, "{\"speed\":2.0}"},     // above the range: the greatest allowed
        {0, "-1", 0.0f, 3, "{\"speed\":0.0}"},
        {1, "42", 1.0f, 10, "{\"count\":10}"},
        {1, "4", 1.0f, 4, "{\"count\":4}"},
    };
    for (const Case& c : cases) {
        Tuning t;
        auto seen = typeInto(ui, t, c.widget, c.typed);
        EXPECT_FLOAT_EQ(t.speed, c.speed) << c.typed;
        EXPECT_EQ(t.count, c.count) << c.typed;
        ASSERT_FALSE(seen.empty()) << c.typed;
        ordered_json last = ordered_json::object();
        last[seen.back().field] = seen.back().value;
        EXPECT_EQ(last.dump(), c.change) << c.typed;
    }
    // Text and vectors, and a read-only editor that takes nothing.
    Tuning t;
    auto seen = typeInto(ui, t, 3, "bye");  // the check box is widget 2
    EXPECT_EQ(t.label, "bye") << "focus selects the whole text, typing replaces it";
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().value, "bye");
    seen = typeInto(ui, t, 5, "0.5");  // offset's y
    EXPECT_EQ(t.offset, glm::vec3(0, 0.5f, 0));
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().value.dump(), "[0,0.5,0]");
    Tuning locked;
    EXPECT_TRUE(typeInto(ui, locked, 0, "1.5", true).empty());
    EXPECT_FLOAT_EQ(locked.speed, 1.0f);
}

// Fields with no range of their own: what was typed must still fit the number the game keeps.
struct Unranged {
    float scale = 1.0f;
    int count = 3;
    glm::vec3 at{1, 2, 3};
    void reflect(FieldVisitor& v) {
        v.field("scale", scale);
        v.field("count", count);
        v.field("at", at);
    }
};

TEST(Inspector, ValuesPastWhatTheFieldHoldsAreRefusedAndTheFieldKeepsItsValue) {
    HeadlessImGui ui;
    struct Case { int widget; const char* typed; const char* why; } cases[] = {
        {0, "1e39", "expected a number, found 1e+39"},
        {0, "inf", nullptr},  // letters a number cell does not even let through
        {0, "nan", nullptr},
        {1, "99999999999", "expected a whole number from -2147483648 to 2147483647, found 99999999999"},
        {1, "-2147483649", "expected a whole number from -2147483648"},
        {2, "-1e39", "expected [x, y, z]"},
    };
    for (const Case& c : cases) {
        Unranged u;
        std::vector<std::string> refused;
        auto seen = typeInto(ui, u, c.widget, c.typed, false, &refused);
        EXPECT_TRUE(seen.empty()) << c.typed;
        EXPECT_EQ(u.scale, 1.0f) << c.typed;
        EXPECT_EQ(u.count, 3) << c.typed;
        EXPECT_EQ(u.at, glm::vec3(1, 2, 3)) << c.typed;
        if (!c.why) continue;
        ASSERT_FALSE(refused.empty()) << c.typed;
        EXPECT_NE(refused.back().find(c.why), std::string::npos) << refused.back();
    }
    Unranged u;
    auto seen = typeInto(ui, u, 1, "2147483647");
    EXPECT_EQ(u.count, 2147483647) << "the largest whole number is taken";
    seen = typeInto(ui, u, 0, "3.4e38");
    EXPECT_FLOAT_EQ(u.scale, 3.4e38f);
}

TEST(Inspector, AnEditThatNoFileCanHoldIsNeitherWrittenNorReportedSaved) {
    TempDir dir("twofold-inspector-nan");
    fs::create_directories(dir.path / "assets");
    const std::string text = "{\"type\": \"HoleUpgradeSettings\", \"holeSpeed\": [5, 6, 7]}\n";
    std::ofstream(dir.path / "assets/hole.json", std::ios::binary) << text;
    DataEdits edits;
    edits.record("assets/hole.json", "", "holeSpeed", ordered_json::array({5, std::numeric_limits<double>::infinity(), 7}));
    std::vector<std::string> errors;
    EXPECT_FALSE(edits.save(dir.str(), errors));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("assets/hole.json: /holeSpeed"), std::string::npos) << errors[0];
    EXPECT_EQ(readText(dir.path / "assets/hole.json"), text);
}

TEST(Inspector, AListIsSavedWhole) {
    FieldInfo f{"table", FieldKind::Float, nullptr};
    std::vector<float> table{5, 5.6f, 6.2f};
    f.ptr = &table;
    f.list = listOpsFor<float>();
    EXPECT_EQ(dataValue(f).dump(), "[5.0,5.6,6.2]");
    DataEdits edits;
    edits.record("assets/hole.json", "", "holeSpeed", dataValue(f));
    std::string out, error;
    ASSERT_TRUE(edits.apply("assets/hole.json", "{\"type\": \"HoleUpgradeSettings\", \"holeSpeed\": [5, 6, 7], \"holeTime\": [20]}\n", out, error));
    EXPECT_EQ(out, "{\"type\": \"HoleUpgradeSettings\", \"holeSpeed\": [5, 5.6, 6.2], \"holeTime\": [20]}\n")
        << "whole numbers stay whole where the file had them";
    EXPECT_FALSE(edits.apply("assets/hole.json", "{broken", out, error));
    DataEdits nested;
    nested.record("templates/x.json", "/children/3", "active", false);
    EXPECT_FALSE(nested.apply("templates/x.json", "{\"name\": \"X\", \"children\": []}\n", out, error));
    EXPECT_NE(error.find("/children/3 is not in the file"), std::string::npos) << error;
}

// The designer's round: a site's requirement changed on the live game, saved to its level template, and the
// game reloads it from the file.
TEST(Inspector, ASiteRequirementSavedToDataChangesOnlyThatLineAndComesBack) {
    ShippedDataCopy dir("twofold-inspector");
    GameSession session(dir.str());
    session.engine.data->keepOrigins(true);
    DataReport report;
    ASSERT_TRUE(session.validateData(report, "MainScene")) << report.text();
    ASSERT_TRUE(session.openSave(""));
    ASSERT_TRUE(session.engine.loadSceneNow("MainScene"));
    for (int i = 0; i < 60; ++i) session.frame();

    Component* site = nullptr;
    for (Component* c : session.engine.scene()->components())
        if (c && c->typeName() == "BuyBuild" && c->gameObject()->name == "Site0") { site = c; break; }
    ASSERT_TRUE(site);
    const DataLibrary::Origin* origin = session.engine.data->originOf(site);
    ASSERT_TRUE(origin);
    EXPECT_EQ(origin->file, "templates/levels/level1_area0.json");
    std::string pointer;
    ASSERT_TRUE(session.engine.data->pointerOf(*origin, pointer));
    EXPECT_EQ(pointer, "/children/0/components/0");

    fs::path file = dir.path / origin->file;
    std::string before = readText(file);
    DataEdits edits;
    edits.record(origin->file, pointer, "woodCountTotal", 8);
    std::vector<std::string> errors;
    ASSERT_TRUE(edits.save(dir.str(), errors)) << errors.front();
    EXPECT_TRUE(edits.empty());
    std::string after = readText(file);
    std::string expected = before;
    expected.replace(expected.find("\"woodCountTotal\": 3"), 19, "\"woodCountTotal\": 8");
    EXPECT_EQ(after, expected);

    DataWatch watch(session.engine);
    watch.log = [](const std::string&) {};
    ASSERT_TRUE(watch.apply({origin->file})) << watch.lastLine();
    for (int i = 0; i < 60; ++i) session.frame();  // the level is placed at the game manager's first frame
    nlohmann::json now;
    std::string error;
    ASSERT_TRUE(session.query.get({{"component", "BuyBuild"}, {"field", "woodCountTotal"}}, now, error)) << error;
    EXPECT_EQ(now, 8);
}

TEST(Inspector, ThePanelsDrawOverTheShippedGameWithoutAWindow) {
    GameSession session(std::string(TWOFOLD_SOURCE_DIR) + "/data");
    DataReport report;
    ASSERT_TRUE(session.validateData(report, "MainScene")) << report.text();
    ASSERT_TRUE(session.openSave(""));
    ASSERT_TRUE(session.engine.loadSceneNow("MainScene"));
    for (int i = 0; i < 30; ++i) session.frame();
    Inspector inspector(session, nullptr, nullptr);
    EXPECT_FALSE(session.engine.measurePhases) << "closed, it asks nothing of the frame";
    inspector.setOpen(true);  // no window: a context, no backends; the scene is built again with origins
    EXPECT_TRUE(session.engine.measurePhases);
    EXPECT_TRUE(session.engine.data->keepsOrigins());
    HeadlessImGui ui(ImGui::GetCurrentContext());
    GameObject* hole = nullptr;
    for (auto& o : session.engine.scene()->objects())
        if (o->componentByType("HoleController")) hole = o.get();
    ASSERT_TRUE(hole);
    inspector.select(hole);
    for (int i = 0; i < 3; ++i) {
        session.frame();
        ui.frame([&] { inspector.drawPanels(); });
    }
    EXPECT_EQ(inspector.selected(), hole);
    EXPECT_TRUE(inspector.edits().empty()) << "looking changes nothing";
}

TEST(Inspector, PauseStepAndSpeedGoThroughTheTimeFacade) {
    GameSession session(std::string(TWOFOLD_SOURCE_DIR) + "/data");
    session.openSave("");
    ASSERT_TRUE(session.engine.loadSceneNow("MainScene"));
    session.frame();
    double t0 = Time::time();
    Time::setPaused(true);
    for (int i = 0; i < 5; ++i) session.frame();
    EXPECT_EQ(Time::time(), t0) << "paused, no time passes";
    Time::stepFrame();
    session.frame();
    EXPECT_NEAR(Time::time() - t0, TimeState::kStepSeconds, 1e-6) << "a step lets one frame through";
    session.frame();
    EXPECT_NEAR(Time::time() - t0, TimeState::kStepSeconds, 1e-6);
    Time::setPaused(false);
    Time::setRealTimeScale(0.5f);
    double t1 = Time::time();
    session.frame();
    EXPECT_NEAR(Time::time() - t1, session.frameTime * 0.5, 1e-6) << "slow motion halves the real time given";
    EXPECT_FLOAT_EQ(Time::timeScale(), 1.0f) << "the game's own time scale is left alone";
}
