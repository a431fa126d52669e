// Tweens: a float from a to b over d seconds of scaled time, with an easing curve, a per-step callback and
// a completion callback. A new tween never stops an older one; a tween whose owner was destroyed ends
// quietly without calling back. They advance once per frame, after the sequences.
//
//   Tween::value(this, 0.0f, 1.0f, 0.5f, Ease::ElasticOut)
//       .onUpdate([this](float v) { transform().setLocalScale(glm::vec3(v)); })
//       .onComplete([this] { ... });
#pragma once
#include <functional>
#include <vector>

#include "platform/Object.h"

enum class Ease { Linear, ElasticOut, ElasticIn, FlashIn, InOutSine, OutQuad };

// The eased fraction for t in [0, 1]; every curve gives exactly 0 at 0 and 1 at 1.
float easeValue(Ease e, float t);

class TweenList;

class Tween {
public:
    Tween& onUpdate(std::function<void(float)> f) { update_ = std::move(f); return *this; }
    Tween& onComplete(std::function<void()> f) { complete_ = std::move(f); return *this; }
    Tween& delay(float seconds) { delay_ = seconds; return *this; }
    uint32_t id() const { return id_; }

    // Starts a tween owned by `owner` (a component or object); it ends quietly when the owner is gone.
    static Tween& value(const Object* owner, float from, float to, float seconds, Ease ease = Ease::Linear);
    static void cancel(uint32_t id);
    static void cancelAll(const Object* owner);

private:
    friend class TweenList;
    RefBase owner_;
    float from_ = 0, to_ = 1, duration_ = 0, elapsed_ = 0, delay_ = 0;
    Ease ease_ = Ease::Linear;
    uint32_t id_ = 0;
    bool dead_ = false;
    std::function<void(float)> update_;
    std::function<void()> complete_;
};

class TweenList {
public:
    Tween& add(const Object* owner, float from, float to, float seconds, Ease ease);
    void advance(float dt);
    void cancel(uint32_t id);
    void cancelAll(const Object* owner);
    size_t size() const { return tweens_.size() + added_.size(); }
    void clear() { tweens_.clear(); added_.clear(); }

private:
    std::vector<Tween> tweens_;
    std::vector<Tween> added_;  // started during advance; join after it
    uint32_t nextId_ = 1;
    bool advancing_ = false;
};
