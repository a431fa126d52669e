#include "app/AutoPlayer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "app/Session.h"
#include "carry/Collectable.h"
#include "carry/StackCollect.h"
#include "character/PlayerController.h"
#include "core/Globals.h"
#include "core/SaveKeys.h"
#include "economy/BuyBuild.h"
#include "economy/MoneyCollect.h"
#include "flow/UIManager.h"
#include "flow/GameManager.h"
#include "hole/Dedector.h"
#include "hole/Environments.h"
#include "hole/HoleController.h"
#include "hole/HoleManager.h"
#include "hole/PlatformSwitchManager.h"
#include "platform/physics/Collider.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "upgrades/CharacterUpgradeManager.h"
#include "upgrades/CharacterUpgradeSettings.h"
#include "upgrades/UpgradeButton.h"
#include "upgrades/TransUpPlatform.h"
#include "upgrades/UpgradeAreaCharacter.h"

namespace {

// How long the player gives things, in seconds of real (unscaled) time.
constexpr double kLookAgainEvery = 0.25;        // it looks over the scene again this often, not every frame
constexpr double kAfterTap = 0.15;              // after a tap, before the next thing is done
constexpr double kPanelPopIn = 0.6;             // an upgrade panel has popped in before its buttons are tapped
constexpr double kNotesRest = 25.0;             // a pile of notes just emptied is left this long
constexpr double kWithinReachTooLong = 0.6;     // junk this long within the magnet's reach has not come: leave it
constexpr double kLeaveNearJunk = 6.0;          // ... for this long
constexpr double kLeaveUnreachableJunk = 60.0;  // junk it could not get to after a few detours is left this long
constexpr double kNoProgress = 1.5;             // the goal has come no nearer for this long: step aside
constexpr double kStepAside = 0.7;              // ... for this long
constexpr double kPadDidNotFire = 4.0;          // stood on a pad this long with nothing happening: step off
constexpr double kStepOffPad = 0.8;             // ... for this long
constexpr double kLogEvery = 1.0;               // TWOFOLD_AUTOPLAY_LOG: a line this often

// Distances, in world units.
constexpr float kNearJunk = 1.2f;     // the magnet's reach, about
constexpr float kOnNotes = 1.0f;      // standing on a pile of notes empties it
constexpr float kOnPad = 0.6f;        // standing on the upgrade area or the transfer platform
constexpr float kProgress = 0.3f;     // the goal counts as nearer by this much
constexpr float kKeepToJunk = 2.0f;   // the piece already chosen wins unless another is this much nearer
constexpr float kKeepToSite = 2.0f;   // ... and the site already chosen
constexpr float kOnTarget = 0.15f;    // the hole sits on what it goes for
constexpr int kDetoursBeforeLeaving = 3;
constexpr int kNotesWorthAWalk = 3;   // a pile with fewer notes is not worth the walk

float flatDistance(const glm::vec3& a, const glm::vec3& b) { return glm::length(glm::vec2(a.x - b.x, a.z - b.z)); }

// =================================================================================================
// What the player knows of the scene: what there is to look for, gathered a few times a second rather
// than every frame, and what the screens and the two phases show.
class SceneView {
public:
    std::vector<Ref<Button>> buttons;
    std::vector<Ref<Environments>> environments;
    std::vector<Ref<BuyBuild>> sites;
    std::vector<Ref<Collectable>> junk;
    std::vector<Ref<MoneyCollect>> piles;
    Ref<UpgradeAreaCharacter> upgradeArea;  // the last made of each, as there is one
    Ref<TransUpPlatform> transfer;

