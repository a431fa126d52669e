// A list whose places are reused: a place given up goes on `free` and is handed out again before the list
// grows, so an index into it stays good while its entry lives.
#pragma once
#include <vector>

template <class Index, class T>
Index takeSlot(std::vector<T>& items, std::vector<Index>& free) {
    if (free.empty()) {
        items.emplace_back();
        return Index(items.size() - 1);
    }
    Index slot = free.back();
    free.pop_back();
    return slot;
}
