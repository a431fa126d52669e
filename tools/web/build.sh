#!/usr/bin/env bash
# Builds the web version into build/web/: the page (index.html, twofold.js, .wasm, .data, the manifest, the
# icons, the service worker, each file precompressed beside it: tools/web/package.py), ready for a static
# host, and the headless game under node (node/twofold.js). Installs what is missing first; the libraries are built once into a
# cache outside the repository (tools/web/deps.sh), so a second build only compiles the game.
#   tools/web/build.sh            JOBS=N sets the parallel jobs (default: the machine's cores, at most 4)
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT=$PWD
tools/setup.sh emscripten node-acorn python3 python3-fonttools brotli >&2
export JOBS=${JOBS:-$(( $(nproc) < 4 ? $(nproc) : 4 ))}

# Debian's emscripten runs its JavaScript tools under node, which must find Debian's own node modules.
acorn=$(dpkg -L node-acorn | grep -m1 '/acorn/package.json$' || true)
[ -n "$acorn" ] || { echo "error: node-acorn is installed but its package.json is not where dpkg says" >&2; exit 1; }
export NODE_PATH=$(dirname "$(dirname "$acorn")")${NODE_PATH:+:$NODE_PATH}

declare -A dep
while IFS='=' read -r name dir; do dep[$name]=$dir; done < <(tools/web/deps.sh)
for n in sdl2 bullet sqlite recast imgui mixer; do
  [ -n "${dep[$n]:-}" ] || { echo "error: tools/web/deps.sh did not name the $n library" >&2; exit 1; }
done

OUT=$ROOT/build/web
mkdir -p "$OUT/node"
# Warnings are errors in the native builds (./check in CI); clang's own extra warnings here are shown,
# not fatal, so that the web build does not hold a change that the native compiler accepts.
emcmake cmake -S . -B build/web/cmake -DCMAKE_BUILD_TYPE=Release -DTWOFOLD_WERROR=OFF \
  -DTWOFOLD_WEB_OUT="$OUT" -DTWOFOLD_WEB_SDL2="${dep[sdl2]}" -DTWOFOLD_WEB_BULLET="${dep[bullet]}" \
  -DTWOFOLD_WEB_SQLITE="${dep[sqlite]}" -DTWOFOLD_WEB_RECAST="${dep[recast]}" -DTWOFOLD_WEB_IMGUI="${dep[imgui]}" \
  -DTWOFOLD_WEB_MIXER="${dep[mixer]}" >/dev/null
cmake --build build/web/cmake -j "$JOBS" >&2
python3 tools/web/package.py "$OUT" >&2
echo "$OUT"
