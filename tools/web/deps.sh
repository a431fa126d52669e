#!/usr/bin/env bash
# The web version's libraries, built with Emscripten from Debian's source packages, once: each goes into
# its own folder of the cache ($TWOFOLD_WEB_CACHE, default ~/.cache/twofold-web), named by the package's
# version and the compiler's, so a second build only compiles the game. Prints the cache folder.
#
# The sources come through a private apt configuration kept in the cache, which reads the archive's
# address from this machine's own apt sources and never changes them. The navigation library is not
# served for this release, so it comes from the development suite, pinned by version and checksum.
set -euo pipefail

CACHE=${TWOFOLD_WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/twofold-web}
JOBS=${JOBS:-4}
RELEASE=bookworm
RECAST_VERSION=1.6.0+dfsg
RECAST_TARBALL=recastnavigation_${RECAST_VERSION}.orig.tar.gz
RECAST_SHA256=d2f4a25e6e21d72f0cea4dd45152c790ffb312d7675582126602242102bdfec7
# A library's recipe revision, part of its cache folder's name: raise it when its build below changes.
declare -A RECIPE=([sdl2]=2)

EMCC_VERSION=$(emcc --version 2>/dev/null | sed -n '1s/.* \([0-9][0-9.]*\) .*/\1/p')
[ -n "$EMCC_VERSION" ] || { echo "error: emcc does not run (is the emscripten package installed?)" >&2; exit 1; }
mkdir -p "$CACHE"
exec 9>"$CACHE/.lock"
flock 9  # one build of the cache at a time

log() { echo "web deps: $*" >&2; }