    // Looks over the scene again when it is due, or at once after forget().
    // Each look keeps what is still there and adds what was made since the last one, in the scene's
    // order: the same lists as a walk over all the scene's components, which a look needs only after forget().
    void look(Scene& scene, double now) {
        scene_ = &scene;
        if (lookedAt_ >= 0 && now - lookedAt_ <= kLookAgainEvery) return;
        if (lookedAt_ < 0) {
            buttons.clear();
            environments.clear();
            sites.clear();
            junk.clear();
            piles.clear();
            upgradeAreas_.clear();
            transfers_.clear();
            lookedUpTo_ = 0;
        }
        lookedAt_ = now;
        auto gone = [](const auto& ref) { return !ref; };
        std::erase_if(buttons, gone);
        std::erase_if(environments, gone);
        std::erase_if(sites, gone);
        std::erase_if(junk, gone);
        std::erase_if(piles, gone);
        std::erase_if(upgradeAreas_, gone);
        std::erase_if(transfers_, gone);
        const std::vector<Component*>& all = scene.components();
        size_t from = all.size();
        while (from > 0 && (!all[from - 1] || all[from - 1]->creationOrder() >= lookedUpTo_)) --from;
        for (size_t i = from; i < all.size(); ++i) {
            Component* c = all[i];
            if (!c) continue;
            lookedUpTo_ = c->creationOrder() + 1;
            switch (kindOf(*c)) {
                case Kind::Button: buttons.push_back(static_cast<Button*>(c)); break;
                case Kind::Environment: environments.push_back(static_cast<Environments*>(c)); break;
                case Kind::Site: sites.push_back(static_cast<BuyBuild*>(c)); break;
                case Kind::Junk: junk.push_back(static_cast<Collectable*>(c)); break;
                case Kind::Pile: piles.push_back(static_cast<MoneyCollect*>(c)); break;
                case Kind::UpgradeArea: upgradeAreas_.push_back(static_cast<UpgradeAreaCharacter*>(c)); break;
                case Kind::Transfer: transfers_.push_back(static_cast<TransUpPlatform*>(c)); break;
                case Kind::Other: break;
            }
        }
        upgradeArea = upgradeAreas_.empty() ? nullptr : upgradeAreas_.back().get();
        transfer = transfers_.empty() ? nullptr : transfers_.back().get();
    }
    void forget() { lookedAt_ = -1; }

    // The interactable, visible screen button whose click calls `method`, if any.
    Button* buttonCalling(const std::string& method) const {
        UISystem* ui = scene_ ? scene_->findSystem<UISystem>() : nullptr;
        if (!ui) return nullptr;
        for (const Ref<Button>& ref : buttons) {
            Button* b = ref.get();
            if (!b || !b->isActiveAndEnabled() || !b->interactable) continue;
            bool calls = std::any_of(b->onClick.begin(), b->onClick.end(), [&](const EventBinding& e) { return e.method == method; });
            if (!calls) continue;
            glm::vec2 at(b->transform().position());
            if (ui->buttonAt(at) == b) return b;
        }
        return nullptr;
    }

    // Screens and panels
    static bool pauseMenuShown() { return uiShows(&UIManager::pauseMenu); }
    static bool startScreenShown() { return uiShows(&UIManager::startCanvas); }
    static bool holeUpgradesShown() {
        PlatformSwitchManager* psm = PlatformSwitchManager::Instance();
        return psm && psm->holeUpgradeGO && psm->holeUpgradeGO->activeInHierarchy();
    }
    static bool characterUpgradesShown() {
        CharacterUpgradeManager* cum = CharacterUpgradeManager::Instance();
        return cum && cum->characterUpgradePanel && cum->characterUpgradePanel->activeInHierarchy();
    }
    static bool joystickHintShown() {
        PlatformSwitchManager* psm = PlatformSwitchManager::Instance();
        return psm && psm->joystickTutorial2GO && psm->joystickTutorial2GO->activeInHierarchy();
    }

    // The two phases: which one takes the finger now.
    static bool holeInControl() { return HoleController::OnUpdate.size() > 0 && HoleController::Instance(); }
    static bool characterInControl() {
        return Globals::stackActive && !PlayerController::OnUpdate.empty() && PlayerController::Instance();
    }

