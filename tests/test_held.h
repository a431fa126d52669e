// A test fixture's hold on a scene object. It is a Ref, so it empties when the object is destroyed, and a test
// that reaches through it then fails with a message naming it (gtest reports the exception) instead of
// crashing the whole suite on a stale pointer: a game that went wrong shows as a failed test.
#pragma once

#include <stdexcept>
#include <string>

#include "platform/Object.h"

template <class T>
class Held {
public:
    explicit Held(const char* name) : name_(name) {}
    Held(const char* name, T* t) : ref_(t), name_(name) {}
    Held& operator=(T* t) {
        ref_ = Ref<T>(t);
        return *this;
    }
    Held& operator=(const Ref<T>& r) { return *this = r.get(); }
    T* get() const { return ref_.get(); }  // null when gone: for tests that expect it gone
    T* operator->() const { return checked(); }
    T& operator*() const { return *checked(); }
    operator T*() const { return checked(); }
    operator Ref<T>() const { return ref_; }
    explicit operator bool() const { return ref_.get() != nullptr; }

private:
    T* checked() const {
        if (T* t = ref_.get()) return t;
        throw std::runtime_error(std::string(name_) + ": the fixture's object is gone (destroyed, or never found)");
    }
    Ref<T> ref_;
    const char* name_;
};
