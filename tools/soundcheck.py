#!/usr/bin/env python3
"""Checks a capture of the game's audio against the effects the game says it started.

    python3 tools/soundcheck.py CAPTURE.raw SOUNDS.jsonl

CAPTURE.raw is the mixed output as SDL's disk audio driver writes it (16-bit stereo at 44.1 kHz); SOUNDS.jsonl
is the game's --sound-log (one line per effect: its name, pitch and start in seconds of audio). It prints the
level of the whole capture, how many samples sit at full scale (clipping), the offset, whether music plays
between the effects, and for each effect whether the capture gets louder where it starts. Exit status 1 when
the capture clips, has no music, or misses more than a tenth of the effects. Standard library only.
"""
import array
import json
import math
import sys

RATE = 44100
FULL = 32767


def main(argv):
    if len(argv) != 2:
        print(__doc__)
        return 2
    samples = array.array("h")
    with open(argv[0], "rb") as f:
        samples.frombytes(f.read())
    if sys.byteorder != "little":
        samples.byteswap()
    mono = [(samples[i] + samples[i + 1]) / 2.0 / FULL for i in range(0, len(samples) - 1, 2)]
    log = [json.loads(line) for line in open(argv[1]) if line.strip()]
    events = [e for e in log if e.get("kind", "play") == "play"]
    for e in log:
        if e.get("kind") in ("music", "pause", "resume"):
            print("%8.3f s  %s %s" % (e["audioTime"], e["kind"], e["name"]))
    n = len(mono)
    if n == 0:
        print("the capture is empty")
        return 1

    peak = max(abs(v) for v in mono)
    clipped = sum(1 for i in range(len(samples)) if abs(samples[i]) >= FULL)
    mean = sum(mono) / n
    print("capture: %.1f s, peak %.3f (%.1f dBFS), %d samples at full scale, mean %.5f" %
          (n / RATE, peak, 20 * math.log10(max(peak, 1e-9)), clipped, mean))

    def rms(a, b):
        a, b = max(0, int(a * RATE)), min(n, int(b * RATE))
        if b <= a:
            return 0.0
        return math.sqrt(sum(v * v for v in mono[a:b]) / (b - a))

    # Music: the level in the quiet stretches, away from every effect.
    busy = sorted((e["audioTime"], e["audioTime"] + 0.6) for e in events)
    quiet, t = [], 2.0  # the first loop fades in over its first seconds
    for a, b in busy:
        if a - t > 0.5:
            quiet.append((t, a))
        t = max(t, b)
    if n / RATE - t > 0.5:
        quiet.append((t, n / RATE))
    quiet_rms = [rms(a, b) for a, b in quiet]
    music = sum(quiet_rms) / len(quiet_rms) if quiet_rms else 0.0
    print("music between the effects: rms %.4f over %d quiet stretches" % (music, len(quiet)))

    # Each effect: louder in its first 40 ms than in the 40 ms before it.
    heard, by_name = 0, {}
    for e in events:
        t = e["audioTime"]
        before, after = rms(t - 0.04, t), rms(t, t + 0.04)
        ok = after > before * 1.15 + 0.002
        heard += ok
        s = by_name.setdefault(e["name"], [0, 0])
        s[0] += ok
        s[1] += 1
    for name, (ok, total) in sorted(by_name.items()):
        print("  %-14s %3d of %3d heard where they start" % (name, ok, total))
    print("effects: %d of %d heard where the game started them" % (heard, len(events)))

    failed = clipped > 0 or music < 0.005 or (events and heard < 0.9 * len(events))
    print("FAIL" if failed else "ok")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
