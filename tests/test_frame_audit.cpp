// The frame audit's checks, each shown failing on a small town made to fail it and passing once the fault
// is mended: a pale label, a label pushed off the screen and two texts on top of each other, a label behind
// a box for longer than half a second, a box in front of the hole, a character pushed into a wall. Drawn
// offscreen (SDL's offscreen driver). Then level 1 played and audited whole at two screen sizes.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <tuple>

#include "app/Audit.h"
#include "app/FrameAudit.h"
#include "app/Harness.h"
#include "platform/GameObject.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/TextMesh.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "platform/ui/RectTransform.h"

namespace {

// The camera looks down on a pale square from 10 up and 10 back. On it: a label floating over the middle,
// the hole (a dark disc) behind it, a crate that can be put between the camera and either, a wall, the
// character's capsule beside it, and two texts on the screen.
const char* kTown = R"({"objects": [
    {"name": "Main", "position": [0, 10, -10], "rotation": [40, 0, 0], "tag": "MainCamera",
     "components": [{"type": "Camera", "farClipPlane": 200}]},
    {"name": "Sun", "rotation": [50, -30, 0], "components": [{"type": "Light"}]},
    {"name": "Ground", "components": [{"type": "MeshRenderer", "mesh": "plane", "meshSize": [60, 1, 60],
        "receiveShadow": true, "material": {"asset": "assets/audit_pale.json"}}]},
    {"name": "Label", "position": [0, 1.5, 0], "components": [{"type": "TextMesh", "text": "BAKERY",
        "characterSize": 0.5, "faceCamera": true, "color": [0.1, 0.1, 0.15, 1]}]},
    {"name": "Hole", "position": [0, 0.02, 4], "components": [{"type": "MeshRenderer", "mesh": "cylinder",
        "meshSize": [2.5, 0.04, 2.5], "castShadow": false, "material": {"asset": "assets/audit_dark.json"}}]},
    {"name": "Crate", "position": [30, 1, 30], "scale": [3, 3, 3], "components": [{"type": "MeshRenderer",
        "mesh": "box", "material": {"asset": "assets/audit_brown.json"}}]},
    {"name": "Wall", "position": [-5, 1, 2], "components": [{"type": "BoxCollider", "size": [2, 2, 2]}]},
    {"name": "Character", "position": [-2, 1, 2], "components": [{"type": "CapsuleCollider", "radius": 0.4,
        "height": 1.8}]},
    {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
        {"name": "One", "components": [{"type": "RectTransform", "anchoredPosition": [0, -700],
            "sizeDelta": [500, 120]}, {"type": "Text", "text": "READY", "fontSize": 70, "color": [0.1, 0.1, 0.15, 1]}]},
        {"name": "Two", "components": [{"type": "RectTransform", "anchoredPosition": [0, 700],
            "sizeDelta": [500, 120]}, {"type": "Text", "text": "STEADY", "fontSize": 70, "color": [0.1, 0.1, 0.15, 1]}]}]}]})";

struct FrameAuditTest : ::testing::Test {
    static void SetUpTestSuite() { setenv("SDL_VIDEODRIVER", "offscreen", 1); }

    Harness h{screen()};
    std::unique_ptr<FrameAuditor> auditor;
    double time = 0.0;
    int shots = 0;

    static HarnessOptions screen() {
        HarnessOptions o;
        o.screen = {540, 960};
        return o;
    }
    void SetUp() override {
        h.putFile("assets/audit_pale.json", R"({"type": "Material", "color": [0.93, 0.92, 0.88, 1], "unlit": true})");
        h.putFile("assets/audit_dark.json", R"({"type": "Material", "color": [0.05, 0.05, 0.08, 1], "unlit": true})");
        h.putFile("assets/audit_brown.json", R"({"type": "Material", "color": [0.55, 0.35, 0.2, 1]})");
        ASSERT_TRUE(h.loadSceneJson(kTown));
        h.step(2);
        auditor = std::make_unique<FrameAuditor>(glm::ivec2(540, 960));
        std::string error;
        ASSERT_TRUE(auditor->ready(&error)) << error;
    }
    void TearDown() override { auditor.reset(); }

