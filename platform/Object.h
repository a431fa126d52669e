// Object: the base of everything in a scene that can be destroyed (game objects, transforms, components),
// and Ref<T>, the weak handle the game holds them by.
//
// Sections: the handle table; Object; Ref<T>.
//
// Every Object takes a slot in one process-wide table when it is constructed and gives it back, with its
// generation raised, when it is destroyed. A Ref<T> is (slot, generation): it reads as null as soon as its
// target is gone, so "if the item still exists" is `if (ref)`. Nothing keeps a raw pointer to an Object that
// can be destroyed; Refs are cheap to copy and to test (one table read).
#pragma once
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

class Object;

// ---------------------------------------------------------------------------------------------------------
// The handle table
class HandleTable {
public:
    struct Slot {
        Object* object = nullptr;
        uint32_t generation = 1;
    };
    static uint32_t acquire(Object* o, uint32_t& generation);
    static void release(uint32_t index);
    static Object* lookup(uint32_t index, uint32_t generation) {
        if (index >= slots().size()) return nullptr;
        const Slot& s = slots()[index];
        return s.generation == generation ? s.object : nullptr;
    }
    static size_t liveCount();

private:
    static std::vector<Slot>& slots();
    static std::vector<uint32_t>& freeList();
};

// ---------------------------------------------------------------------------------------------------------
// Object
class Object {
public:
    Object() { handleIndex_ = HandleTable::acquire(this, handleGeneration_); }
    virtual ~Object() { HandleTable::release(handleIndex_); }
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    uint32_t handleIndex() const { return handleIndex_; }
    uint32_t handleGeneration() const { return handleGeneration_; }

private:
    uint32_t handleIndex_ = 0;
    uint32_t handleGeneration_ = 0;
};

// ---------------------------------------------------------------------------------------------------------
// Ref<T>: weak handle. Type safety comes from construction: a Ref<T> is only ever made from a T*.
class RefBase {
public:
    RefBase() = default;
    explicit RefBase(const Object* o) {
        if (o) { index_ = o->handleIndex(); generation_ = o->handleGeneration(); }
    }
    Object* object() const { return generation_ ? HandleTable::lookup(index_, generation_) : nullptr; }
    explicit operator bool() const { return object() != nullptr; }
    void reset() { index_ = 0; generation_ = 0; }
    bool sameTarget(const RefBase& o) const { return index_ == o.index_ && generation_ == o.generation_; }
    bool isSet() const { return generation_ != 0; }  // was given a target (which may be gone by now)

private:
    uint32_t index_ = 0;
    uint32_t generation_ = 0;  // 0: never set
};

template <class T>
class Ref : public RefBase {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* t) : RefBase(static_cast<const Object*>(t)) {}
    template <class U, class = std::enable_if_t<std::is_base_of_v<T, U>>>
    Ref(const Ref<U>& u) : RefBase(static_cast<const Object*>(static_cast<T*>(u.get()))) {}

    T* get() const { return static_cast<T*>(object()); }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    bool operator==(const Ref& o) const { return get() == o.get(); }
    bool operator==(const T* t) const { return get() == t; }
    bool operator==(std::nullptr_t) const { return get() == nullptr; }
};
