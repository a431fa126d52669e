/*
 * Runs timed float interpolations: the static Tween calls forward to the engine's TweenList, which
 * stores tweens by value and steps them in advance(). Cancelling and finishing only set dead_;
 * entries are erased at the end of advance(), so indices stay valid while callbacks run. Tweens
 * added during that pass wait in added_ and get their first step in the next one.
 */
#include "platform/Tween.h"

#include <cmath>
#include <glm/gtc/constants.hpp>

#include "platform/Engine.h"

float easeValue(Ease e, float t) {
    if (t <= 0.0f) return 0.0f;
    if (t >= 1.0f) return 1.0f;
    constexpr float pi = glm::pi<float>();
    switch (e) {
        case Ease::Linear: return t;
        case Ease::ElasticOut: {
            // Overshoots and settles: a decaying sine on top of the target.
            constexpr float c4 = (2.0f * pi) / 3.0f;
            // At t = 0.15 the sine is 1 and the decay 2^-1.5, giving about 1.35, well past the
            // target.
            return std::pow(2.0f, -10.0f * t) * std::sin((t * 10.0f - 0.75f) * c4) + 1.0f;
        }
        case Ease::ElasticIn: {
            constexpr float c4 = (2.0f * pi) / 3.0f;
            return -std::pow(2.0f, 10.0f * t - 10.0f) * std::sin((t * 10.0f - 10.75f) * c4);
        }
        case Ease::FlashIn:  // an accelerating curve: slow start, fast finish
            return t * t * t;
        case Ease::InOutSine: return -(std::cos(pi * t) - 1.0f) / 2.0f;
        case Ease::OutQuad: return 1.0f - (1.0f - t) * (1.0f - t);
    }
    return t;
}

Tween& Tween::value(const Object* owner, float from, float to, float seconds, Ease ease) {
    return Engine::get().tweens().add(owner, from, to, seconds, ease);
}
void Tween::cancel(uint32_t id) { Engine::get().tweens().cancel(id); }
void Tween::cancelAll(const Object* owner) { Engine::get().tweens().cancelAll(owner); }

// The reference points into a vector, so chain the setters at once: a later add may reallocate it.
Tween& TweenList::add(const Object* owner, float from, float to, float seconds, Ease ease) {
    std::vector<Tween>& list = advancing_ ? added_ : tweens_;
    Tween& t = list.emplace_back();
    t.owner_ = RefBase(owner);
    t.from_ = from;
    t.to_ = to;
    t.duration_ = seconds;
    t.ease_ = ease;
    t.id_ = nextId_++;
    return t;
}

void TweenList::cancel(uint32_t id) {
    for (auto* l : {&tweens_, &added_})
        for (Tween& t : *l)
            if (t.id_ == id) t.dead_ = true;
}

void TweenList::cancelAll(const Object* owner) {
    RefBase r(owner);
    for (auto* l : {&tweens_, &added_})
        for (Tween& t : *l)
            if (t.owner_.sameTarget(r)) t.dead_ = true;
}

void TweenList::advance(float dt) {
    advancing_ = true;
    for (size_t i = 0; i < tweens_.size(); ++i) {
        Tween& t = tweens_[i];
        if (t.dead_) continue;
        if (t.owner_.isSet() && !t.owner_) {  // its owner is gone: end quietly
            t.dead_ = true;
            continue;
        }
        float step = dt;
        if (t.delay_ > 0) {
            t.delay_ -= step;
            if (t.delay_ > 0) continue;
            // With delay_ 0.1 and dt 0.25, the leftover 0.15 counts as elapsed time, so the start
            // is not rounded to a frame.
            step = -t.delay_;
            t.delay_ = 0;
        }
        t.elapsed_ += step;
        // A zero duration finishes on its first step, before the division; finishing passes to_
        // itself, free of rounding.
        bool finished = t.duration_ <= 0 || t.elapsed_ >= t.duration_;
        float f = finished ? 1.0f : easeValue(t.ease_, t.elapsed_ / t.duration_);
        float v = finished ? t.to_ : t.from_ + (t.to_ - t.from_) * f;
        // Tweens started by callbacks go to added_, so tweens_ does not move while we call back.
        if (t.update_) t.update_(v);
        if (finished) {
            t.dead_ = true;
            // The owner is tested again because update_ may have destroyed it.
            if (t.complete_ && (!t.owner_.isSet() || t.owner_)) t.complete_();
        }
    }
    advancing_ = false;
    std::erase_if(tweens_, [](const Tween& t) { return t.dead_; });
    // One cancelled while waiting still moves over, is skipped by the next pass and erased there.
    for (Tween& t : added_) tweens_.push_back(std::move(t));
    added_.clear();
}