    GameObject* find(const char* path) { return h.find(path); }
    AuditSubjects subjects() {
        AuditSubjects s;
        s.character = find("/Character")->GetComponent<CapsuleCollider>();
        s.solids.push_back(find("/Wall")->GetComponent<BoxCollider>());
        return s;
    }
    // The checks that failed in a frame audited after `seconds` more of play.
    std::vector<AuditFailure> audit(const AuditSubjects& s, double seconds = 0.2) {
        h.stepSeconds(seconds);
        time += seconds;
        auto failures = auditor->audit(h.scene(), s, time);
        // The frames, to be looked at: TWOFOLD_RENDER_OUT keeps them.
        if (const char* dir = std::getenv("TWOFOLD_RENDER_OUT"))
            auditor->writeCrop(std::string(dir) + "/audit_" + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                                   "_" + std::to_string(++shots) + ".png",
                               {0, 0, 540, 960}, 0);
        return failures;
    }
    static std::vector<AuditFailure> of(const std::vector<AuditFailure>& all, const std::string& check) {
        std::vector<AuditFailure> out;
        for (const AuditFailure& f : all)
            if (f.check == check) out.push_back(f);
        return out;
    }
    static std::string list(const std::vector<AuditFailure>& all) {
        std::string t;
        for (const AuditFailure& f : all) t += f.check + ": " + f.what + ": " + f.why + "\n";
        return t;
    }
};

TEST_F(FrameAuditTest, TheFixtureTownPassesEveryCheck) {
    AuditSubjects s = subjects();
    s.seen = find("/Hole");
    s.seenName = "hole";
    audit(s);
    auto failures = audit(s);
    EXPECT_TRUE(failures.empty()) << list(failures);
}