    // The hole phase (while the hole is in control)
    static glm::vec3 holePosition() {
        HoleController* hc = HoleController::Instance();
        GameObject* body = hc->gameObject()->parentObject();
        return body ? body->transform.position() : hc->transform().position();
    }
    // Something the hole can swallow now, still on the platform and within the hole's reach.
    static bool swallowable(const Environments& env) {
        if (!env.isActiveAndEnabled() || !env.hitActive) return false;
        if (!Dedector::Unlocked(env)) return false;
        glm::vec3 p = env.transform().position();
        if (p.y < -0.5f) return false;  // already falling
        return HoleController::withinReach(p);
    }

    // The character phase (while the character is in control)
    struct Character {
        glm::vec3 at;
        StackCollect* stack;
        int capacity;  // 0 when unknown
        int carried;
    };
    static Character character() {
        PlayerController* pc = PlayerController::Instance();
        Character c{pc->transform().position(), pc->_stackCollect.get(), 0, 0};
        if (pc->_characterUpgradeSettings) c.capacity = pc->_characterUpgradeSettings->stackCapacityAt(Globals::stackCapacityLevel);
        c.carried = c.stack ? int(c.stack->collectionTrs.size()) : 0;
        return c;
    }
    static bool carries(const StackCollect& s, const Collectable& j) {
        return std::any_of(s.collectionTrs.begin(), s.collectionTrs.end(), [&](const Ref<Collectable>& r) { return r.get() == &j; });
    }
    // The construction sites still taking deliveries, and what they need in all, by kind of junk.
    void openSites(std::vector<BuyBuild*>& out, int needed[3]) const {
        for (const Ref<BuyBuild>& ref : sites)
            if (BuyBuild* b = ref.get(); b && siteOpen(*b)) {
                out.push_back(b);
                for (int k = 0; k < BuyBuild::kKinds; ++k) needed[k] += b->missing(k);
            }
    }
    static bool levelDone() { return Prefs::GetInt(SaveKeys::NextLevelActive) != 0; }
    static bool upgradeAffordable() {
        CharacterUpgradeManager* m = CharacterUpgradeManager::Instance();
        if (!m) return false;
        for (const Ref<UpgradeButton>& b : {m->button_StackCapacityLevel, m->button_CharacterSpeedLevel, m->button_MagnetRadiusLevel}) {
            if (!b) continue;
            Button* button = b->gameObject()->GetComponent<Button>();
            if (button && button->interactable) return true;
        }
        return false;
    }

private:
    static bool uiShows(Ref<GameObject> UIManager::*screen) {
        GameManager* gm = GameManager::Instance();
        UIManager* ui = gm ? gm->ui.get() : nullptr;
        return ui && (ui->*screen) && (ui->*screen)->activeInHierarchy();
    }
    static bool siteOpen(const BuyBuild& b) {
        if (!b.isActiveAndEnabled() || !b.isbuy) return false;
        auto* col = b.gameObject()->GetComponent<Collider>();
        return !col || col->isActiveAndEnabled();
    }

    enum class Kind { Other, Button, Environment, Site, Junk, Pile, UpgradeArea, Transfer };
    // What a component is to the player, worked out once per concrete type: the scene holds thousands of
    // components of a few dozen types.
    Kind kindOf(Component& c) {
        const std::type_info* type = &typeid(c);
        auto it = kinds_.find(type);
        if (it != kinds_.end()) return it->second;
        Kind k = dynamic_cast<Button*>(&c)                 ? Kind::Button
                 : dynamic_cast<Environments*>(&c)         ? Kind::Environment
                 : dynamic_cast<BuyBuild*>(&c)             ? Kind::Site
                 : dynamic_cast<Collectable*>(&c)          ? Kind::Junk
                 : dynamic_cast<MoneyCollect*>(&c)         ? Kind::Pile
                 : dynamic_cast<UpgradeAreaCharacter*>(&c) ? Kind::UpgradeArea
                 : dynamic_cast<TransUpPlatform*>(&c)      ? Kind::Transfer
                                                           : Kind::Other;
        kinds_.emplace(type, k);
        return k;
    }
    std::unordered_map<const std::type_info*, Kind> kinds_;
    std::vector<Ref<UpgradeAreaCharacter>> upgradeAreas_;
    std::vector<Ref<TransUpPlatform>> transfers_;
    uint32_t lookedUpTo_ = 0;  // the components made before this place in the scene's order have been looked at
    Scene* scene_ = nullptr;
    double lookedAt_ = -1;
};

// =================================================================================================
// How the player moves the finger: taps (a press one frame, the release the next) and the floating
// joystick both phases use, held at an anchor on the screen and pushed towards a world direction.
class Finger {
public:
    explicit Finger(Engine& engine) : engine_(engine) {}

