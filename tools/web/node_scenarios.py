#!/usr/bin/env python3
"""The scenario scripts under node: the web build's headless game against the native one.

    tools/web/node_scenarios.py [--game build/release/twofold] [--node-game build/web/node/twofold.js] [FILE...]

Runs every script (default: tests/scenarios/*.json) both ways with --state-hash. Passes when each script
gets the same verdict both ways (exit status, "ok", the failed labels) and the web run's report has the
native report's form, and when each script ends in the same state hash both ways: the two builds step the
game bit for bit alike (the float maths functions are the game's own on both, platform/FloatMath.cpp).
One JSON summary on stdout; exit 0 on a pass, 1 otherwise.
"""
import argparse
import concurrent.futures
import glob
import json
import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def run(cmd):
    p = subprocess.run(cmd, capture_output=True, text=True, timeout=600)
    try:
        report = json.loads(p.stdout)
    except ValueError:
        report = None
    return p.returncode, report, p.stdout, p.stderr


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--game", default=os.path.join(ROOT, "build", "release", "twofold"))
    ap.add_argument("--node-game", default=os.path.join(ROOT, "build", "web", "node", "twofold.js"))
    ap.add_argument("scripts", nargs="*")
    args = ap.parse_args()
    scripts = args.scripts or sorted(glob.glob(os.path.join(ROOT, "tests", "scenarios", "*.json")))
    for path in (args.game, args.node_game):
        if not os.path.exists(path):
            sys.exit("node_scenarios: %s is missing (build the game and tools/web/build.sh first)" % path)
    node = ["node", args.node_game]
    faults, hashes = [], {}
    # The command line's errors are the same too: a script that is not there, an unknown option.
    for bad in (["--headless", "--script", os.path.join(ROOT, "no-such-script.json")], ["--no-such-option"]):
        n_status, _, _, n_err = run(node + bad)
        w_status, _, _, w_err = run([args.game] + bad)
        if n_status != w_status or not n_err.strip():
            faults.append("%s: web exit %d (%r), native exit %d (%r)" % (" ".join(bad[-1:]), n_status, n_err.strip()[:200],
                                                                      w_status, w_err.strip()[:200]))
    both = lambda s: (run(node + ["--headless", "--script", s, "--state-hash"]),
                      run([args.game, "--headless", "--script", s, "--state-hash"]))
    with concurrent.futures.ThreadPoolExecutor(max_workers=2) as pool:
        results = list(pool.map(both, scripts))
    for script, ((n_status, n_report, n_out, n_err), (w_status, w_report, _, _)) in zip(scripts, results):
        name = os.path.basename(script)
        if n_report is None:
            faults.append("%s: the web run printed no report (exit %d): %s" % (name, n_status, (n_err or n_out)[-400:]))
            continue
        if w_report is None:
            faults.append("%s: the native run printed no report (exit %d)" % (name, w_status))
            continue
        labels = lambda r: sorted(str(f.get("label", f.get("step"))) for f in r.get("failures", []))
        if (n_status, n_report.get("ok"), labels(n_report)) != (w_status, w_report.get("ok"), labels(w_report)):
            faults.append("%s: web exit %d ok %s %s, native exit %d ok %s %s" % (
                name, n_status, n_report.get("ok"), labels(n_report), w_status, w_report.get("ok"), labels(w_report)))
        if sorted(n_report) != sorted(w_report):
            faults.append("%s: the web report has the fields %s, the native one %s" % (name, sorted(n_report), sorted(w_report)))
        hashes[name] = {"same": n_report.get("stateHash") == w_report.get("stateHash"),
                        "web": n_report.get("stateHash"), "native": w_report.get("stateHash"),
                        "framesWeb": n_report.get("frames"), "framesNative": w_report.get("frames")}
        if not hashes[name]["same"]:
            faults.append("%s: the web run ends in state %s after %s frames, the native one in %s after %s" % (
                name, hashes[name]["web"], hashes[name]["framesWeb"], hashes[name]["native"], hashes[name]["framesNative"]))
    summary = {"ok": not faults, "scripts": len(scripts), "faults": faults,
               "sameStateHash": sum(1 for h in hashes.values() if h["same"]),
               "differentStateHash": {k: v for k, v in hashes.items() if not v["same"]}}
    print(json.dumps(summary))
    return 0 if not faults else 1


if __name__ == "__main__":
    sys.exit(main())
