// UIEvent: an event without arguments, a list of callbacks run in subscription order. The user-interface
// manager raises five of them (level start, next level, restart, pause, resume) and the game manager
// listens. Each callback belongs to an owner; a destroyed owner's callbacks are skipped and dropped, so a
// handler never runs on a component that is gone.
#pragma once
#include <functional>
#include <vector>

#include "platform/Object.h"

class UIEvent {
public:
    // Adds a callback at the end of the list; the same owner may subscribe more than once.
    void subscribe(const Object* owner, std::function<void()> callback);
    // Removes every callback of this owner.
    void unsubscribe(const Object* owner);
    // Runs the callbacks in subscription order; with none it does nothing. Callbacks that subscribe or
    // unsubscribe while it runs take effect from the next invoke.
    void invoke();
    size_t subscriberCount() const;

private:
    struct Entry {
        RefBase owner;
        std::function<void()> callback;
    };
    std::vector<Entry> entries_;
};
