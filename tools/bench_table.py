#!/usr/bin/env python3
"""Runs the game's benchmarks and writes the performance table in README.md.

    tools/bench_table.py [--build build/release] [--frames 20000] [--no-micro] [--no-window] [--print]

Level 1 under the automatic player (twofold --bench), the same with 4 and 16 times the town
(--bench-content), start-up in a window under xvfb-run (twofold --startup-report) and the Google
Benchmark micro benches (twofold_bench). The table goes between the bench-table marker comments of the
README's Performance section; --print writes it to stdout instead.
"""
import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BEGIN, END = "<!-- bench-table:begin -->", "<!-- bench-table:end -->"


def run_json(cmd):
    out = subprocess.run(cmd, check=True, capture_output=True, text=True).stdout
    return json.loads(out)


def bench(build, frames, content=1):
    return run_json([os.path.join(build, "twofold"), "--bench", str(frames), "--bench-content", str(content)])


def window_startup(build):
    """Start-up in a window: the game's own figure, and the wall time from spawning it to its line."""
    if not shutil.which("xvfb-run"):
        return None
    start = time.monotonic()
    p = subprocess.Popen(["xvfb-run", "-a", os.path.join(build, "twofold"), "--frames", "120", "--startup-report"],
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    first = json.loads(p.stdout.readline())
    spawned = (time.monotonic() - start) * 1000.0
    last = json.loads(p.stdout.readline() or "{}")
    p.wait()
    return {"startupMs": first["startupMs"], "spawnToFrameMs": spawned, "peakRssMb": last.get("peakRssMb")}


def micro(build):
    out = run_json([os.path.join(build, "twofold_bench"), "--benchmark_format=json"])
    return {b["name"]: b for b in out["benchmarks"]}


def us(v):
    return f"{v:,.0f} µs" if v >= 10 else f"{v:.1f} µs"


def ms(v):
    return f"{v:,.1f} ms"


def ok(met):
    return "yes" if met else "**no**"


def table(level, heavier, window, mb):
    f = level["frameUs"]
    rows = [
        ("level 1, automatic player, headless, 20,000 frames: CPU per frame (physics included)",
         f"median {us(f['median'])}, p99 {us(f['p99'])}, p99.9 {us(f['p999'])}, max {ms(f['max'] / 1000)}",
         "median ≤ 1 ms, p99.9 ≤ 3 ms", ok(f["median"] <= 1000 and f["p999"] <= 3000)),
        ("frames over 8 ms in that run",
         f"{level['framesOver8ms']} (the longest: {ms(f['max'] / 1000)})", "none",
         ok(level["framesOver8ms"] == 0)),
        ("render preparation (what the GL renderer works out on the CPU: UI layout and geometry, culling, "
         "batching, shadows, labels), headless, per frame",
         f"median {us(level['phasesUs']['renderPrep']['median'])}, p99.9 {us(level['phasesUs']['renderPrep']['p999'])}; "
         f"frame and preparation together: median {us(level['frameWithRenderPrepUs']['median'])}, "
         f"p99.9 {us(level['frameWithRenderPrepUs']['p999'])}",
         "in the frame's 1 ms", ok(level["frameWithRenderPrepUs"]["median"] <= 1000)),
        ("phases, median / p99.9",
         ", ".join(f"{name} {us(p['median'])} / {us(p['p999'])}" for name, p in level["phasesUs"].items()
                   if p and name != "renderPrep"),
         "", ""),
    ]
    base = level["frameUs"]["median"]
    for h in heavier:
        hf = h["frameUs"]
        hp, bp = h["frameWithRenderPrepUs"]["median"], level["frameWithRenderPrepUs"]["median"]
        rows.append((f"{h['content']}x town ({h['objects']:,} objects): CPU per frame",
                     f"median {us(hf['median'])} ({hf['median'] / base:.1f}x level 1), with the render preparation "
                     f"{us(hp)} ({hp / bp:.1f}x), p99.9 {us(hf['p999'])}, {h['framesOver8ms']} over 8 ms, "
                     f"start-up {ms(h['startupMs'])}, peak {h['peakRssMb']:.0f} MB",
                     f"≤ {h['content']}x level 1", ok(hf["median"] <= h["content"] * base and hp <= h["content"] * bp)))
    rows.append(("headless playthrough speed (game seconds per real second)",
                 f"{level['simSecondsPerRealSecond']:.0f}x, level won: {level['levelsWon']}", "≥ 300x",
                 ok(level["simSecondsPerRealSecond"] >= 300)))
    rows.append(("start-up to the first playable frame, headless", ms(level["startupMs"]), "≤ 300 ms",
                 ok(level["startupMs"] <= 300)))
    if window:
        rows.append(("start-up to the first playable frame, window (Xvfb, software GL)",
                     f"{ms(window['startupMs'])} ({ms(window['spawnToFrameMs'])} from spawning xvfb-run)", "≤ 300 ms",
                     ok(window["startupMs"] <= 300)))
    peak = f"headless {level['peakRssMb']:.0f} MB"
    if window and window.get("peakRssMb"):
        peak += f", window {window['peakRssMb']:.0f} MB"
    rows.append(("peak memory", peak, "≤ 100 MB",
                 ok(level["peakRssMb"] <= 100 and (not window or (window.get("peakRssMb") or 0) <= 100))))
    if mb:
        p = mb.get("BM_PhysicsStep/iterations:1", {})
        if p:
            rows.append(("physics step: 300 kinematic + 50 dynamic boxes, 200 trigger junk, moving opening, 50 Hz",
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
    ap.add_argument("--frames", type=int, default=20000)
    ap.add_argument("--no-micro", action="store_true")
    ap.add_argument("--no-window", action="store_true")
    ap.add_argument("--print", action="store_true", help="write the table to stdout, not into README.md")
    a = ap.parse_args()

    level = bench(a.build, a.frames)
    heavier = [bench(a.build, a.frames, c) for c in (4, 16)]
    window = None if a.no_window else window_startup(a.build)
    mb = None if a.no_micro else micro(a.build)
    text = table(level, heavier, window, mb)
    stamp = time.strftime("%Y-%m-%d", time.gmtime())
    text = f"Measured {stamp}, release build, the game loop on one thread ({os.cpu_count()} cores on the machine).\n\n" + text
    if a.print:
        print(text)
        return 0
    readme = os.path.join(ROOT, "README.md")
    with open(readme, encoding="utf-8") as f:
        doc = f.read()
    if BEGIN not in doc or END not in doc:
        print(f"README.md has no {BEGIN} ... {END} markers", file=sys.stderr)
        return 1
    doc = re.sub(re.escape(BEGIN) + ".*?" + re.escape(END), lambda _: f"{BEGIN}\n{text}\n{END}", doc, flags=re.S)
    with open(readme, "w", encoding="utf-8") as f:
        f.write(doc)
    print("README.md: performance table written")
    return 0


if __name__ == "__main__":
    sys.exit(main())
