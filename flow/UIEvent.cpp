/*
 * Stores each callback with a reference to its owner, which tells whether the owner still exists.
 * Entries of destroyed owners stay in the list until the next invoke, so subscriberCount leaves
 * them out.
 */
#include "flow/UIEvent.h"

#include <algorithm>

void UIEvent::subscribe(const Object* owner, std::function<void()> callback) {
    entries_.push_back({RefBase(owner), std::move(callback)});
}

void UIEvent::unsubscribe(const Object* owner) {
    RefBase key(owner);
    std::erase_if(entries_, [&](const Entry& e) { return e.owner.sameTarget(key); });
}

void UIEvent::invoke() {
    std::erase_if(entries_, [](const Entry& e) { return !e.owner; });
    // Walk a copy: a callback may reload the scene or change the list.
    std::vector<Entry> now = entries_;
    // The owner is tested again because an earlier callback in this walk may have destroyed it.
    for (const Entry& e : now)
        if (e.owner && e.callback) e.callback();
}

size_t UIEvent::subscriberCount() const {
    return size_t(std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return bool(e.owner); }));
}