    bool held() const { return held_; }
    glm::vec2 at() const { return at_; }
    // A tap pressed last frame is let go now; true when it was (the frame is spent).
    bool finishTap(double now) {
        if (!tapping_) return false;
        engine_.queueInput({InputEvent::PointerUp, tapAt_, {}});
        tapping_ = false;
        held_ = false;
        restUntil_ = now + kAfterTap;
        return true;
    }
    bool resting(double now) const { return now < restUntil_; }

    void tap(glm::vec2 at) {
        release();
        engine_.queueInput({InputEvent::PointerDown, at, {}});
        tapAt_ = at;
        tapping_ = true;
        held_ = true;
    }
    void release() {
        if (!held_) return;
        engine_.queueInput({InputEvent::PointerUp, at_, {}});
        held_ = false;
    }
    // Off the screen, whatever it was doing (a new scene); true when it was down.
    bool lift() {
        bool wasDown = held_;
        if (tapping_) {
            engine_.queueInput({InputEvent::PointerUp, tapAt_, {}});
            tapping_ = false;
            held_ = false;
        }
        release();
        return wasDown;
    }
    // Holds the floating joystick towards a world direction on the ground plane (screen x drives world x,
    // screen y drives world z).
    void steer(glm::vec3 direction) {
        glm::vec2 d(direction.x, direction.z);
        float len = glm::length(d);
        if (len < 1e-4f) {
            release();
            return;
        }
        d /= len;
        float radius = 0.08f * float(engine_.screen.x);
        if (!held_) {
            press(anchor());
            at_ = anchor();
            return;  // the press frame moves nothing; the drag starts next frame
        }
        at_ = anchor() + d * radius;
        engine_.queueInput({InputEvent::PointerMove, at_, {}});
    }

private:
    glm::vec2 anchor() const {
        glm::vec2 screen(engine_.screen);
        return {screen.x * 0.5f, screen.y * 0.35f};
    }
    void press(glm::vec2 at) {
        engine_.queueInput({InputEvent::PointerDown, at, {}});
        held_ = true;
    }

    Engine& engine_;
    bool held_ = false, tapping_ = false;
    glm::vec2 tapAt_{0}, at_{0};
    double restUntil_ = 0;
};

// =================================================================================================
// What the player decides: which screen button to tap, what the hole goes for, and in the character
// phase which task comes first (junk, a site, notes, an upgrade, the transfer platform) and how it gets
// unstuck on the way.
class AutoPlayer final : public FramePlayer {
public:
    AutoPlayer(GameSession& s, int targetLevel) : session_(s), targetLevel_(targetLevel), finger_(s.engine) {}

    bool done() const override { return targetLevel_ > 0 && Globals::currentLevel >= targetLevel_; }
    std::string activity() const override { return activity_; }

