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

// The address sanitizer keeps its own books on every allocation; under it the counting is left out.
#if defined(__SANITIZE_ADDRESS__)
#define TWOFOLD_COUNT_ALLOCATIONS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TWOFOLD_COUNT_ALLOCATIONS 0
#endif
#endif
#ifndef TWOFOLD_COUNT_ALLOCATIONS
#define TWOFOLD_COUNT_ALLOCATIONS 1
#endif

namespace {
long allocations = 0;
}  // namespace

#if TWOFOLD_COUNT_ALLOCATIONS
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
#endif

using namespace hole_town;

namespace {

TEST(SteadyFrames, SteeringTheHoleAllocatesNothing) {
    if (!TWOFOLD_COUNT_ALLOCATIONS) GTEST_SKIP() << "allocations are not counted under the address sanitizer";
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
