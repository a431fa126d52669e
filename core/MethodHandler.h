// MethodHandler: a class-wide handler that calls one method of one component while it lives and does
// nothing once it is gone. Copying one copies a handle and a method, never memory of its own, so the
// controllers' per-frame handler walks allocate nothing.
#pragma once
#include "platform/Object.h"

template <class T>
struct MethodHandler {
    Ref<T> owner;
    void (T::*method)();
    void operator()() const {
        if (T* c = owner.get()) (c->*method)();
    }
};