    void beforeFrame() override {
        Engine& e = session_.engine;
        Scene* scene = e.scene();
        now_ = e.time.unscaledTime;
        if (!scene) return;
        if (e.sceneSerial() != sceneSerial_) {  // a new scene (a level won, a restart): nothing remembered holds
            sceneSerial_ = e.sceneSerial();
            plan_ = Plan{};
            plan_.stuckSince = now_;
            mode_ = Mode::Waiting;
            view_.forget();
            if (finger_.lift()) return;  // a press from the old scene ends before anything new begins
        }
        view_.look(*scene, now_);
        if (finger_.finishTap(now_)) return;
        if (finger_.resting(now_)) return;
        if (handleScreens()) {
            mode_ = Mode::Screens;
            return;
        }
        Mode mode = Mode::Waiting;
        if (SceneView::holeInControl()) mode = Mode::Hole;
        else if (SceneView::characterInControl()) mode = Mode::Character;
        // A finger held across a change of phase would never be a fresh press for the new controller.
        if (mode != mode_) {
            mode_ = mode;
            finger_.release();
            return;
        }
        if (mode == Mode::Hole) playHole();
        else if (mode == Mode::Character) playCharacter();
        else {
            activity_ = "waiting";
            finger_.release();
        }
    }

private:
    enum class Task { None, Junk, Site, Notes, Upgrade, Transfer };
    enum class Mode { Waiting, Screens, Hole, Character };

    // What the player remembers of the scene it plays; a new scene starts a new plan.
    struct Plan {
        Task task = Task::None;
        Ref<GameObject> target;
        int upgradeVisitedAtMoney = -1;  // the money it had when it last closed the upgrade panel
        double panelSince = -1;
        double stuckSince = 0, standSince = -1, detourUntil = 0, closeSince = -1;
        float stuckBest = std::numeric_limits<float>::max();
        glm::vec3 detour{1, 0, 0};
        bool detourFlip = false;
        int detours = 0;
        double notesAgainAt = 0;
        struct Ignored { Ref<GameObject> object; double until; };
        std::vector<Ignored> ignored;  // junk left be for a while
    };

    bool tapButton(const std::string& method) {
        Button* b = view_.buttonCalling(method);
        if (!b) return false;
        finger_.tap(glm::vec2(b->transform().position()));
        return true;
    }

    // An upgrade panel in view: once it has popped in, one tap a frame on the first of its buttons (in the
    // order given) that can be pressed (the game makes a button pressable while its upgrade is affordable),
    // and when none can, its close button. True when that closing tap was made.
    bool shopAt(std::initializer_list<const char*> buttons, const char* close) {
        finger_.release();
        if (plan_.panelSince < 0) plan_.panelSince = now_;
        if (now_ - plan_.panelSince < kPanelPopIn) return false;
        for (const char* m : buttons)
            if (tapButton(m)) return false;
        if (!tapButton(close)) return false;
        plan_.panelSince = -1;
        return true;
    }

    // ---------------------------------------------------------------------------------------------
    // Screens and panels
    bool handleScreens() {
        if (SceneView::pauseMenuShown() && tapButton("resumeLevelButton")) {
            activity_ = "resume";
            return true;
        }
        if (SceneView::startScreenShown()) {
            activity_ = "start";
            if (tapButton("StartLevelButton")) return true;
        }
        if (SceneView::holeUpgradesShown()) {
            activity_ = "hole upgrades";
            shopAt({"HoleRadiusUpgradeButton", "HoleTimeUpgradeButton", "HoleSpeedUpgradeButton"}, "HoleUpgradeClose");
            return true;
        }
        if (SceneView::characterUpgradesShown()) {
            activity_ = "character upgrades";
            if (shopAt({"StackCapacityUpgradeButton", "MoveSpeedUpgradeButton", "MagnetRadiusUpgradeButton"},
                       "CharacterUpgradeClose")) {
                plan_.upgradeVisitedAtMoney = Globals::moneyAmount;
                plan_.task = Task::None;
            }
            return true;
        }
        plan_.panelSince = -1;
        if (SceneView::joystickHintShown() && tapButton("JoyStick2Close")) {
            activity_ = "hint";
            return true;
        }
        return false;
    }

