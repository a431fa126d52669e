#include "platform/Sequence.h"

#include <algorithm>

// Out of line, so the resumed parent never runs inlined inside the frame of the child that just ended.
__attribute__((noinline)) void Sequence::promise_type::resumeParent(std::coroutine_handle<> parent) noexcept {
    parent.resume();
}

SequenceScheduler& SequenceScheduler::instance() {
    static SequenceScheduler s;
    return s;
}

void SequenceScheduler::add(SequenceSet* s) {
    if (s->registered_) return;
    s->registered_ = true;
    sets_.push_back(s);
}

void SequenceScheduler::remove(SequenceSet* s) {
    if (!s->registered_) return;
    s->registered_ = false;
    for (auto& p : sets_)
        if (p == s) p = nullptr;
    if (!walking_) std::erase(sets_, nullptr);
}

void SequenceScheduler::resumeDue() {
    walking_ = true;
    // Sets added while walking (sequences started by resumed code) join at the end and are visited too;
    // their first step already ran, so only what is due runs.
    for (size_t i = 0; i < sets_.size(); ++i) {
        SequenceSet* s = sets_[i];
        if (!s) continue;
        s->resumeDue(*this);
        if (sets_[i] == s && s->roots_.empty()) {
            s->registered_ = false;
            sets_[i] = nullptr;
        }
    }
    walking_ = false;
    std::erase(sets_, nullptr);
}

SequenceSet::~SequenceSet() {
    SequenceScheduler::instance().remove(this);
    roots_.clear();
}

void SequenceSet::start(Sequence&& s) {
    if (s.done()) return;  // finished in its first step
    if (stopRequested_) return;
    roots_.push_back(std::move(s));
    SequenceScheduler::instance().add(this);
}

void SequenceSet::stopAll() {
    if (running_) {
        stopRequested_ = true;
        return;
    }
    // Move out first: destroying a frame runs destructors of its locals, which may start new sequences.
    std::vector<Sequence> dying;
    dying.swap(roots_);
    dying.clear();
}

void SequenceSet::resumeDue(const SequenceScheduler& sc) {
    bool anyDone = false;
    for (size_t i = 0; i < roots_.size(); ++i) {  // roots_ may grow while resuming
        if (roots_[i].done()) {
            anyDone = true;
            continue;
        }
        Sequence::promise_type* leaf = &roots_[i].h_.promise();
        while (leaf->child) leaf = leaf->child;
        using W = Sequence::promise_type::WaitKind;
        bool due = (leaf->wait == W::Time && sc.time >= leaf->wakeAt - 1e-9) ||
                   (leaf->wait == W::Frame && sc.frame >= leaf->wakeFrame);
        if (!due) continue;
        running_ = true;
        Sequence::handle::from_promise(*leaf).resume();
        running_ = false;
        anyDone |= roots_[i].done();
        if (stopRequested_) break;
    }
    if (stopRequested_) {
        stopRequested_ = false;
        stopAll();
        return;
    }
    if (anyDone) std::erase_if(roots_, [](const Sequence& s) { return s.done(); });
}
