#!/usr/bin/env python3
"""The long soak: the automatic player plays for hours of game time across won levels, and nothing may grow.

    tools/soak.py [--seconds 7200] [--every 60] [--game build/release/twofold] [--data data] [--csv FILE]

The game runs headless with --soak-report, which prints a JSON line of live counts every --every seconds of
game time and one shortly after each scene load: objects, components, live handles, tweens, sequence sets,
delayed calls, the class-wide handler lists, resident memory. The run passes when:

  - the game ends by itself at the time limit with exit status 0 (no crash, no hang: --timeout wall seconds);
  - the automatic player won at least --min-wins levels;
  - memory is flat: the highest resident size in the second half of the run is within --memory-tolerance
    (10 %) of the highest in the first half (skipped with --no-memory-check, for sanitizer builds);
  - nothing leaks: at each load of the same level (after a win the save is cleared, so the same level starts
    from the same state) objects, components and handles are what they were at its first load, within
    --count-tolerance (2 %); and over the whole run tweens, sequence sets, delayed calls and handler lists in
    the second half stay within 10 % (plus a few) of the same level's first-half highs.

A JSON summary with the curves goes to stdout; --csv writes every sample. Exit status 0 on a pass, 1 otherwise.
"""
import argparse
import csv
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

from twofold_tools import ROOT, find_game


PER_LOAD = ["objects", "components", "handles"]
BOUNDED = ["objects", "tweens", "sequenceSets", "delayedCalls", "handlers"]
SLACK = 5  # small absolute room for counts that sit near zero


def halves(samples, seconds):
    # Game time is summed frame by frame, so the tick due at the half reads a hair past it: it belongs to
    # the first half all the same.
    mid = seconds / 2 + 1e-3
    first = [s for s in samples if s["time"] <= mid]
    second = [s for s in samples if s["time"] > mid]
    return first, second


def judge(samples, seconds, args):
    faults = []
    ticks = [s for s in samples if s["soak"] in ("tick", "end")]
    loads = [s for s in samples if s["soak"] == "load"]
    first, second = halves(ticks, seconds)
    if not first or not second:
        return ["too few samples to judge (%d)" % len(ticks)]

    peak1 = max(s["rssKb"] for s in first)
    peak2 = max(s["rssKb"] for s in second)
    if not args.no_memory_check and peak2 > peak1 * (1 + args.memory_tolerance):
        faults.append("memory grew: %.1f MB at most in the first half, %.1f MB in the second (over %d %%)" %
                      (peak1 / 1024, peak2 / 1024, round(args.memory_tolerance * 100)))

    # Levels differ in how much they animate, and a level's count grows as it is played (junk lands, shops
    # go up), so each play of a level (from one load to the next) is held to the highs of that level's plays
    # wholly in the first half; a play across the middle, or a level played in one half only, has nothing
    # to be compared with (its repeat plays are, in a long run).
    mid = seconds / 2 + 1e-3
    play, plays = 0, {}
    for s in samples:
        if s["soak"] == "load":
            play += 1
        elif s["soak"] in ("tick", "end"):
            plays.setdefault(play, []).append(s)
    whole1 = [t for p in plays.values() if all(x["time"] <= mid for x in p) for t in p]
    whole2 = [t for p in plays.values() if all(x["time"] > mid for x in p) for t in p]
    for level in sorted({s["levelIndex"] for s in ticks}):
        mine1 = [s for s in whole1 if s["levelIndex"] == level]
        mine2 = [s for s in whole2 if s["levelIndex"] == level]
        if not mine1 or not mine2:
            continue
        for field in BOUNDED:
            m1 = max(s[field] for s in mine1)
            m2 = max(s[field] for s in mine2)
            if m2 > m1 * 1.10 + SLACK:
                faults.append("%s grew on level index %d: at most %d in the first half, %d in the second" %
                              (field, level, m1, m2))

    by_level = {}
    for s in loads:
        by_level.setdefault(s["levelIndex"], []).append(s)
    for index, group in sorted(by_level.items()):
        base = group[0]
        for s in group[1:]:
            for field in PER_LOAD:
                if s[field] > base[field] * (1 + args.count_tolerance) + SLACK:
                    faults.append("%s at a load of level index %d: %d, first load had %d (game time %.0f s)" %
                                  (field, index, s[field], base[field], s["time"]))
    return faults