    // ---------------------------------------------------------------------------------------------
    // The hole phase: go for the nearest thing the hole can swallow.
    void playHole() {
        activity_ = "hole";
        glm::vec3 at = SceneView::holePosition();
        Environments* best = nullptr;
        float bestD = std::numeric_limits<float>::max();
        for (const Ref<Environments>& ref : view_.environments) {
            Environments* env = ref.get();
            if (!env || !SceneView::swallowable(*env)) continue;
            float d = flatDistance(env->transform().position(), at);
            if (d < bestD) {
                bestD = d;
                best = env;
            }
        }
        if (!best) {
            // Nothing left that fits: sweep the platform so the countdown runs out with the hole moving.
            float t = float(now_);
            finger_.steer(glm::vec3(std::cos(t * 0.4f), 0, std::sin(t * 0.7f)));
            return;
        }
        glm::vec3 to = best->transform().position() - at;
        if (glm::length(glm::vec2(to.x, to.z)) < kOnTarget) to = glm::vec3(0.3f, 0, 0.2f);  // sit on it, keep moving a little
        finger_.steer(to);
    }

    // ---------------------------------------------------------------------------------------------
    // The character phase
    void playCharacter() {
        SceneView::Character me = SceneView::character();
        StackCollect* stack = me.stack;

        std::vector<BuyBuild*> sites;
        int needed[3] = {0, 0, 0};
        view_.openSites(sites, needed);
        int carriedUseful = 0;
        for (int k = 0; k < BuyBuild::kKinds; ++k) carriedUseful += stack ? std::min(stack->carriedOf(k), needed[k]) : 0;

        Collectable* junk = nearestUsefulJunk(me, needed);
        bool full = me.capacity > 0 && me.carried >= me.capacity;
        Task want;
        GameObject* where = nullptr;
        if (SceneView::levelDone()) {
            want = Task::Transfer;
        } else if (carriedUseful > 0 && (full || !junk)) {
            want = Task::Site;
        } else if (junk && !full) {
            want = Task::Junk;
            where = junk->gameObject();
        } else if (SceneView::upgradeAffordable() && Globals::moneyAmount != plan_.upgradeVisitedAtMoney) {
            want = Task::Upgrade;
        } else if (now_ >= plan_.notesAgainAt && notesPile(me.at)) {
            want = Task::Notes;
        } else {
            want = Task::Transfer;
        }
        if (want == Task::Site) where = bestSite(sites, *stack, me.at);
        if (want == Task::Notes) {
            where = notesPile(me.at);
            // A pile is emptied by walking onto it; then the notes can wait a while.
            if (where && flatDistance(where->transform.position(), me.at) < kOnNotes) plan_.notesAgainAt = now_ + kNotesRest;
        }
        if (want == Task::Upgrade || want == Task::Transfer) {
            Component* pad = want == Task::Upgrade ? static_cast<Component*>(view_.upgradeArea.get())
                                                   : static_cast<Component*>(view_.transfer.get());
            if (pad && pad->isActiveAndEnabled()) where = pad->gameObject();
        }
        if (want != plan_.task || where != plan_.target.get()) {
            plan_.task = want;
            plan_.target = where;
            plan_.stuckSince = now_;
            plan_.stuckBest = std::numeric_limits<float>::max();
            plan_.standSince = -1;
            plan_.detours = 0;
        }
        static const char* names[] = {"idle", "junk", "site", "notes", "upgrade", "transfer"};
        activity_ = names[int(plan_.task)];
        if (log_ && now_ >= nextLog_) {
            nextLog_ = now_ + kLogEvery;
            glm::vec3 g = where ? where->transform.position() : glm::vec3(0);
            glm::vec2 f = finger_.at();
            std::fprintf(stderr, "autoplay t=%.1f %s me=(%.1f %.1f %.1f) goal=%s (%.1f %.1f %.1f) carried=%d/%d (%d %d %d) sites=%zu need=(%d %d %d) junk=%s money=%d finger=(%.0f %.0f)%s detour=%.1f\n", now_,
                         activity_.c_str(), me.at.x, me.at.y, me.at.z, where ? where->name.c_str() : "-", g.x, g.y, g.z, me.carried, me.capacity,
                         stack ? stack->carriedOf(0) : 0, stack ? stack->carriedOf(1) : 0, stack ? stack->carriedOf(2) : 0,
                         sites.size(), needed[0], needed[1], needed[2], junk ? "yes" : "no", Globals::moneyAmount, f.x, f.y, finger_.held() ? " held" : "", plan_.detourUntil - now_);
        }
        if (!where) {
            finger_.release();
            return;
        }
        walkTo(*where, me.at);
    }

