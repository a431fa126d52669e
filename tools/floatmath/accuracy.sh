#!/usr/bin/env bash
# The accuracy of the game's float maths functions against MPFR, over every float input of the one-argument
# functions and 20 million pairs for atan2f and powf (tools/floatmath/accuracy.cpp). On demand, not part of
# ./check: some minutes on every core (JOBS=N to use fewer). A function's name as argument checks that one.
# Prints a JSON line per function and exits 1 when any is more than 1 ulp from the correctly rounded result.
set -euo pipefail
cd "$(dirname "$0")/../.."
tools/setup.sh libmpfr-dev >&2
out=build/floatmath
mkdir -p "$out"
# The game's own flags for float code (CMakeLists.txt's TWOFOLD_FLOAT_FLAGS), so that what is measured is
# what the game runs.
flags=(-O2 -std=c++20 -ffp-contract=off -fno-fast-math)
for fn in sinf cosf sincosf tanf asinf acosf atanf atan2f expf exp2f logf log2f powf cbrtf; do flags+=(-fno-builtin-$fn); done
g++ "${flags[@]}" -I. -pthread tools/floatmath/accuracy.cpp platform/FloatMath.cpp -o "$out/accuracy" -lmpfr -lgmp
exec "$out/accuracy" "$@"
