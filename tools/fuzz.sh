#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build/fuzz and runs each for a bounded time.
#   tools/fuzz.sh                 every target, 60 s each
#   FUZZ_SECONDS=300 tools/fuzz.sh data
# Inputs that crash, hang or leak are written to fuzz/findings/<target>/; once the fault is fixed, copy the
# input into fuzz/corpus/<target>/, where the regression test replays it under the normal build.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(data scenario typed cli)

need=()
command -v clang++ >/dev/null 2>&1 || need+=(clang)
ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 || need+=(libclang-rt-14-dev)
if [ ${#need[@]} -gt 0 ]; then
  echo "Installing ${need[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq && apt-get install -y -qq --no-install-recommends "${need[@]}" </dev/null
fi
tools/setup.sh

CC=clang CXX=clang++ cmake -S . -B build/fuzz -DTWOFOLD_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/fuzz -j "$(nproc)" --target "${targets[@]/#/fuzz_}"

status=0
for t in "${targets[@]}"; do
  work=build/fuzz/corpus-$t       # grows between runs; seeded from the kept inputs and the test data
  findings=fuzz/findings/$t
  mkdir -p "$work" "$findings"
  seeds=(fuzz/corpus/$t)
  [ "$t" = data ] && seeds+=(tests/data_corpus data)
  [ "$t" = scenario ] && seeds+=(tests/scenarios)
  seed_files=$(mktemp -d)
  for s in "${seeds[@]}"; do [ -d "$s" ] && find "$s" -type f -name '*' -exec cp -t "$seed_files" --backup=numbered {} + ; done
  echo "== fuzz_$t for ${seconds}s"
  if ! ASAN_OPTIONS=detect_leaks=1 build/fuzz/fuzz_$t -max_total_time="$seconds" -timeout=10 -rss_limit_mb=1024 -malloc_limit_mb=256 \
      -max_len=8192 -dict=fuzz/json.dict -artifact_prefix="$findings/" "$work" "$seed_files" 2>&1 | tail -n 25; then
    status=1
  fi
  rm -rf "$seed_files"
done
[ $status -eq 0 ] && echo "fuzzing found nothing" || echo "fuzzing found faults: see fuzz/findings/"
exit $status
