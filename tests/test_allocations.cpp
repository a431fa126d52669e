// Frames in steady play allocate nothing: the hole steered over the town (its handlers, the opening's rim
// following it), counted by a replacement of the global allocation functions that only counts.
// The replacements below hand out malloc's memory and give it back with free, which GCC cannot see
// through when it inlines them into the standard containers of this file.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <optional>

#include "hole/HoleController.h"
#include "hole/HoleManager.h"
#include "test_hole_town.h"

namespace {
long allocations = 0;
}  // namespace

void* operator new(std::size_t n) {
    ++allocations;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

using namespace hole_town;

namespace {

TEST(SteadyFrames, SteeringTheHoleAllocatesNothing) {
    Harness h;
    putHoleTable(h, {1.0}, {5, 6, 7}, {60});
    ASSERT_TRUE(load(h, json::array()));
    h.step(2);
    HoleController* hc = HoleController::Instance();
    ASSERT_TRUE(hc && HoleManager::Instance());
    hc->GameStart();
    h.pointerDown(540, 900);
    h.step();
    h.pointerMove(700, 900);  // held to one side: the hole travels and its opening follows
    h.step(30);               // warm-up: every list has grown to what it needs
    long before = allocations;
    h.step(60);
    EXPECT_EQ(allocations - before, 0);
    EXPECT_TRUE(hc->press);
}

}  // namespace
