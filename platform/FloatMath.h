// Our own float maths functions (FloatMath.cpp) stand in for the C library's under its names, so that every
// build, native and web, steps the game and the physics bit for bit alike. Callers use <cmath> as ever.
#pragma once
#include <cstdint>

namespace floatmath {
// How many calls of our functions this thread has made: the proof, for a test, that a caller (Bullet's
// integrator, say) reaches ours and not the C library's.
uint64_t callsOnThisThread();
}  // namespace floatmath
