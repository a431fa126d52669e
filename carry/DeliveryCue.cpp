/*
 * Every frame the site's state and the character's stack are reduced to a few plain values, a
 * stateless choice turns them into one cue, and the label and board are touched only where they
 * differ from it.
 */
#include "carry/DeliveryCue.h"

#include "carry/StackCollect.h"
#include "character/PlayerController.h"
#include "economy/BuyBuild.h"
#include "platform/GameObject.h"
#include "platform/render/TextLabel.h"

void DeliveryCue::reflect(FieldVisitor& v) {
    v.field("site", site);
    v.field("board", board);
    v.field("label", label);
    v.field("liftText", liftText);
    v.field("ironText", ironText);
}

// Lift outranks Iron: with 3 iron missing and none carried, a steering character with something to
// give sees Lift, then Iron once the finger is up. A single carried iron already silences the Iron
// line.
DeliveryCue::Cue DeliveryCue::Choose(bool armed, bool fingerDown, bool gives, int ironMissing, int ironCarried) {
    if (armed && fingerDown && gives) return Cue::Lift;
    if (ironMissing > 0 && ironCarried == 0) return Cue::Iron;
    return Cue::None;
}

void DeliveryCue::onFrame() {
    BuyBuild* s = site.get();
    if (!s || !s->isbuy || s->bought()) {
        show(Cue::None);
        return;
    }
    PlayerController* player = PlayerController::Instance();
    StackCollect* stack = player ? player->_stackCollect.get() : nullptr;
    bool gives = false;
    int ironCarried = 0;
    // Without a player or stack both values keep their defaults, so Lift is impossible but Iron
    // can still show.
    if (stack) {
        for (int k = 0; k < BuyBuild::kKinds; ++k) gives = gives || s->takes(*stack, k) > 0;
        ironCarried = stack->carriedOf(BuyBuild::Iron);
    }
    // The site's latch is down (dropActive false) from the character's entry until its delivery.
    const bool armed = player && !s->dropActive;
    show(Choose(armed, player && player->pressJoystick, gives, s->missing(BuyBuild::Iron), ironCarried));
}

void DeliveryCue::show(Cue cue) {
    cue_ = cue;
    // The text is set before the board is shown, so a stale line never appears; None leaves the
    // old text in place.
    if (TextLabel* l = label.get(); l && cue != Cue::None) {
        const std::string& t = cue == Cue::Lift ? liftText : ironText;
        if (l->text != t) l->text = t;
    }
    if (GameObject* b = board.get(); b && b->activeSelf() != (cue != Cue::None)) b->SetActive(cue != Cue::None);
}
