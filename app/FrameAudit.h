// FrameAudit: what the player sees in one frame, checked from the frame's own pixels. The frame is drawn
// offscreen with the game's renderer, then drawn again as id pictures (each pixel naming the mesh, text or
// interface element that shows there) to tell the texts, the hole or the character and what stands in front
// of them apart. Five checks:
//   contrast  every shown text against the colours right around its letters as drawn (an outline or a
//             backing counts, the ground behind counts when there is none): WCAG contrast 4.5:1, or 3:1 for
//             large text (an em of 24 px or more on a 540-wide screen);
//   whole     no shown text or world chip cut by the screen's edge, the safe area's insets or the top bar,
//             and none overlapping another shown text;
//   covered   no shown world text hidden for more than half a second by what is drawn over it (meshes, the
//             stack, the character, a card of the screen);
//   seen      the hole or the character at least half visible (its silhouette through what stands in front
//             counts), against the pixels it would have with nothing in front and no screen edge;
//   solid     the character's capsule never inside a solid building's box.
// A text counts as shown while it is drawn at a tenth of its opacity or more and holds it over three audited
// frames in a row, or at nine tenths or more while it fades: a text faded out on purpose, or on its way in or
// out, is not judged; one left pale is; nor is one under a screen panel fading in or out. Nor is a text too
// small to be read at all (an em under 9 px at 540 wide: a label of the other platform far off).
#pragma once
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class BoxCollider;
class CapsuleCollider;
class GameObject;
class GlRenderer;
class Scene;
class Window;

// What this frame's checks need to know of the game: the game's run names them (app/Audit.cpp), a test
// names its fixture's.
struct AuditSubjects {
    GameObject* seen = nullptr;  // must be half visible this frame (its shown mesh renderers); null for none
    std::string seenName;        // "hole", "character"
    const CapsuleCollider* character = nullptr;  // kept out of the solids (null: no solid check)
    std::vector<const BoxCollider*> solids;
    std::vector<glm::vec4> topBar;  // screen rectangles (x0, y0, x1, y1; pixels, y up) no world text may reach
    glm::vec2 insets{0.0f};         // the unsafe strips at the top and the bottom, pixels
};

struct AuditFailure {
    std::string check;  // contrast, whole, covered, seen, solid
    std::string what;   // the text, the object
    std::string why;
    double value = 0.0;  // the check's measure (a contrast ratio, a share seen, a depth inside)
    glm::ivec4 box{0};   // where on the screen, pixels (x0, y0, x1, y1), y up
};

class FrameAuditor {
public:
    // Opens a hidden window of `size` pixels (SDL's offscreen driver unless a video driver was chosen) and
    // the renderer for it; ready() says whether that worked.
    explicit FrameAuditor(glm::ivec2 size);
    ~FrameAuditor();
    bool ready(std::string* error = nullptr) const;
    glm::ivec2 size() const { return size_; }

    // Draws the scene's frame as it stands (the engine's screen must be this auditor's size) and checks
    // it; `time` in seconds tells how long a text has been covered. Failures come in check order.
    std::vector<AuditFailure> audit(Scene& scene, const AuditSubjects& subjects, double time);
    // The solid check alone (no drawing): the character's depth inside the deepest solid, when inside.
    static std::vector<AuditFailure> solidCheck(const AuditSubjects& subjects);
    // Forgets what was seen of the texts before (a new level, a new scene).
    void reset() { history_.clear(); }

    // The last frame as drawn (RGBA, bottom row first), and a part of it saved as a PNG, with a margin.
    const std::vector<uint8_t>& picture() const { return picture_; }
    bool writeCrop(const std::string& path, glm::ivec4 box, int margin = 24) const;

private:
    struct Seen {
        float opacity = -1.0f;
        glm::vec2 extent{0.0f};  // its letters' size on the screen
        double coveredSince = -1.0;
        uint64_t frame = 0;
        int held = 0;  // audited frames in a row it has held its opacity
    };
    glm::ivec2 size_;
    std::unique_ptr<Window> window_;
    std::unique_ptr<GlRenderer> renderer_;
    std::string error_;
    std::vector<uint8_t> picture_;
    // By the element's handle (slot and generation), not its address: a money text made as another goes may
    // take the gone one's memory, and must not take its history with it (its opacity, how long covered).
    std::unordered_map<uint64_t, Seen> history_;
    uint64_t frame_ = 0;
};

// WCAG's relative luminance of an sRGB colour (0..1 channels) and the contrast ratio of two luminances.
float relativeLuminance(glm::vec3 srgb);
float contrastRatio(float a, float b);
