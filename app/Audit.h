// The frame audit of whole levels: `twofold --headless --audit`. Each level is played from its start by the
// automatic player at each screen size; every K-th frame is drawn offscreen and checked (FrameAudit.h), and
// the solid check runs on every frame. The report is JSON on stdout: per check the frames audited and
// failed and the worst cases, each with its level, size, time and a cropped picture in the shots folder.
#pragma once
#include <cstdint>
#include <glm/glm.hpp>
#include <string>
#include <vector>

#include "app/FrameAudit.h"

class Scene;

struct AuditOptions {
    std::string dataDir;
    std::vector<int> levels{1};
    std::vector<glm::ivec2> sizes{{540, 960}, {540, 1200}};
    uint32_t seed = 1;
    int every = 10;
    std::string shotsDir;     // cropped pictures of the worst cases (none when empty)
    double maxSeconds = 900;  // of game time per level: the automatic player must win by then
    int worstCases = 12;      // kept per check
};

// "1-10", "1,3,5", "2": the levels; false for anything else.
bool parseAuditLevels(const std::string& text, std::vector<int>& out);
// "540x960,720x960": the sizes; false for anything else.
bool parseAuditSizes(const std::string& text, std::vector<glm::ivec2>& out);

// What the game's scene gives the checks now: the hole while the hole is steered, the character while it
// is, the character's capsule and the buildings' solid boxes, the top bar and the safe area's insets.
AuditSubjects gameAuditSubjects(Scene& scene, glm::ivec2 screen);

// Plays and audits; prints the report. 0 when nothing failed, 1 when a check failed or a level was not won,
// 2 when the audit could not run.
int runAudit(const AuditOptions& options);
