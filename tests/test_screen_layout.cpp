// Every screen of the game laid out at the shapes it must hold at (phones of 9:16, 9:19.5 and 9:20, a 3:4
// tablet): nothing off screen, no text bigger than its box, no two texts or two buttons on top of each
// other, and the top bar clear of a tall phone's cut-out.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/Harness.h"
#include "platform/GameObject.h"
#include "platform/render/Font.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/SafeArea.h"
#include "platform/ui/Text.h"

namespace {

// An axis-aligned rectangle in pixels. It starts inside out, so the first add() sets both corners,
// and a box that never gets a point has area 0 and overlaps nothing.
struct Box {
    glm::vec2 lo{1e9f}, hi{-1e9f};
    void add(glm::vec2 p) { lo = glm::min(lo, p), hi = glm::max(hi, p); }
    // Each side is clamped before multiplying. Otherwise two boxes apart on both axes would give
    // two negative sides and a positive area.
    float area() const { return std::max(0.0f, hi.x - lo.x) * std::max(0.0f, hi.y - lo.y); }
    float overlap(const Box& o) const {
        // The shared part runs from the larger lo to the smaller hi. For x ranges 0..10 and 20..30
        // that is 20..10, a width of -10, which area() turns into 0.
        Box b{glm::max(lo, o.lo), glm::min(hi, o.hi)};
        return b.area();
    }
};

// A rectangle of an element's own space in screen pixels.
Box onScreen(const RectTransform& rt, glm::vec2 lo, glm::vec2 hi) {
    const glm::mat4 m = rt.transform().localToWorld();
    Box b;
    // All four corners go through the matrix, because under rotation two opposite corners no
    // longer bound the shape. The w of 1 lets the matrix's translation apply.
    for (glm::vec2 c : {lo, hi, glm::vec2(lo.x, hi.y), glm::vec2(hi.x, lo.y)}) b.add(glm::vec2(m * glm::vec4(c, 0, 1)));
    return b;
}

}  // namespace