# --- the private apt configuration -------------------------------------------------------------------
# Two configurations: this release's suites ($CACHE/apt/release), and the development suite alone
# ($CACHE/apt/sid), so each one's highest version is the one it serves.
APT= APTO=()
use_apt() {
  APT=$CACHE/apt/$1
  APTO=(-o Dir::Etc::SourceList="$APT/sources.list" -o Dir::Etc::SourceParts="$APT/parts"
    -o Dir::State::Lists="$APT/lists" -o Dir::Cache="$APT/cache" -o Dir::State::status="$APT/status"
    -o APT::Sandbox::User=root)
}
apt_setup() {
  local which
  for which in release sid; do
    use_apt "$which"
    [ -f "$APT/ready" ] && [ -z "$(find "$APT/ready" -mmin +1440)" ] && continue
    mkdir -p "$APT/lists/partial" "$APT/cache/archives/partial" "$APT/parts"
    : >"$APT/status"
    sources_list "$which" >"$APT/sources.list"
    log "reading the source package lists ($which)"
      apt-get "${APTO[@]}" -qq update >&2
    touch "$APT/ready"
  done
}
sources_list() {
  # The archive's addresses as this machine's own apt sources name them (deb822 or one-line form).
  python3 - "$RELEASE" "$1" <<'PY'
import glob, re, sys
release, which = sys.argv[1], sys.argv[2]
uris = []
for path in glob.glob('/etc/apt/sources.list.d/*.sources'):
    for block in open(path).read().split('\n\n'):
        fields = {}
        for line in block.splitlines():
            m = re.match(r'^([A-Za-z-]+):\s*(.*)$', line)
            if m: fields[m.group(1)] = m.group(2)
        if fields.get('Enabled', 'yes') == 'no': continue
        for suite in fields.get('Suites', '').split():
            if suite.startswith(release):
                uris += [(u, suite) for u in fields.get('URIs', '').split()]
for path in ['/etc/apt/sources.list'] + glob.glob('/etc/apt/sources.list.d/*.list'):
    try: lines = open(path).read().splitlines()
    except OSError: continue
    for line in lines:
        m = re.match(r'^deb\s+(\[[^\]]*\]\s+)?(\S+)\s+(\S+)', line)
        if m and m.group(3).startswith(release): uris.append((m.group(2), m.group(3)))
if not uris:
    sys.exit('no apt source for %s found in /etc/apt' % release)
key = '[signed-by=/usr/share/keyrings/debian-archive-keyring.gpg]'
seen = set()
for uri, suite in uris:
    if (uri, suite) in seen: continue
    seen.add((uri, suite))
    if which == 'release':
        print('deb-src %s %s %s main' % (key, uri, suite))
    elif suite == release:  # the development suite, from the same archive
        print('deb-src %s %s sid main' % (key, uri))
PY
}
# The highest version of a source package the current configuration serves that starts with PREFIX.
src_version() {
  apt-cache "${APTO[@]}" showsrc "$1" 2>/dev/null | awk '/^Version:/ { print $2 }' |
    awk -v want="$2" 'index($0, want) == 1' | sort -V | tail -1
}
fetch() {  # fetch PACKAGE VERSION DIR: downloads and unpacks the source into DIR/src
  local pkg=$1 ver=$2 dir=$3
  use_apt release
  rm -rf "$dir/dl" "$dir/src" && mkdir -p "$dir/dl" "$dir/src"
  (cd "$dir/dl" && apt-get "${APTO[@]}" -qq source --download-only --tar-only "$pkg=$ver" >&2)
  local tarball
  tarball=$(ls "$dir"/dl/*.orig.tar.* | head -1)
  tar -xf "$tarball" -C "$dir/src" --strip-components=1
}

# --- the libraries ---------------------------------------------------------------------------------
build_sdl2() {
  # The video, input and audio layer, compiled the way the compiler's own packaging of it does: the
  # library's ready-made configuration for this compiler (SDL_config_emscripten.h: no threads, no haptic
  # devices), its portable sources and the browser's back ends. Its configure script would take minutes of
  # one check after another; this takes seconds.
  local dir=$1 src=$1/src/src
  mkdir -p "$dir/build" "$dir/lib" "$dir/include/SDL2"
  cp "$dir"/src/include/*.h "$dir/include/SDL2/"
  local d files=()
  for d in . atomic audio cpuinfo dynapi events file haptic hidapi joystick joystick/virtual locale misc power \
      render render/opengles2 render/software sensor stdlib thread timer video video/yuv2rgb \
      audio/emscripten audio/disk audio/dummy video/emscripten video/dummy loadso/dlopen power/emscripten \
      joystick/emscripten filesystem/emscripten timer/unix haptic/dummy locale/emscripten misc/emscripten \
      sensor/dummy thread/generic; do
    for f in "$src/$d"/*.c; do [ -f "$f" ] && files+=("${f#"$src"/}"); done
  done
  printf '%s\n' "${files[@]}" >"$dir/build/sources.txt"
  (cd "$src" && printf '%s\n' "${files[@]}" | xargs -P "$JOBS" -I{} sh -c \
    'mkdir -p "$1/build/$(dirname "$2")" && emcc -O2 -w -I"$1/include/SDL2" -c "$2" -o "$1/build/$2.o"' _ "$dir" {}) \
    >"$dir/build.log" 2>&1
  (cd "$dir/build" && emar rcs "$dir/lib/libSDL2.a" $(sed 's/$/.o/' sources.txt)) >>"$dir/build.log" 2>&1
}
build_imgui() {  # the developer inspector's widgets, with their SDL2 and OpenGL ES 3 back ends
  local dir=$1 src=$1/src sdl
  sdl=$(dirname "$(built sdl2)")
  mkdir -p "$dir/build" "$dir/lib" "$dir/include"
  cp "$src"/*.h "$src"/backends/imgui_impl_sdl.h "$src"/backends/imgui_impl_opengl3.h \
    "$src"/backends/imgui_impl_opengl3_loader.h "$src"/misc/cpp/imgui_stdlib.h "$dir/include/"
  local f objs=()
  for f in imgui.cpp imgui_draw.cpp imgui_tables.cpp imgui_widgets.cpp imgui_demo.cpp misc/cpp/imgui_stdlib.cpp \
      backends/imgui_impl_sdl.cpp backends/imgui_impl_opengl3.cpp; do
    objs+=("$dir/build/$(basename "$f").o")
    emcc -O2 -w -DIMGUI_IMPL_OPENGL_ES3 -I"$dir/include" -I"$sdl/include/SDL2" -c "$src/$f" \
      -o "$dir/build/$(basename "$f").o" >>"$dir/build.log" 2>&1 &
  done
  wait
  emar rcs "$dir/lib/libimgui.a" "${objs[@]}" >>"$dir/build.log" 2>&1
}
build_mixer() {
  # The sound mixer: its core, the WAV, AIFF and VOC loaders and Ogg Vorbis through its own bundled
  # decoder; the other codecs would need libraries of their own and the game's data has no such files.
  local dir=$1 src=$1/src/src sdl
  sdl=$(dirname "$(built sdl2)")
  mkdir -p "$dir/build" "$dir/lib" "$dir/include/SDL2"
  cp "$dir/src/include/SDL_mixer.h" "$dir/include/SDL2/"
  local f objs=()
  for f in mixer.c music.c effect_position.c effect_stereoreverse.c effects_internal.c utils.c \
      codecs/load_aiff.c codecs/load_voc.c codecs/mp3utils.c codecs/music_wav.c codecs/music_ogg.c codecs/music_ogg_stb.c; do
    objs+=("$dir/build/$(basename "$f").o")
    emcc -O2 -w -DMUSIC_WAV -DMUSIC_OGG -DOGG_USE_STB -I"$src" -I"$src/codecs" -I"$dir/include/SDL2" \
      -I"$sdl/include/SDL2" -c "$src/$f" -o "$dir/build/$(basename "$f").o" >>"$dir/build.log" 2>&1 &
  done
  wait
  emar rcs "$dir/lib/libSDL2_mixer.a" "${objs[@]}" >>"$dir/build.log" 2>&1
}
build_bullet() {  # the physics: the three libraries the game links
  local dir=$1
  emcmake cmake -S "$dir/src" -B "$dir/build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$dir" \
    -DBUILD_SHARED_LIBS=OFF -DBUILD_CPU_DEMOS=OFF -DBUILD_OPENGL3_DEMOS=OFF -DBUILD_BULLET2_DEMOS=OFF \
    -DBUILD_EXTRAS=OFF -DBUILD_UNIT_TESTS=OFF -DBUILD_PYBULLET=OFF -DINSTALL_LIBS=ON \
    -DUSE_DOUBLE_PRECISION=OFF >"$dir/build.log" 2>&1
  cmake --build "$dir/build" -j "$JOBS" --target LinearMath BulletCollision BulletDynamics >>"$dir/build.log" 2>&1
  mkdir -p "$dir/lib" "$dir/include/bullet"
  find "$dir/build" -name 'lib*.a' -exec cp {} "$dir/lib/" \;
  (cd "$dir/src/src" && find . -name '*.h' -exec cp --parents {} "$dir/include/bullet/" \;)
}
build_sqlite() {  # the store: the amalgamation, compiled once
  local dir=$1
  mkdir -p "$dir/build" "$dir/lib" "$dir/include"
  (cd "$dir/build" && "$dir/src/configure" --disable-tcl >"$dir/build.log" 2>&1 && make sqlite3.c >>"$dir/build.log" 2>&1)
  emcc -O2 -DSQLITE_OMIT_LOAD_EXTENSION -DSQLITE_THREADSAFE=0 -c "$dir/build/sqlite3.c" -o "$dir/build/sqlite3.o"
  emar rcs "$dir/lib/libsqlite3.a" "$dir/build/sqlite3.o"
  cp "$dir/build/sqlite3.h" "$dir/include/"
}
build_recast() {  # navigation: Recast, Detour and DetourCrowd
  local dir=$1
  emcmake cmake -S "$dir/src" -B "$dir/build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$dir" \
    -DRECASTNAVIGATION_DEMO=OFF -DRECASTNAVIGATION_TESTS=OFF -DRECASTNAVIGATION_EXAMPLES=OFF \
    -DBUILD_SHARED_LIBS=OFF >"$dir/build.log" 2>&1
  cmake --build "$dir/build" -j "$JOBS" >>"$dir/build.log" 2>&1
  cmake --install "$dir/build" >>"$dir/build.log" 2>&1
}

# one LIBRARY PACKAGE VERSION: builds it into the cache unless it is there.
one() {
  local name=$1 pkg=$2 ver=$3
  local dir=$CACHE/$name-$ver-emcc$EMCC_VERSION${RECIPE[$name]:+-r${RECIPE[$name]}}
  if [ ! -f "$dir/done" ]; then
    log "building $pkg $ver (once; kept in $dir)"
    local t0=$SECONDS
    if [ "$pkg" = recastnavigation ]; then fetch_recast "$dir"; else fetch "$pkg" "$ver" "$dir"; fi
    if ! "build_$name" "$dir"; then
      echo "error: building $pkg $ver for the web failed; its log: $dir/build.log" >&2
      tail -20 "$dir/build.log" >&2 || true
      exit 1
    fi
    rm -rf "$dir/build" "$dir/src" "$dir/dl"
    touch "$dir/done"
    log "$pkg $ver built in $((SECONDS - t0)) s"
  fi
  echo "$name=$dir"
}
fetch_recast() {
  local dir=$1
  rm -rf "$dir/dl" "$dir/src" && mkdir -p "$dir/dl" "$dir/src"
  # Any packaging revision of the pinned upstream version will do: the tarball is what is pinned.
  use_apt sid
  local rev
  rev=$(src_version recastnavigation "$RECAST_VERSION-" || true)
  [ -n "$rev" ] && (cd "$dir/dl" && apt-get "${APTO[@]}" -qq source --download-only --tar-only "recastnavigation=$rev" >&2) || true
  if [ ! -f "$dir/dl/$RECAST_TARBALL" ]; then
    echo "error: the navigation library's pinned source, recastnavigation $RECAST_VERSION ($RECAST_TARBALL," \
      "sha256 $RECAST_SHA256), is no longer served by the archive's development suite: pin a version it serves" \
      "in tools/web/deps.sh" >&2
    exit 1
  fi
  if ! echo "$RECAST_SHA256  $dir/dl/$RECAST_TARBALL" | sha256sum -c --quiet - >&2; then
    echo "error: $RECAST_TARBALL does not have the pinned sha256 $RECAST_SHA256" >&2
    exit 1
  fi
  tar -xf "$dir/dl/$RECAST_TARBALL" -C "$dir/src" --strip-components=1
}

built() {  # the highest version of a library in the cache that this recipe built, if any
  local r=${RECIPE[$1]:+-r${RECIPE[$1]}}
  ls -d "$CACHE"/"$1"-*-emcc"$EMCC_VERSION$r"/done 2>/dev/null | sort -V | tail -1
}
if [ -n "$(built sdl2)" ] && [ -n "$(built bullet)" ] && [ -n "$(built sqlite)" ] && [ -n "$(built recast)" ] &&
   [ -n "$(built imgui)" ] && [ -n "$(built mixer)" ] && [ -z "${TWOFOLD_WEB_REFRESH:-}" ]; then
  for n in sdl2 bullet sqlite recast imgui mixer; do echo "$n=$(dirname "$(built "$n")")"; done
  exit 0
fi
apt_setup
pkgs=()
for pkg in "sdl2 libsdl2" "bullet bullet" "sqlite sqlite3"; do
  set -- $pkg
  use_apt release
  ver=$(src_version "$2" "")
  [ -n "$ver" ] || { echo "error: no $RELEASE source of $2 is served" >&2; exit 1; }
  pkgs+=("$1 $2 $ver")
done
pkgs+=("recast recastnavigation $RECAST_VERSION")
# All four at once: the video library's configure step runs one check after another on one core, and the
# others fit beside it.
results=$(mktemp -d)
pids=()
for pkg in "${pkgs[@]}"; do
  set -- $pkg
  one "$1" "$2" "$3" >"$results/$1" &
  pids+=($!)
done
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
# The inspector's widgets and the sound mixer compile against the video library's headers: after it.
if [ $status -eq 0 ]; then
  pids=()
  for pkg in "imgui imgui" "mixer libsdl2-mixer"; do
    set -- $pkg
    use_apt release
    ver=$(src_version "$2" "")
    [ -n "$ver" ] || { echo "error: no $RELEASE source of $2 is served" >&2; exit 1; }
    one "$1" "$2" "$ver" >"$results/$1" &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do wait "$pid" || status=1; done
fi
[ $status -eq 0 ] && cat "$results"/sdl2 "$results"/bullet "$results"/sqlite "$results"/recast "$results"/imgui \
  "$results"/mixer
rm -rf "$results"
exit $status