    // Junk on the ground that an open site still needs (beyond what is carried already), nearest first.
    Collectable* nearestUsefulJunk(const SceneView::Character& me, const int needed[3]) {
        StackCollect* stack = me.stack;
        Collectable* junk = nullptr;
        float junkD = std::numeric_limits<float>::max();
        // What is carried, looked at once rather than for every piece on the ground.
        carried_.clear();
        int carriedOf[BuyBuild::kKinds] = {0, 0, 0};
        if (stack) {
            for (const Ref<Collectable>& r : stack->collectionTrs)
                if (Collectable* c = r.get()) carried_.push_back(c);
            for (int k = 0; k < BuyBuild::kKinds; ++k) carriedOf[k] = stack->carriedOf(k);
        }
        std::sort(carried_.begin(), carried_.end());
        for (const Ref<Collectable>& ref : view_.junk) {
            Collectable* j = ref.get();
            if (!j || !j->isActiveAndEnabled() || !j->collectActive) continue;
            if (std::binary_search(carried_.begin(), carried_.end(), j)) continue;
            int k = j->collectID;
            if (k < 0 || k >= BuyBuild::kKinds || needed[k] - carriedOf[k] <= 0) continue;
            if (ignoredUntil(j) > now_) continue;
            glm::vec3 p = j->transform().position();
            float d = flatDistance(p, me.at) + std::abs(p.y - me.at.y) * 2.0f;
            // Keep to the piece already chosen unless another is clearly nearer: the character turns as it
            // runs, and two pieces on either side would otherwise pull it to and fro on the spot.
            if (plan_.task == Task::Junk && j->gameObject() == plan_.target.get()) d -= kKeepToJunk;
            if (d < junkD) {
                junkD = d;
                junk = j;
            }
        }
        return junk;
    }

    // Walks the character towards the task's object, stands where standing does the task, and steps
    // aside when the goal comes no nearer.
    void walkTo(GameObject& where, const glm::vec3& me) {
        glm::vec3 goal = where.transform.position();
        float d = flatDistance(goal, me);

        // The magnet takes junk as it comes within reach; a piece that was already within reach when it
        // landed stays there until the character walks off and comes back. Leave such a piece for later.
        if (plan_.task == Task::Junk) {
            if (d < kNearJunk) {
                if (plan_.closeSince < 0) plan_.closeSince = now_;
                if (now_ - plan_.closeSince > kWithinReachTooLong) {
                    plan_.ignored.push_back({Ref<GameObject>(&where), now_ + kLeaveNearJunk});
                    plan_.closeSince = -1;
                }
            } else {
                plan_.closeSince = -1;
            }
        }

        // Standing tasks: a site delivers once the finger is up inside it; the pads fill while one stands.
        if (plan_.task == Task::Site) {
            auto* site = where.GetComponent<BuyBuild>();
            if (site && !site->dropActive) {  // inside and armed: let go
                finger_.release();
                return;
            }
        }
        if ((plan_.task == Task::Upgrade || plan_.task == Task::Transfer) && d < kOnPad && now_ >= plan_.detourUntil) {  // a detour steps off first
            finger_.release();
            if (plan_.standSince < 0) plan_.standSince = now_;
            if (now_ - plan_.standSince > kPadDidNotFire) {  // it did not fire: step off and come back
                plan_.standSince = -1;
                plan_.detourUntil = now_ + kStepOffPad;
                plan_.detour = glm::vec3(1, 0, 0);
            }
            return;
        }
        // Unstick: if the distance has not shrunk for a while, walk sideways for a moment.
        if (d < plan_.stuckBest - kProgress) {
            plan_.stuckBest = d;
            plan_.stuckSince = now_;
        } else if (now_ - plan_.stuckSince > kNoProgress) {
            // Out of reach after a few tries (junk that fell where no one can walk): leave it be.
            if (++plan_.detours >= kDetoursBeforeLeaving && plan_.task == Task::Junk) {
                plan_.ignored.push_back({Ref<GameObject>(&where), now_ + kLeaveUnreachableJunk});
                plan_.detours = 0;
            }
            glm::vec3 to = goal - me;
            plan_.detour = glm::normalize(glm::vec3(-to.z, 0, to.x) + glm::vec3(0.001f, 0, 0)) * (plan_.detourFlip ? -1.0f : 1.0f);
            plan_.detourFlip = !plan_.detourFlip;
            plan_.detourUntil = now_ + kStepAside;
            plan_.stuckSince = now_;
            plan_.stuckBest = std::numeric_limits<float>::max();
        }
        if (now_ < plan_.detourUntil) {
            finger_.steer(plan_.detour);
            return;
        }
        finger_.steer(goal - me);
    }

