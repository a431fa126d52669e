#!/usr/bin/env bash
# Plays the game in a real X window with real input and records what it sounds like: SDL's disk audio driver
# writes the mixed output to OUTDIR/capture.raw (16-bit stereo at 44.1 kHz), the game logs each effect it
# started (OUTDIR/sounds.jsonl), and tools/soundcheck.py checks the one against the other.
# usage (from the project's root, after a release build): tools/listen.sh OUTDIR [SECONDS] [DISPLAY_NUMBER]
# Needs: xvfb, xdotool, sox (apt-get install). Uses a throwaway save unless SAVE_DIR is set, so that a
# second run can check what a first one stored.
set -u
out=${1:?usage: listen.sh OUTDIR [SECONDS] [DISPLAY_NUMBER]}; secs=${2:-40}; disp=:${3:-57}
mkdir -p "$out"
Xvfb "$disp" -screen 0 1080x1920x24 >/dev/null 2>&1 &
xpid=$!
sleep 1
save=${SAVE_DIR:-$(mktemp -d /tmp/listen-save.XXXXXX)}
DISPLAY=$disp SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$out/capture.raw" \
  build/release/twofold --save-dir "$save" --sound-log "$out/sounds.jsonl" > "$out/game.log" 2>&1 &
gpid=$!
for i in $(seq 1 60); do
  wid=$(DISPLAY=$disp xdotool search --onlyvisible --name . 2>/dev/null | head -n 1)
  [ -n "$wid" ] && break; sleep 1
done
[ -n "${wid:-}" ] || { echo "no window appeared (see $out/game.log)"; kill "$gpid" "$xpid" 2>/dev/null; exit 1; }
eval "$(DISPLAY=$disp xdotool getwindowgeometry --shell "$wid")"   # X Y WIDTH HEIGHT
cx=$((X + WIDTH/2)); cy=$((Y + HEIGHT/2))
sleep 7
DISPLAY=$disp xdotool mousemove $cx $((Y + HEIGHT*3/4)) click 1; sleep 1
end=$(( $(date +%s) + secs ))
while [ "$(date +%s)" -lt "$end" ]; do
  for d in "200 0" "0 -200" "-200 0" "0 200"; do
    set -- $d
    DISPLAY=$disp xdotool mousemove $cx $cy mousedown 1
    for s in 1 2 3 4 5 6 7 8 9 10; do DISPLAY=$disp xdotool mousemove $((cx + $1*s/10)) $((cy + $2*s/10)); sleep 0.08; done
    sleep 1.2
    DISPLAY=$disp xdotool mouseup 1
  done
done
kill "$gpid" 2>/dev/null; wait "$gpid" 2>/dev/null
kill "$xpid" 2>/dev/null
[ -n "${SAVE_DIR:-}" ] || rm -rf "$save"
python3 tools/soundcheck.py "$out/capture.raw" "$out/sounds.jsonl"