def curve(samples, field, points=13):
    """A few evenly spaced samples of a field, for the summary."""
    if not samples:
        return []
    step = max(1, (len(samples) - 1) // (points - 1))
    picked = samples[::step]
    if picked[-1] is not samples[-1]:
        picked.append(samples[-1])
    return [[round(s["time"]), s[field]] for s in picked]


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--seconds", type=float, default=7200, help="game seconds to play (default two hours)")
    ap.add_argument("--every", type=float, default=60, help="game seconds between samples")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--game", default=None, help="the twofold executable (default: the newest build/*/twofold)")
    ap.add_argument("--data", default=None, help="the game's data folder (default: the game's own)")
    ap.add_argument("--min-wins", type=int, default=1, help="levels the automatic player must win")
    ap.add_argument("--memory-tolerance", type=float, default=0.10)
    ap.add_argument("--no-memory-check", action="store_true",
                    help="skip the memory check (sanitizer builds: their allocator holds freed memory back on purpose)")
    ap.add_argument("--count-tolerance", type=float, default=0.02)
    ap.add_argument("--timeout", type=float, default=None, help="wall seconds before the run counts as hung")
    ap.add_argument("--csv", default=None, help="write every sample here")
    ap.add_argument("--json", action="store_true", help="print only the JSON summary")
    args = ap.parse_args()

    game = os.path.abspath(args.game) if args.game else find_game("soak")
    work = tempfile.mkdtemp(prefix="twofold-soak-")
    cmd = [game, "--headless", "--autoplay", "--seconds", str(args.seconds), "--soak-report", str(args.every),
           "--save-dir", os.path.join(work, "save"), "--seed", str(args.seed)]
    if args.data:
        cmd += ["--data", os.path.abspath(args.data)]
    started = time.monotonic()
    faults, samples, other = [], [], []
    try:
        r = subprocess.run(cmd, capture_output=True, text=True, timeout=args.timeout)
        code = r.returncode
        err = r.stderr
    except subprocess.TimeoutExpired as e:
        code = None
        err = e.stderr.decode() if isinstance(e.stderr, bytes) else (e.stderr or "")
        faults.append("no end after %.0f wall seconds" % args.timeout)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    wall = time.monotonic() - started
    for line in err.splitlines():
        if line.startswith('{"'):
            try:
                j = json.loads(line)
            except ValueError:
                j = None
            if isinstance(j, dict) and "soak" in j:
                samples.append(j)
                continue
        other.append(line)
    if code is not None and code != 0:
        faults.append("the game ended with status %d: %s" % (code, " | ".join(other[-5:])))
    if samples and samples[-1]["soak"] != "end":
        faults.append("the run stopped before its end line (last sample at %.0f s)" % samples[-1]["time"])
    wins = (samples[-1]["level"] - samples[0]["level"]) if samples else 0
    if wins < args.min_wins:
        faults.append("the automatic player won %d level(s), fewer than %d" % (wins, args.min_wins))
    if samples:
        faults += judge(samples, args.seconds, args)

    if args.csv and samples:
        with open(args.csv, "w", newline="") as f:
            w = csv.DictWriter(f, fieldnames=list(samples[0].keys()))
            w.writeheader()
            w.writerows(samples)
    ticks = [s for s in samples if s["soak"] in ("tick", "end")]
    summary = {
        "ok": not faults,
        "gameSeconds": samples[-1]["time"] if samples else 0,
        "wallSeconds": round(wall, 1),
        "levelsWon": wins,
        "loads": samples[-1]["loads"] if samples else 0,
        "rssMb": [[t, round(v / 1024, 1)] for t, v in curve(ticks, "rssKb")],
        "objects": curve(ticks, "objects"),
        "handles": curve(ticks, "handles"),
        "tweens": curve(ticks, "tweens"),
        "sequenceSets": curve(ticks, "sequenceSets"),
        "delayedCalls": curve(ticks, "delayedCalls"),
        "objectsAtLoads": [[s["levelIndex"], s["objects"], s["handles"]] for s in samples if s["soak"] == "load"],
        "faults": faults,
    }
    if not args.json:
        for f in faults:
            print("soak: " + f, file=sys.stderr)
    if args.json:
        print(json.dumps(summary))
    else:  # a line per entry, each curve on one line
        print("{\n" + ",\n".join("  %s: %s" % (json.dumps(k), json.dumps(v)) for k, v in summary.items()) + "\n}")
    return 0 if not faults else 1


if __name__ == "__main__":
    sys.exit(main())
