// DeliveryCue: one line of help on a construction site's panel. While the character stands in the site
// with the finger still down, carrying something the site takes, it asks the player to lift the finger (the
// site takes its delivery only then); while the site still waits for iron and the character carries none,
// it says where iron comes from: the bigger things of the town, which only a bigger hole swallows. Hidden
// when there is nothing to say and once the site is built.
#pragma once
#include <string>

#include "platform/Component.h"
#include "platform/Fields.h"

class BuyBuild;
class GameObject;
class TextLabel;

class DeliveryCue : public Component {
public:
    Ref<BuyBuild> site;
    Ref<GameObject> board;  // the line's backing and text, shown while there is something to say
    Ref<TextLabel> label;
    std::string liftText = "LIFT YOUR FINGER TO DELIVER";
    std::string ironText = "BIGGER THINGS GIVE IRON";

    enum class Cue { None, Lift, Iron };
    // What the site says. `armed`: the character is in the site and has not delivered on this visit;
    // `fingerDown`: the player is steering; `gives`: a delivery now would hand the site something;
    // `ironMissing` / `ironCarried`: iron the site still needs and iron on the character's stack.
    static Cue Choose(bool armed, bool fingerDown, bool gives, int ironMissing, int ironCarried);

    void reflect(FieldVisitor& v) override;
    void onFrame() override;
    Cue cue() const { return cue_; }

private:
    Cue cue_ = Cue::None;
    void show(Cue cue);
};