// Loads the scene once and reuses it for 4 sizes times 11 screens, so each of the 44 rounds must
// first undo what the round before switched on or off. The EXPECT checks let one run report every
// misfit, while ASSERT stops where going on would dereference null.
TEST(ScreenLayout, EveryScreenHoldsAtEveryPhoneAndTabletShape) {
    Font* font = Font::standard();
    ASSERT_TRUE(font && font->loaded());
    Harness h;
    DataReport report;
    ASSERT_TRUE(h.loadScene("MainScene", &report)) << report.text();
    h.stepSeconds(6.5);  // the first loading panel is done
    GameObject* canvas = h.find("/Canvas");
    ASSERT_TRUE(canvas);
    // Each screen with what shows with it; the in-game bar is under the panels that open during play. A
    // leading "-" hides what play hides there: the stack-full notice comes in the character phase, which
    // has no timer pill.
    const std::vector<std::vector<std::string>> screens = {
        {"StartScreen", "StartScreen/SwipeHint"},
        {"InGame", "DropTheJunks"},
        {"InGame", "-InGame/Timer", "InGame/StackFull"},
        {"InGame", "WalkHint"},
        {"InGame", "CharacterUpgradePanel"},
        {"InGame", "HoleUpgradePanel"},
        {"InGame", "Celebration", "Celebration/Banner"},
        {"FinishScreen"},
        {"FailScreen"},
        {"PauseMenu"},
        {"LoadingPanel"},
    };
    std::vector<GameObject*> tops;
    for (Transform* t : canvas->transform.children()) tops.push_back(t->gameObject());
    UISystem& ui = h.scene().system<UISystem>();
    for (glm::ivec2 size : {glm::ivec2(1080, 1920), glm::ivec2(1080, 2340), glm::ivec2(1080, 2400), glm::ivec2(1536, 2048)}) {
        const glm::vec2 screen(size);
        for (const auto& shown : screens) {
            // A failure is labelled with the size and the last path of the entry, so the most
            // telling path belongs at the end of each list.
            SCOPED_TRACE(std::to_string(size.x) + "x" + std::to_string(size.y) + " " + shown.back());
            for (GameObject* o : tops) o->SetActive(false);
            // Hiding the top objects leaves their children's own flags alone, so nested paths
            // named in the table are put back here: "-" ones on, the others off. Without this the
            // Timer hidden for StackFull would stay hidden in the later InGame rounds.
            for (const auto& other : screens)
                for (const std::string& path : other)
                    if (path[0] == '-') h.find("/Canvas/" + path.substr(1))->SetActive(true);
                    else if (path.find('/') != std::string::npos) h.find("/Canvas/" + path)->SetActive(false);
            for (const std::string& path : shown) {
                const bool hide = path[0] == '-';
                GameObject* o = h.find("/Canvas/" + path.substr(hide ? 1 : 0));
                ASSERT_TRUE(o) << path;
                o->SetActive(!hide);
            }
            // Runs after the active flags are set and before any rectangle is read, so the boxes
            // below belong to this screen and this size.
            ui.layout(screen);
            const float scale = canvas->GetComponent<Canvas>()->scaleFactor(screen);
            std::vector<std::pair<std::string, Box>> texts, buttons;
            for (const UISystem::Element& e : ui.elements()) {
                GameObject* o = e.object.get();
                RectTransform* rt = o ? o->GetComponent<RectTransform>() : nullptr;
                const Canvas* c = e.canvas.get();
                if (!rt || !o->activeInHierarchy() || o == canvas) continue;
                if (!c || c->renderMode != CanvasRenderMode::ScreenSpaceOverlay) continue;  // in the world
                const bool hand = o->name == "Hand" || o->name == "HandPivot";  // swings on purpose
                const Box box = onScreen(*rt, rt->rectMin(), rt->rectMax());
                // Plain containers with neither an Image nor a Text may reach past the edges,
                // since nothing of theirs would be seen there.
                const bool drawn = o->GetComponent<Image>() || o->GetComponent<Text>();
                if (drawn && !hand) {
                    // One pixel of slack on each side absorbs rounding in the float transforms.
                    EXPECT_GE(box.lo.x, -1.0f) << o->path() << " off the left";
                    EXPECT_GE(box.lo.y, -1.0f) << o->path() << " off the bottom";
                    EXPECT_LE(box.hi.x, screen.x + 1.0f) << o->path() << " off the right";
                    EXPECT_LE(box.hi.y, screen.y + 1.0f) << o->path() << " off the top";
                }
                if (Text* t = o->GetComponent<Text>(); t && t->isActiveAndEnabled() && !t->text.empty()) {
                    // The text is laid out again with the component's own settings, and the size
                    // that comes back is compared with the box. The slack is 1% in width and 5% in
                    // height: a 200 by 100 box passes up to 202 by 105.
                    TextLayoutOptions opt;
                    opt.fontSize = t->fontSize;
                    opt.box = rt->size();
                    opt.anchor = t->alignment;
                    opt.wrap = t->wrap;
                    opt.lineSpacing = t->lineSpacing;
                    std::vector<GlyphQuad> quads;
                    const glm::vec2 laid = font->layout(t->text, opt, quads);
                    EXPECT_LE(laid.x, rt->size().x * 1.01f) << o->path() << " \"" << t->text << "\" is wider than its box";
                    EXPECT_LE(laid.y, rt->size().y * 1.05f) << o->path() << " \"" << t->text << "\" is taller than its box";
                    // Overlap between texts is judged by the glyphs and not the rectangles, so two
                    // wide boxes may cross as long as their letters stay apart.
                    Box ink;
                    for (const GlyphQuad& q : quads) {
                        // Glyph quads are measured from the box's lower left corner, so rectMin()
                        // moves them into the element's own space before the transform.
                        const Box g = onScreen(*rt, rt->rectMin() + q.p0, rt->rectMin() + q.p1);
                        ink.add(g.lo);
                        ink.add(g.hi);
                    }
                    // Objects named Shadow still have to fit their box, but are left out of the
                    // pairwise check.
                    if (!hand && o->name != "Shadow") texts.push_back({o->path(), ink});
                }
                // A button covering half the screen or more is not compared, as it would collide
                // with those lying over it. At 1080x1920 the limit is 1,036,800 square pixels.
                if (Button* b = o->GetComponent<Button>(); b && b->isActiveAndEnabled() && box.area() < 0.5f * screen.x * screen.y)
                    buttons.push_back({o->path(), box});
                // The top bar and the pause button stay clear of a tall phone's cut-out.
                if (o->name == "Money" || o->name == "Level" || o->name == "PauseButton") {
                    const SafeArea* safe = h.at("/Canvas/InGame").GetComponent<SafeArea>();
                    ASSERT_TRUE(safe);
                    // insets() is given the screen in canvas units, so pixels are divided by the
                    // scale going in and the result is multiplied back to pixels.
                    const float cut = safe->insets(screen / scale).x * scale;
                    // Integer form of "taller than 16:9". 1080x1920 gives 17280 on both sides and
                    // is not tall; 1080x2340 gives 21060 against 17280 and is. The inset must then
                    // exceed 4% of the height, 93.6 pixels here, or the check below would pass
                    // with no cut-out at all.
                    if (size.y * 9 > size.x * 16) {
                        EXPECT_GT(cut, 0.04f * screen.y);
                    }
                    // Screen y grows upward, so the cut-out is taken off the top edge at screen.y.
                    EXPECT_LE(box.hi.y, screen.y - cut + 1.0f) << o->path() << " under the cut-out";
                }
            }
            // Starting j at i + 1 tests each pair once and never a text against itself. Touching
            // edges pass, since less than one square pixel may be shared.
            for (size_t i = 0; i < texts.size(); ++i)
                for (size_t j = i + 1; j < texts.size(); ++j)
                    EXPECT_LT(texts[i].second.overlap(texts[j].second), 1.0f)
                        << texts[i].first << " and " << texts[j].first << " overlap";
            for (size_t i = 0; i < buttons.size(); ++i)
                for (size_t j = i + 1; j < buttons.size(); ++j)
                    EXPECT_LT(buttons[i].second.overlap(buttons[j].second), 1.0f)
                        << buttons[i].first << " and " << buttons[j].first << " overlap";
        }
    }
}
