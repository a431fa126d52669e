#!/usr/bin/env python3
"""Runs the game's benchmarks and writes the performance table in docs/PERFORMANCE.md.

    tools/bench_table.py [--build build/release] [--baseline DIR] [--frames 20000] [--no-micro] [--no-window]
                         [--node-game build/web/node/twofold.js] [--print]

The levels under the automatic player (twofold --bench) on seeds 1 to 5, seed 1 with the game's Bullet world
replayed in a plain one beside it (--bench-bare-bullet, the physics layer's yardstick); towns of 4, 16 and 64
times level 1's objects (--bench-content) played through and held to level 1 (--bench-level1-only), each
compared with level 1's own frames; start-up in a window under xvfb-run beside the floor of the GL driver
(the same window, cleared, by twofold_window_floor), and the Google Benchmark micro benches (twofold_bench).
With --baseline, a build directory of an earlier version, level 1 is played by both builds in turn and
compared. Every figure says the level it was measured in.
The table goes between the bench-table marker comments of docs/PERFORMANCE.md; --print writes it
to stdout instead.
"""
import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import time

from twofold_tools import ROOT

TABLE_FILE = os.path.join("docs", "PERFORMANCE.md")  # the file holding the table, from the tree's root
BEGIN, END = "<!-- bench-table:begin -->", "<!-- bench-table:end -->"


def run_json(cmd):
    out = subprocess.run(cmd, check=True, capture_output=True, text=True).stdout
    return json.loads(out)


def bench(build, frames, content=1, seed=1, bare=False, level1=False):
    return run_json([os.path.join(build, "twofold"), "--bench", str(frames), "--bench-content", str(content),
                     "--seed", str(seed)] + (["--bench-bare-bullet"] if bare else [])
                    + (["--bench-level1-only"] if level1 else []))