    double ignoredUntil(const Component* j) {
        std::erase_if(plan_.ignored, [&](const Plan::Ignored& i) { return !i.object || i.until <= now_; });
        for (const Plan::Ignored& i : plan_.ignored)
            if (i.object.get() == j->gameObject()) return i.until;
        return 0;
    }

    GameObject* bestSite(const std::vector<BuyBuild*>& sites, const StackCollect& stack, const glm::vec3& me) {
        GameObject* best = nullptr;
        float bestScore = std::numeric_limits<float>::max();
        for (BuyBuild* b : sites) {
            int gives = 0;
            for (int k = 0; k < BuyBuild::kKinds; ++k) gives += b->takes(stack, k);
            if (gives == 0) continue;
            // Keep to the site already chosen unless another is clearly better: half-way between two
            // sites that take the same, choosing afresh each frame turns the character to and fro on the spot.
            float d = flatDistance(b->transform().position(), me);
            if (plan_.task == Task::Site && b->gameObject() == plan_.target.get()) d -= kKeepToSite;
            float score = d / float(gives);
            if (score < bestScore) {
                bestScore = score;
                best = b->gameObject();
            }
        }
        return best;
    }

    GameObject* notesPile(const glm::vec3& me) {
        GameObject* best = nullptr;
        float bestD = std::numeric_limits<float>::max();
        for (const Ref<MoneyCollect>& ref : view_.piles)
            if (MoneyCollect* m = ref.get(); m && m->isActiveAndEnabled() && m->moneyNum >= kNotesWorthAWalk && ignoredUntil(m) <= now_) {
                float d = flatDistance(m->transform().position(), me);
                if (d < bestD) {
                    bestD = d;
                    best = m->gameObject();
                }
            }
        return best;
    }

    GameSession& session_;
    int targetLevel_;
    bool log_ = std::getenv("TWOFOLD_AUTOPLAY_LOG") != nullptr;  // one line a second of what it does
    double nextLog_ = 0;
    std::string activity_ = "starting";
    uint64_t sceneSerial_ = 0;
    double now_ = 0;
    Mode mode_ = Mode::Waiting;
    Plan plan_;
    std::vector<Collectable*> carried_;  // scratch of nearestUsefulJunk, kept to spare allocations
    SceneView view_;
    Finger finger_;
};

}  // namespace

std::unique_ptr<FramePlayer> makeAutoPlayer(GameSession& session, const std::string& goal) {
    int target = 0;
    if (goal == "win") {
        target = Globals::currentLevel + 1;
    } else if (goal.rfind("level:", 0) == 0) {
        char* end = nullptr;
        long n = std::strtol(goal.c_str() + 6, &end, 10);
        if (end == goal.c_str() + 6 || *end != '\0' || n < 1 || n > 1000000) return nullptr;
        target = int(n);
    } else if (!goal.empty()) {
        return nullptr;
    }
    return std::make_unique<AutoPlayer>(session, target);
}