TEST_F(FrameAuditTest, APaleLabelFailsContrastAsDrawnAndAFadedOutOneIsNotJudged) {
    TextMesh* label = find("/Label")->GetComponent<TextMesh>();
    struct Case { glm::vec4 color; bool fails; const char* what; };
    const Case cases[] = {
        {{0.80f, 0.80f, 0.80f, 1.0f}, true, "pale grey on the pale ground"},
        {{0.10f, 0.10f, 0.15f, 0.3f}, true, "dark but left at 0.3 opacity: pale as drawn"},
        {{0.10f, 0.10f, 0.15f, 0.05f}, false, "faded out on purpose: not shown"},
        {{0.10f, 0.10f, 0.15f, 1.0f}, false, "dark and whole"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        label->color = c.color;
        audit(subjects());
        audit(subjects());  // the opacity holds over two audited frames: shown
        auto failures = of(audit(subjects()), "contrast");
        EXPECT_EQ(!failures.empty(), c.fails) << list(failures);
        if (!failures.empty()) {
            EXPECT_NE(failures[0].what.find("BAKERY"), std::string::npos);
            EXPECT_LT(failures[0].value, 3.0);
        }
    }
    // White on the pale ground fails; in a dark outline, or on a dark backing, it reads.
    label->color = {0.97f, 0.97f, 0.97f, 1.0f};
    EXPECT_FALSE(of(audit(subjects()), "contrast").empty()) << "white on the pale ground";
    label->outlineColor = {0.1f, 0.1f, 0.15f, 1.0f};
    EXPECT_TRUE(of(audit(subjects()), "contrast").empty()) << "white in a dark outline";
    label->outlineWidth = 1.0f;
    EXPECT_FALSE(of(audit(subjects()), "contrast").empty()) << "an outline of a pixel: the ground shows round it";
    label->outlineColor = glm::vec4(0.0f);
    GameObject* plate = find("/Crate");
    plate->transform.setPosition({0, 0.5f, 1.2f});  // just behind the label, as the camera sees it
    plate->transform.setLocalScale({4, 2, 0.3f});
    auto failures = audit(subjects());
    EXPECT_TRUE(of(failures, "contrast").empty()) << list(failures);
}

// A floating money text goes and the next is made in its place, often in the very memory the last one
// held: the new one, on its way in at 0.4, is not the old one held at 0.4. Once it holds, it is judged.
TEST_F(FrameAuditTest, ATextMadeWhereAGoneOneWasDoesNotTakeItsHistory) {
    find("/Label")->SetActive(false);
    GameObject* money = h.scene().createObject("Money");
    money->transform.setPosition({0, 1.5f, 0});
    h.scene().makeLive(money);
    auto make = [&] {
        TextMesh* t = money->AddComponent<TextMesh>();
        t->text = "5$";
        t->characterSize = 0.5f;
        t->faceCamera = true;
        t->color = {0.8f, 0.8f, 0.8f, 0.4f};  // pale grey: unreadable once it holds
        return t;
    };
    TextMesh* text = make();
    EXPECT_TRUE(of(audit(subjects()), "contrast").empty()) << "new at 0.4: on its way in";
    for (int round = 0; round < 8; ++round) {  // (the sanitizers' allocator never hands the same memory back)
        const void* gone = text;
        money->removeComponent(text);
        h.scene().flushDestroyed(h.engine.time.time);
        text = make();
        auto failures = audit(subjects());
        EXPECT_TRUE(of(failures, "contrast").empty()) << list(failures) << (gone == text ? "(in the gone text's memory)" : "");
    }
    EXPECT_TRUE(of(audit(subjects()), "contrast").empty()) << "the same twice: perhaps by chance";
    EXPECT_EQ(of(audit(subjects()), "contrast").size(), 1u) << "held at 0.4: pale as drawn";
}

// A money text fading out as its clearance fades it back in can be drawn at 0.130 and then 0.138: not held
// (it goes on to 0.3). A text held over three audited frames is.
TEST_F(FrameAuditTest, AnOpacityTheSameTwiceByChanceIsNotHeld) {
    TextMesh* label = find("/Label")->GetComponent<TextMesh>();
    label->color = {0.8f, 0.8f, 0.8f, 0.5f};
    audit(subjects());
    for (float a : {0.13f, 0.138f, 0.3f, 0.3f}) {
        label->color.a = a;
        EXPECT_TRUE(of(audit(subjects()), "contrast").empty()) << a;
    }
    EXPECT_EQ(of(audit(subjects()), "contrast").size(), 1u) << "held at 0.3";
}

// A white veil fading off the screen over READY (the loading panel leaving the start screen) washes it out
// only on its way: READY is judged once the veil holds, and held at 0.43 it cannot be read.
TEST_F(FrameAuditTest, ATextUnderAPanelFadingAwayIsJudgedOnceThePanelHolds) {
    find("/Canvas/One")->GetComponent<Text>()->fontSize = 40;  // small text: 4.5:1
    GameObject* veil = h.scene().createObject("Veil", find("/Canvas"));
    RectTransform* rect = veil->AddComponent<RectTransform>();
    rect->anchoredPosition = {0, -700};
    rect->sizeDelta = {540, 200};
    rect->fieldsChanged();
    Image* image = veil->AddComponent<Image>();
    image->color = {1, 1, 1, 0.49f};  // under half: it hides nothing, it pales
    audit(subjects());
    for (float a : {0.46f, 0.43f}) {
        image->setAlpha(a);
        auto failures = of(audit(subjects()), "contrast");
        EXPECT_TRUE(failures.empty()) << "the veil at " << a << " on its way out\n" << list(failures);
    }
    auto failures = of(audit(subjects()), "contrast");
    ASSERT_EQ(failures.size(), 1u) << "held at 0.43";
    EXPECT_NE(failures[0].what.find("READY"), std::string::npos) << failures[0].what;
}

// A dark banner on the screen over the most of BAKERY hides that part; the tops of its letters that show
// read as well as ever: the banner's edge is not what they are read against.
TEST_F(FrameAuditTest, AScreenBannerOverALabelIsNotWhatTheRestIsReadAgainst) {
    GameObject* banner = h.scene().createObject("Banner", find("/Canvas"));
    RectTransform* rect = banner->AddComponent<RectTransform>();
    rect->anchoredPosition = {0, -50};
    rect->sizeDelta = {400, 120};
    rect->fieldsChanged();
    banner->AddComponent<Image>()->color = {0.1f, 0.1f, 0.15f, 1};
    audit(subjects());
    auto failures = audit(subjects());
    EXPECT_TRUE(of(failures, "contrast").empty()) << list(failures);
}

// A panel shrinking away after a purchase takes its texts with it: pale grey READY is not judged while it
// shrinks, and is once it holds its size.
TEST_F(FrameAuditTest, AScreenTextGrowingOrShrinkingIsJudgedOnceSettled) {
    Text* ready = find("/Canvas/One")->GetComponent<Text>();
    ready->color = {0.8f, 0.8f, 0.8f, 1};
    audit(subjects());
    for (float size : {60.0f, 50.0f, 40.0f}) {
        ready->fontSize = size;
        auto failures = of(audit(subjects()), "contrast");
        EXPECT_TRUE(failures.empty()) << "shrinking to " << size << "\n" << list(failures);
    }
    auto failures = of(audit(subjects()), "contrast");
    ASSERT_EQ(failures.size(), 1u) << "settled";
    EXPECT_NE(failures[0].what.find("READY"), std::string::npos);
}

TEST_F(FrameAuditTest, ALabelPushedOffTheScreenOrOntoAnotherTextIsNotWhole) {
    EXPECT_TRUE(of(audit(subjects()), "whole").empty());
    // Pushed right until the screen's edge cuts it.
    find("/Label")->transform.setPosition({4.0f, 1.5f, 0});
    auto cut = of(audit(subjects()), "whole");
    ASSERT_EQ(cut.size(), 1u) << list(cut);
    EXPECT_NE(cut[0].what.find("BAKERY"), std::string::npos);
    EXPECT_NE(cut[0].why.find("side"), std::string::npos);
    // Under the top bar and inside the unsafe strip at the top.
    find("/Label")->transform.setPosition({0, 1.5f, 0});
    AuditSubjects s = subjects();
    s.topBar.push_back({0, 450, 540, 960});
    EXPECT_NE(list(audit(s)).find("cut by the top bar"), std::string::npos);
    s.topBar.clear();
    s.insets = {600, 0};
    EXPECT_NE(list(audit(s)).find("cut by the top inset"), std::string::npos);
    // Two texts on one spot.
    RectTransform* two = find("/Canvas/Two")->GetComponent<RectTransform>();
    two->anchoredPosition = {0, -690};
    two->fieldsChanged();
    audit(subjects());
    auto overlap = of(audit(subjects()), "whole");
    ASSERT_EQ(overlap.size(), 1u) << list(overlap);
    EXPECT_NE(overlap[0].why.find("overlaps \"STEADY\""), std::string::npos) << overlap[0].why;
}

TEST_F(FrameAuditTest, ALabelBehindACrateIsCoveredOnlyAfterHalfASecond) {
    GameObject* crate = find("/Crate");
    crate->transform.setPosition({0, 4.5f, -3.5f});  // between the camera and the label
    crate->transform.setLocalScale({4, 2, 1});
    EXPECT_TRUE(of(audit(subjects(), 0.2), "covered").empty()) << "just covered";
    EXPECT_TRUE(of(audit(subjects(), 0.2), "covered").empty()) << "0.2 s";
    EXPECT_TRUE(of(audit(subjects(), 0.2), "covered").empty()) << "0.4 s";
    auto covered = of(audit(subjects(), 0.2), "covered");
    ASSERT_EQ(covered.size(), 1u) << "0.6 s";
    EXPECT_NE(covered[0].why.find("the scenery's meshes"), std::string::npos) << covered[0].why;
    crate->transform.setPosition({30, 1, 30});
    EXPECT_TRUE(of(audit(subjects(), 0.2), "covered").empty()) << "uncovered";
}

TEST_F(FrameAuditTest, TheHoleBehindACrateIsUnseenUnlessItShowsThrough) {
    AuditSubjects s = subjects();
    s.seen = find("/Hole");
    s.seenName = "hole";
    GameObject* crate = find("/Crate");
    crate->transform.setPosition({0, 4, -1});  // between the camera and the hole
    crate->transform.setLocalScale({5, 3, 1});
    find("/Label")->SetActive(false);
    auto unseen = of(audit(s), "seen");
    ASSERT_EQ(unseen.size(), 1u);
    EXPECT_LT(unseen[0].value, 0.5);
    find("/Hole")->GetComponent<MeshRenderer>()->showThrough = true;
    EXPECT_TRUE(of(audit(s), "seen").empty()) << "its silhouette shows through the crate";
    // Pushed mostly past the screen's side, it is not seen either.
    find("/Hole")->GetComponent<MeshRenderer>()->showThrough = false;
    crate->transform.setPosition({30, 1, 30});
    find("/Hole")->transform.setPosition({6.2f, 0.02f, 4});
    EXPECT_EQ(of(audit(s), "seen").size(), 1u);
}

TEST_F(FrameAuditTest, ACharacterPushedIntoAWallIsCaughtBySolid) {
    GameObject* character = find("/Character");
    struct Case { glm::vec3 at; bool inside; const char* what; };
    const Case cases[] = {
        {{-2.0f, 1, 2}, false, "well beside the wall"},
        {{-3.62f, 1, 2}, false, "touching its face"},
        {{-3.8f, 1, 2}, true, "a little into it"},
        {{-5.0f, 1, 2}, true, "in its middle"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        character->transform.setPosition(c.at);
        auto solid = FrameAuditor::solidCheck(subjects());
        EXPECT_EQ(solid.size(), c.inside ? 1u : 0u);
        if (!solid.empty()) {
            EXPECT_EQ(solid[0].what, "Wall");
        }
    }
    EXPECT_EQ(of(audit(subjects()), "solid").size(), 1u) << "the frame's audit runs it too";
}

TEST(FrameAuditOptions, LevelsAndSizesAreReadOrRefused) {
    std::vector<int> levels;
    EXPECT_TRUE(parseAuditLevels("1-3,7", levels));
    EXPECT_EQ(levels, (std::vector<int>{1, 2, 3, 7}));
    for (const char* bad : {"", "0", "3-1", "1-", "x", "1,,2"}) EXPECT_FALSE(parseAuditLevels(bad, levels)) << bad;
    std::vector<glm::ivec2> sizes;
    EXPECT_TRUE(parseAuditSizes("540x960,720x960", sizes));
    EXPECT_EQ(sizes, (std::vector<glm::ivec2>{{540, 960}, {720, 960}}));
    for (const char* bad : {"", "540", "540x", "x960", "540x960,", "10x10"}) EXPECT_FALSE(parseAuditSizes(bad, sizes)) << bad;
    EXPECT_NEAR(contrastRatio(relativeLuminance({1, 1, 1}), relativeLuminance({0, 0, 0})), 21.0f, 1e-3f);
    EXPECT_NEAR(contrastRatio(relativeLuminance({0.5f, 0.5f, 0.5f}), relativeLuminance({1, 1, 1})), 3.98f, 0.02f);
}

}  // namespace

namespace {
// The audit of whole levels as the command line runs it: its report, and what it exits with.
struct AuditRun {
    int exit = -1;
    nlohmann::json report;
};
AuditRun runAuditCommand(const std::string& args) {
    std::string command = std::string("SDL_VIDEODRIVER=offscreen ") + TWOFOLD_BINARY + " --headless --audit " + args;
    AuditRun run;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return run;
    std::string out;
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
    int status = pclose(p);
    run.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.report = nlohmann::json::parse(out, nullptr, false);
    return run;
}
std::string failuresOf(const nlohmann::json& report) {
    std::string t;
    if (!report.is_object()) return "no report";
    for (auto& [check, c] : report["checks"].items())
        for (auto& [what, frames] : c["failingThings"].items()) t += check + ": " + what + " (" + frames.dump() + " frames)\n";
    for (auto& e : report["errors"]) t += e.get<std::string>() + "\n";
    return t;
}
}  // namespace

// Level 1 at 9:16 and 9:20, every half second of play: nothing unreadable, cut, covered, hidden or inside a
// wall; the fixtures above show each check failing and passing. A size to a test, so that ctest runs the two
// side by side.
struct FrameAuditLevelOne : ::testing::TestWithParam<const char*> {};
TEST_P(FrameAuditLevelOne, IsClean) {
    AuditRun run = runAuditCommand(std::string("--levels 1 --sizes ") + GetParam() + " --every 30");
    ASSERT_TRUE(run.report.is_object()) << "no JSON report";
    EXPECT_EQ(run.exit, 0) << failuresOf(run.report);
    EXPECT_GT(run.report["checks"]["contrast"]["framesAudited"].get<long>(), 150);
}
INSTANTIATE_TEST_SUITE_P(FrameAuditLevels, FrameAuditLevelOne, ::testing::Values("540x960", "540x1200"),
                         [](const ::testing::TestParamInfo<const char*>& size) { return std::string("At") + size.param; });

// All ten levels at the four phone shapes, every 10th frame: TWOFOLD_LONG=1. A level at a size to a test,
// so that ctest runs them side by side (level 10 alone plays for about eight minutes of game time).
struct FrameAuditLongForm : ::testing::TestWithParam<std::tuple<int, const char*>> {};
TEST_P(FrameAuditLongForm, IsClean) {
    if (!std::getenv("TWOFOLD_LONG")) GTEST_SKIP() << "the long form: TWOFOLD_LONG=1";
    auto [level, size] = GetParam();
    AuditRun run = runAuditCommand("--every 10 --levels " + std::to_string(level) + " --sizes " + size);
    ASSERT_TRUE(run.report.is_object()) << "no JSON report";
    EXPECT_EQ(run.exit, 0) << failuresOf(run.report);
}
INSTANTIATE_TEST_SUITE_P(EveryLevelAndSize, FrameAuditLongForm,
                         ::testing::Combine(::testing::Range(1, 11),
                                            ::testing::Values("540x960", "540x1170", "540x1200", "720x960")),
                         [](const auto& run) {
                             return "L" + std::to_string(std::get<0>(run.param)) + "_" + std::get<1>(run.param);
                         });

// The report names what failed, with its level, size, time and picture, and the run exits 1. Each level is
// played from its own start (a level after the first is not taken as won already).
TEST(FrameAuditLevels, ALevelsFailuresAreReportedWithTheirPictures) {
    std::string shots = ::testing::TempDir() + "/audit_shots";
    AuditRun run = runAuditCommand("--levels 1,3 --sizes 540x960 --every 60 --seconds 30 --audit-shots " + shots);
    ASSERT_TRUE(run.report.is_object()) << "no JSON report";
    ASSERT_EQ(run.report["runs"].size(), 2u);
    for (auto& r : run.report["runs"]) EXPECT_GE(r["framesDrawn"].get<long>(), 25) << r.dump();
    EXPECT_EQ(run.exit, 1) << "neither level is won in 30 s";
    EXPECT_EQ(run.report["errors"].size(), 2u);
    bool pictured = false, failed = false;
    for (auto& [check, c] : run.report["checks"].items()) {
        EXPECT_GT(c["framesAudited"].get<long>(), 0) << check;
        for (auto& w : c["worst"]) {
            failed = true;
            EXPECT_TRUE(w["level"] == 1 || w["level"] == 3);
            EXPECT_EQ(w["size"], "540x960");
            EXPECT_TRUE(w.contains("time") && w.contains("what") && w.contains("box"));
            if (w.contains("shot")) pictured = pictured || std::filesystem::exists(w["shot"].get<std::string>());
        }
    }
    EXPECT_EQ(pictured, failed) << "a failed check comes with its cropped picture";
}
