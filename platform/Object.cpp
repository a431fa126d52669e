/*
 * Hands out and takes back the slots that weak handles point into, reusing the most recently freed
 * slot first, so the table grows only when no slot is free.
 */
#include "platform/Object.h"

std::vector<HandleTable::Slot>& HandleTable::slots() {
    static std::vector<Slot> s(1);  // slot 0 is never used, so a zeroed Ref never matches
    return s;
}
std::vector<uint32_t>& HandleTable::freeList() {
    static std::vector<uint32_t> f;
    return f;
}

uint32_t HandleTable::acquire(Object* o, uint32_t& generation) {
    auto& s = slots();
    auto& f = freeList();
    uint32_t index;
    if (!f.empty()) {
        index = f.back();
        f.pop_back();
    } else {
        index = uint32_t(s.size());
        s.push_back({});
    }
    s[index].object = o;
    generation = s[index].generation;
    return index;
}

// Raising the generation makes old handles read null even once the slot is reused: one holding
// generation 1 no longer matches 2.
void HandleTable::release(uint32_t index) {
    auto& s = slots();
    s[index].object = nullptr;
    if (++s[index].generation == 0) s[index].generation = 1;  // 0 means "never set" in a Ref
    freeList().push_back(index);
}

size_t HandleTable::liveCount() { return slots().size() - 1 - freeList().size(); }