def web_frame(build, node_game, repeats=2):
    """The same 3,000 frames (seed 3) under node and natively, turn about: the medians of each's runs."""
    if not node_game or not os.path.exists(node_game) or not shutil.which("node"):
        return None
    args = ["--bench", "3000", "--seed", "3"]
    web, native = [], []
    for _ in range(repeats):
        web.append(run_json(["node", node_game] + args + ["--data", os.path.join(ROOT, "data")]))
        native.append(run_json([os.path.join(build, "twofold")] + args))
    med = lambda runs, k: sorted(r[k]["median"] for r in runs)[len(runs) // 2]
    return {"web": med(web, "frameUs"), "native": med(native, "frameUs"),
            "webWithPrep": med(web, "frameWithRenderPrepUs"), "nativeWithPrep": med(native, "frameWithRenderPrepUs")}


def level_of(run, n):
    """The figures of level n's frames in a run (None when the run did not come to it)."""
    return next((l for l in run.get("levels", []) if l["level"] == n), None)


def window_run(cmd):
    """Start-up in a window under xvfb-run: the program's own figure, then its peak memory at exit."""
    p = subprocess.Popen(["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24 -noreset"] + cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    first = json.loads(p.stdout.readline())
    last = json.loads(p.stdout.readline() or "{}")
    p.wait()
    return {"startupMs": first["startupMs"], "peakRssMb": last.get("peakRssMb"),
            "startedMs": last.get("startedMs", first["startupMs"])}


def window_startup(build, repeats=3):
    """The game's window and the driver's floor, in turn, each a few times: the medians."""
    if not shutil.which("xvfb-run"):
        return None
    game, floor = [], []
    for _ in range(repeats):
        game.append(window_run([os.path.join(build, "twofold"), "--frames", "120", "--startup-report"]))
        floor.append(window_run([os.path.join(build, "twofold_window_floor"), "--frames", "120"]))
    med = lambda runs, k: sorted(r[k] for r in runs)[len(runs) // 2]
    return {"startupMs": med(game, "startupMs"), "peakRssMb": med(game, "peakRssMb"), "startedMs": med(game, "startedMs"),
            "floorStartupMs": med(floor, "startupMs"), "floorPeakRssMb": med(floor, "peakRssMb")}


def micro(build):
    out = run_json([os.path.join(build, "twofold_bench"), "--benchmark_format=json"])
    return {b["name"]: b for b in out["benchmarks"]}


def us(v):
    return f"{v:,.0f} µs" if v >= 10 else f"{v:.1f} µs"


def ms(v):
    return f"{v:,.1f} ms"


def ok(met):
    return "yes" if met else "**no**"


def over_loads(run):
    """The first frames after loads, each with its level, as the report lists them."""
    return ", ".join(f"level {a['level']} {ms(a['ms'])}" for a in run["firstFramesAfterLoad"])


def table(level, seeds, heavier, held, window, mb, baseline, web=None):
    f = level["frameUs"]
    fp = level["frameWithRenderPrepUs"]
    rows = []
    if baseline:
        ratio = fp["median"] / baseline["median"]
        rows.append(("levels under the automatic player, headless, 20,000 frames: frame plus render preparation, median, "
                     "against the baseline build in the same run (turn about, medians of the runs)",
                     f"{us(fp['median'])} against {us(baseline['median'])}: {ratio:.2f}x", "≤ 0.6x", ok(ratio <= 0.6)))
    rows.append((f"{level['frames']:,} frames, seed 1 (levels {', '.join(str(l['level']) for l in level['levels'])}): "
                 "CPU per frame (physics included)",
                 f"median {us(f['median'])}, p99 {us(f['p99'])}, p99.9 {us(f['p999'])}, max {ms(f['max'] / 1000)}",
                 "median ≤ 1 ms, p99.9 ≤ 3 ms", ok(f["median"] <= 1000 and f["p999"] <= 3000)))
    for l in level["levels"]:
        rows.append((f"level {l['level']} ({l['frames']:,} frames, {l['objects']:,} objects): frame alone / physics phase / "
                     "render preparation / frame plus render preparation, medians",
                     f"{us(l['frameUs']['median'])} / {us(l['physicsUs']['median'])} / {us(l['renderPrepUs']['median'])} / "
                     f"{us(l['frameWithRenderPrepUs']['median'])}", "", ""))
    rows.append(("phases over the run, median / p99.9",
                 ", ".join(f"{name} {us(p['median'])} / {us(p['p999'])}" for name, p in level["phasesUs"].items() if p),
                 "", ""))
    over = [s["framesOver8ms"] for s in seeds]
    longest = max(s["frameUs"]["max"] for s in seeds) / 1000
    rows.append(("frames over 8 ms in 20,000 frames, seeds 1–5, every level played (the first frame after each load "
                 "counted; the load frames themselves, under the loading screen, left out)",
                 f"{', '.join(str(o) for o in over)} (the longest frame, a load's: {ms(longest)}); first frames after "
                 f"loads, seed 1: {over_loads(level)}", "none", ok(sum(over) == 0)))
    loads = max(s["sceneLoadMsMax"] for s in seeds)
    rows.append(("scene load, headless (building a scene from its data, the navigation mesh's whole bake included), "
                 "the longest in those runs", ms(loads), "≤ 60 ms", ok(loads <= 60)))
    bakes = [s.get("navigationBakes") for s in seeds]
    if all(bakes):
        tile_ms = max(b["ofTilesMsMax"] for b in bakes)
        wholes = sum(b["whole"] for b in bakes)
        loads_seen = sum(s["sceneLoadFrames"] + 1 for s in seeds)  # the first load comes before the first frame
        rows.append(("a building going up (the navigation mesh's tiles within its reach baked again), the longest "
                     "in those runs; whole bakes",
                     f"{ms(tile_ms)} ({sum(b['ofTiles'] for b in bakes)} buildings, "
                     f"{sum(b['tiles'] for b in bakes) / max(sum(b['ofTiles'] for b in bakes), 1):.1f} tiles each); "
                     f"{wholes} whole bakes in {loads_seen} scene loads, {max(b['wholeMsMax'] for b in bakes):.1f} ms "
                     f"the longest", "≤ 2 ms; whole only at scene loads", ok(tile_ms <= 2 and wholes <= loads_seen)))
    rows.append(("frames in which the interface was laid out (when something in it changed), seed 1",
                 f"{level['uiLayoutFrames']:,} of {level['frames']:,}", "", ""))
    # Towns held to level 1: each town's level-1 frames against the shipped town's level-1 frames.
    base = level_of(held[1], 1) if 1 in held else None
    for c in sorted(held):
        if c == 1 or base is None:
            continue
        h = held[c]
        if "refused" in h:
            rows.append((f"{c}x town held to level 1", f"not measured: {h['refused']}", "", "**no** (not measured)"))
            continue
        l = level_of(h, 1)
        fr = l["frameUs"]["median"] / base["frameUs"]["median"]
        ph = l["physicsUs"]["median"] / base["physicsUs"]["median"]
        wp = l["frameWithRenderPrepUs"]["median"] / base["frameWithRenderPrepUs"]["median"]
        goal = "frame ≤ 1.5x, physics ≤ 1.5x, with preparation ≤ 2x" if c == 64 else ""
        met = ok(fr <= 1.5 and ph <= 1.5 and wp <= 2) if c == 64 else ""
        rows.append((f"{c}x town ({h['objectsAtStart']:,} objects at the start, {h['contentMultiple']:.1f}x level 1's), "
                     f"held to level 1 ({l['frames']:,} frames): medians against the shipped town's level 1 "
                     f"({base['frames']:,} frames)",
                     f"frame alone {us(l['frameUs']['median'])} against {us(base['frameUs']['median'])} ({fr:.1f}x); "
                     f"physics {us(l['physicsUs']['median'])} against {us(base['physicsUs']['median'])} ({ph:.1f}x); "
                     f"with render preparation {us(l['frameWithRenderPrepUs']['median'])} against "
                     f"{us(base['frameWithRenderPrepUs']['median'])} ({wp:.1f}x)", goal, met))
    for h in heavier:
        if "refused" in h:
            rows.append((f"{h['content']}x town, every level", f"not measured: {h['refused']}", "", "**no** (not measured)"))
            continue
        limit = 16 if h["content"] >= 64 else 8
        n = h["framesOver16ms"] if limit == 16 else h["framesOver8ms"]
        also8 = f" ({h['framesOver8ms']} over 8 ms)" if limit == 16 else ""
        per_level = "; ".join(f"level {l['level']} frame {us(l['frameUs']['median'])}, physics {us(l['physicsUs']['median'])}"
                              for l in h["levels"])
        rows.append((f"{h['content']}x town, {h['frames']:,} frames, every level played with copies of its own town: "
                     f"frames over {limit} ms (first frames after loads counted)",
                     f"{n}{also8}; first frames after loads: {over_loads(h)}; {per_level}; "
                     f"start-up {ms(h['startupMs'])}, peak {h['peakRssMb']:.0f} MB",
                     f"none over {limit} ms" if h["content"] >= 16 else "", ok(n == 0) if h["content"] >= 16 else ""))
    rows.append(("headless playthrough speed (game seconds per real second), seed 1, every level",
                 f"{level['simSecondsPerRealSecond']:.0f}x, levels won: {level['levelsWon']}", "≥ 1,000x",
                 ok(level["simSecondsPerRealSecond"] >= 1000)))
    b = level["bareBullet"]
    steps = b["steps"]
    rows.append(("our physics layer against bare Bullet: the game's world and every change to it replayed step for step "
                 "in a plain btDiscreteDynamicsWorld in the same run (Bullet's own dispatcher and near callback, the "
                 "game's group rule), seed 1, every level, the same steps",
                 f"{b['layerOverBare']:.2f}x ({b['layerMs']:,.0f} ms against {b['bareBulletMs']:,.0f} ms over {steps:,} "
                 f"steps); less the game's contact handlers: {b['layerLessHandlersOverBare']:.2f}x; Bullet's step as the "
                 f"game calls it (our near callback inside): {b['bulletAsCalledOverBare']:.2f}x; the whole physics phase "
                 f"(the game's physics-step hooks included): {b['physicsPhaseOverBare']:.2f}x. Pairs: "
                 f"{b['pairsPerStep']['game']:.1f} a step against {b['pairsPerStep']['bare']:.1f}; the lists of pairs "
                 f"whose bounds meet compared on {b['pairListsCompared']:,} steps, {b['pairListsDiffering']} differing",
                 "≤ 1.2x", ok(b["layerOverBare"] <= 1.2)))
    if base is not None:
        held1 = held[1]["bareBullet"]
        floor = held1["bareBulletMs"] * 1000 / max(base["frames"], 1) if held1 else 0
        if floor:
            r = base["frameUs"]["median"] / floor
            rows.append(("level 1's frame alone against the headless floor: bare Bullet's step on level 1's own world, "
                         "per frame, in the same run (navigation, which the floor should also hold, left out: the ratio "
                         "is if anything too high)",
                         f"median {us(base['frameUs']['median'])} against {us(floor)}: {r:.1f}x", "≤ 1.5x", ok(r <= 1.5)))
    if web:
        r = web["web"] / web["native"]
        rows.append(("the game's frame under node (the web build's headless game) against native, the same 3,000 "
                     "frames of level 1 (seed 3), medians, turn about",
                     f"{us(web['web'])} against {us(web['native'])}: {r:.2f}x (with render preparation "
                     f"{us(web['webWithPrep'])} against {us(web['nativeWithPrep'])}: "
                     f"{web['webWithPrep'] / web['nativeWithPrep']:.2f}x)", "≤ 1.4x", ok(r <= 1.4)))
    rows.append(("start-up to the first playable frame, headless", ms(level["startupMs"]), "", ""))
    if window:
        rows.append(("window start-up (Xvfb, software GL) to the first frame of the game proper: the main scene's "
                     "level loaded under its loading panel, the start screen due after the design's 0.2 s of game "
                     "time; against the driver's floor (the same window, cleared) in the same run",
                     f"{ms(window['startedMs'])} against {ms(window['floorStartupMs'])}: "
                     f"{window['startedMs'] / window['floorStartupMs']:.2f}x (the start screen itself up at "
                     f"{ms(window['startupMs'])}: {window['startupMs'] / window['floorStartupMs']:.2f}x)",
                     "≤ 1.5x the floor", ok(window["startedMs"] <= 1.5 * window["floorStartupMs"])))
        rows.append(("window peak memory, against the floor",
                     f"{window['peakRssMb']:.0f} MB against {window['floorPeakRssMb']:.0f} MB "
                     f"(+{window['peakRssMb'] - window['floorPeakRssMb']:.0f} MB)", "≤ the floor + 40 MB",
                     ok(window["peakRssMb"] <= window["floorPeakRssMb"] + 40)))
    rows.append(("peak memory, headless", f"{level['peakRssMb']:.0f} MB", "", ""))
    if mb:
        p = mb.get("BM_PhysicsStep/iterations:1", {})
        if p:
            rows.append(("physics step, micro scene (every body moving): 300 kinematic + 50 dynamic boxes, 200 trigger "
                         "junk, moving opening, 50 Hz",
                         f"median {us(p['median_us'])}, p99 {us(p['p99_us'])}; {p['ratio_to_bare']:.2f} x bare Bullet "
                         f"on the same bodies", "≤ 1.5 ms median, ≤ 1.15 x", ok(p["median_us"] <= 1500 and p["ratio_to_bare"] <= 1.15)))
        s = mb.get("StoreSqliteSingleChanges/iterations:1", {})
        if s:
            rows.append(("store: 10,000 single-key changes on the frame thread",
                         f"median {us(s['median_us'])}, p99 {us(s['p99_us'])}, p99.9 {us(s['p99.9_us'])}, max {us(s['max_us'])}",
                         "p99.9 ≤ 0.2 ms", ok(s["p99.9_us"] <= 200)))
        for name, what, goal in (("BM_ResumeSequences/10000", "resume 10,000 waiting sequences in one frame", 100),
                                 ("BM_DispatchFrameHooks/10000", "per-frame hooks of 10,000 components", 100)):
            if name in mb:
                t = mb[name]["real_time"]
                rows.append((what, us(t), f"≤ {goal} µs", ok(t <= goal)))
        for size in ("540x960", "1080x1920"):
            r = mb.get(f"BM_RenderTown/{size}/real_time")
            if r:
                rows.append((f"render: 300-prop town, offscreen, software GL, {size}",
                             f"{r['real_time']:.1f} ms (~{r['fps']:.0f} fps), {r['drawCalls']:.0f} draw calls",
                             "≥ 60 fps at 540x960, ≤ 50 draw calls" if size == "540x960" else "",
                             ok(r["fps"] >= 60 and r["drawCalls"] <= 50) if size == "540x960" else ""))
    lines = ["| what | figure | goal | met |", "|---|---|---|---|"]
    lines += [f"| {a} | {b} | {c} | {d} |" for a, b, c, d in rows]
    return "\n".join(lines)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--build", default=os.path.join(ROOT, "build", "release"))
    ap.add_argument("--baseline", help="a build directory of an earlier version, to compare level 1 with")
    ap.add_argument("--frames", type=int, default=20000)
    ap.add_argument("--no-micro", action="store_true")
    ap.add_argument("--no-window", action="store_true")
    ap.add_argument("--node-game", default=os.path.join(ROOT, "build", "web", "node", "twofold.js"),
                    help="the web build's headless game (tools/web/build.sh), measured against native when there")
    ap.add_argument("--print", action="store_true", help="write the table to stdout, not into " + TABLE_FILE)
    a = ap.parse_args()

    baseline = None
    if a.baseline:
        # Turn about, three runs each, so that the machine's load falls on both alike.
        ours, theirs = [], []
        for _ in range(3):
            ours.append(bench(a.build, a.frames, bare=True))
            theirs.append(bench(a.baseline, a.frames))
        pick = lambda runs: sorted(runs, key=lambda r: r["frameWithRenderPrepUs"]["median"])[len(runs) // 2]
        level = pick(ours)
        baseline = pick(theirs)["frameWithRenderPrepUs"]
    else:
        level = bench(a.build, a.frames, bare=True)
    seeds = [level] + [bench(a.build, a.frames, seed=s) for s in (2, 3, 4, 5)]

    def refused(c, e):  # the game refused the generated town: say why
        return {"content": c, "refused": (e.stderr or "").strip().splitlines()[0] if e.stderr else "failed"}

    heavier, held = [], {}
    for c in (4, 16, 64):
        try:
            heavier.append(bench(a.build, a.frames, c))
        except subprocess.CalledProcessError as e:
            heavier.append(refused(c, e))
    for c in (1, 16, 64):  # like with like: level 1's frames of each town, the shipped one's with its yardstick
        try:
            held[c] = bench(a.build, a.frames, c, bare=c == 1, level1=True)
        except subprocess.CalledProcessError as e:
            held[c] = refused(c, e)
    window = None if a.no_window else window_startup(a.build)
    mb = None if a.no_micro else micro(a.build)
    web = web_frame(a.build, a.node_game)
    text = table(level, seeds, heavier, held, window, mb, baseline, web)
    stamp = time.strftime("%Y-%m-%d", time.gmtime())
    text = f"Measured {stamp}, release build, the game loop on one thread ({os.cpu_count()} cores on the machine).\n\n" + text
    if a.print:
        print(text)
        return 0
    path = os.path.join(ROOT, TABLE_FILE)
    with open(path, encoding="utf-8") as f:
        doc = f.read()
    if BEGIN not in doc or END not in doc:
        print(f"{TABLE_FILE} has no {BEGIN} ... {END} markers", file=sys.stderr)
        return 1
    doc = re.sub(re.escape(BEGIN) + ".*?" + re.escape(END), lambda _: f"{BEGIN}\n{text}\n{END}", doc, flags=re.S)
    with open(path, "w", encoding="utf-8") as f:
        f.write(doc)
    print(f"{TABLE_FILE}: performance table written")
    return 0


if __name__ == "__main__":
    sys.exit(main())
