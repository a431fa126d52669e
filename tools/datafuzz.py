#!/usr/bin/env python3
"""The data fuzzer: the shipped data, broken in the ways designers and disks break it, played by the game.

    tools/datafuzz.py [--mutants 5000] [--seed 1] [--jobs 3] [--game build/release/twofold] [--data data]
    tools/datafuzz.py --replay tests/data_mutants      every kept mutant, as the suite runs it
    TWOFOLD_LONG=1 ./check                             the suite's run grows from 40 mutants to 5,000

Each mutant is a copy of the data folder (hard links, so only what changes is written) with one to three
changes: numbers turned to extremes, lists emptied, cut or grown, references redirected (to other files, to
files that are not there, out of the data folder, to the file itself), values of another kind, keys removed
or added, and whole files swapped, cut short, filled with noise, removed, linked to themselves or out of the
folder, or replaced by a folder. The game plays each one headless under the automatic player, with a time
and memory watchdog. A mutant fails when the game

  - dies of a signal, or exits with anything but 0 or 2;
  - runs past --timeout (10) seconds;
  - uses more than 3 x the largest data file + 64 MB while refusing the data (exit 2), or more than
    --memory-mb (768) while playing: the address space is capped at twice that, so a run that tries to eat
    the machine fails to allocate;
  - refuses with anything but one fault line and the summary, or leaves a save folder behind;
  - starts (exit 0) with data that is certainly broken (text cut short, a link loop, a reference to nothing...).

A failed mutant is written to --keep (fuzz/findings/data-mutants) as a recipe: once the fault is fixed, move it
to tests/data_mutants/, where the suite replays it. A JSON summary goes to stdout; exit status 0 when every
mutant passed.
"""
import argparse
import concurrent.futures
import json
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from twofold_tools import ROOT, find_game

EXTREMES = [0, -1, 1, -1e9, 1e9, 2147483647, 2147483648, -2147483649, 2000000000, 3e38, -3e38, 1e-300,
            0.5, 65536, 1e308, -0.0]
TOO_LARGE = "1e39"  # too large for the floats the game keeps: refused wherever it is read
SUMMARY = "the game's data has 1 fault(s); nothing was started"


def data_files(data):
    out = []
    for d, _, names in os.walk(data):
        for n in names:
            out.append(os.path.relpath(os.path.join(d, n), data))
    return sorted(out)


def nodes(v, path=()):
    """Every value in a JSON document with its path of keys and indexes."""
    yield path, v
    if isinstance(v, dict):
        for k, x in v.items():
            yield from nodes(x, path + (k,))
    elif isinstance(v, list):
        for i, x in enumerate(v):
            yield from nodes(x, path + (i,))


def set_at(doc, path, value):
    if not path:
        return value
    d = doc
    for p in path[:-1]:
        d = d[p]
    d[path[-1]] = value
    return doc


def dumps(doc):
    return json.dumps(doc, separators=(",", ":"))


class Mutator:
    """Makes a recipe: a list of concrete changes to the data folder, and whether the result is surely broken."""

    def __init__(self, data, rng):
        self.data = data
        self.rng = rng
        self.files = data_files(data)
        self.json_files = [f for f in self.files if f.endswith(".json")]
        self.docs = {}
        self.texts = {}  # the changed files' new text, by path

    def doc(self, f):
        if f in self.texts:
            return json.loads(self.texts[f])
        if f not in self.docs:
            with open(os.path.join(self.data, f)) as fh:
                self.docs[f] = json.load(fh)
        return json.loads(json.dumps(self.docs[f]))

    def referenced(self, path):
        for f in self.json_files:
            with open(os.path.join(self.data, f)) as fh:
                if '"' + path + '"' in fh.read():
                    return True
        return False

    def change_json(self, kinds):
        f = self.rng.choice(self.json_files)
        doc = self.doc(f)
        all_nodes = list(nodes(doc))
        rng = self.rng
        kind = rng.choice(kinds)
        broken = False
        what = kind
        if kind == "number":
            nums = [(p, v) for p, v in all_nodes if isinstance(v, (int, float)) and not isinstance(v, bool) and p]
            if not nums:
                return None
            p, _ = rng.choice(nums)
            if rng.random() < 0.15:
                text = dumps(set_at(doc, p, "@@TOO_LARGE@@")).replace('"@@TOO_LARGE@@"', TOO_LARGE)
                self.texts[f] = text
                return {"what": "number %s at %s = %s" % (f, "/".join(map(str, p)), TOO_LARGE), "broken": True}
            value = rng.choice(EXTREMES)
            doc = set_at(doc, p, value)
            what = "number %s at %s = %r" % (f, "/".join(map(str, p)), value)
        elif kind == "list":
            lists = [(p, v) for p, v in all_nodes if isinstance(v, list) and p]
            if not lists:
                return None
            p, v = rng.choice(lists)
            how = rng.choice(["empty", "one", "double", "many"])
            if how == "empty":
                nv = []
            elif how == "one":
                nv = v[:1]
            elif how == "double":
                nv = v + v
            else:
                nv = (v or [0]) * (rng.choice([100, 2000, 20000]) // max(1, len(v)) + 1)
            doc = set_at(doc, p, nv)
            what = "list %s at %s: %s (%d entries)" % (f, "/".join(map(str, p)), how, len(nv))
        elif kind == "reference":
            refs = [(p, v) for p, v in all_nodes if isinstance(v, str) and p and p[-1] in ("template", "asset", "ref", "texture", "scene")]
            if not refs:
                return None
            p, v = rng.choice(refs)
            how = rng.choice(["other", "other", "missing", "outside", "absolute", "itself"])
            if how == "other":
                nv = rng.choice(self.files)
            elif how == "missing":
                nv = (v.rsplit("/", 1)[0] + "/" if "/" in v else "") + "nothing_here.json"
                broken = p[-1] != "ref"  # a missing object path may be a live-scene reference
            elif how == "outside":
                nv = "../" + v
                broken = p[-1] != "ref"
            elif how == "absolute":
                nv = "/etc/hostname"
                broken = p[-1] in ("template", "asset", "texture")
            else:
                nv = f
            doc = set_at(doc, p, nv)
            what = "reference %s at %s -> %s" % (f, "/".join(map(str, p)), nv)
        elif kind == "kind":
            p, v = rng.choice([(p, v) for p, v in all_nodes if p] or [((), None)])
            if not p:
                return None
            nv = rng.choice([None, True, "text", {}, [], {"x": 1}, [1, "a"], 7])
            doc = set_at(doc, p, nv)
            what = "kind %s at %s -> %s" % (f, "/".join(map(str, p)), json.dumps(nv))
        elif kind == "key":
            objs = [(p, v) for p, v in all_nodes if isinstance(v, dict) and v]
            if not objs:
                return None
            p, v = rng.choice(objs)
            if rng.random() < 0.5:
                k = rng.choice(list(v.keys()))
                del v[k]
                what = "key %s at %s: %s removed" % (f, "/".join(map(str, p)), k)
            else:
                v["unexpectedKey"] = 1
                broken = True  # every object of the data format refuses keys it does not know
                what = "key %s at %s: unexpectedKey added" % (f, "/".join(map(str, p)))
        self.texts[f] = dumps(doc)
        return {"what": what, "broken": broken}

    def change_file(self):
        rng = self.rng
        how = rng.choice(["swap", "truncate", "noise", "remove", "loop", "link_out", "folder", "texture"])
        f = rng.choice(self.json_files)
        if how == "swap":
            g = rng.choice(self.json_files)
            a, b = self.texts.get(f) or dumps(self.doc(f)), self.texts.get(g) or dumps(self.doc(g))
            self.texts[f], self.texts[g] = b, a
            return {"what": "swap %s and %s" % (f, g), "broken": False}
        if how == "truncate":
            text = self.texts.get(f) or dumps(self.doc(f))
            cut = text[: rng.randrange(0, max(1, len(text) - 1))]
            self.texts[f] = cut
            try:
                json.loads(cut)
                broken = False
            except ValueError:
                broken = True
            return {"what": "truncate %s at %d" % (f, len(cut)), "broken": broken}
        if how == "noise":
            self.texts[f] = "".join(chr(rng.randrange(32, 127)) for _ in range(rng.randrange(1, 400)))
            return {"what": "noise in %s" % f, "broken": True}
        # Taking a file away, or a folder in its place, breaks the data when something uses it.
        used = f.startswith("scenes/") or self.referenced(f)
        if how == "remove":
            return {"op": "remove", "path": f, "what": "remove %s" % f, "broken": used}
        if how == "loop":
            return {"op": "link", "path": f, "to": os.path.basename(f), "what": "link %s to itself" % f, "broken": True}
        if how == "link_out":
            return {"op": "link", "path": f, "to": "/etc/hostname", "what": "link %s out of the folder" % f, "broken": True}
        if how == "folder":
            return {"op": "folder", "path": f, "what": "folder in place of %s" % f, "broken": used}
        pngs = [p for p in self.files if p.endswith(".png")]
        if not pngs:
            return None
        t = rng.choice(pngs)
        with open(os.path.join(self.data, t), "rb") as fh:
            raw = fh.read()
        cut = rng.choice(["noise", "cut"])
        body = os.urandom(200).hex() if cut == "noise" else raw[: rng.randrange(0, max(1, len(raw) // 2))].hex()
        return {"op": "bytes", "path": t, "hex": body, "what": "texture %s: %s" % (t, cut), "broken": self.referenced(t)}

    def recipe(self):
        ops = []
        broken = False
        whats = []
        for _ in range(self.rng.choice([1, 1, 1, 2, 3])):
            if self.rng.random() < 0.75:
                r = self.change_json(["number", "number", "list", "reference", "reference", "kind", "key"])
            else:
                r = self.change_file()
            if not r:
                continue
            broken |= r["broken"]
            whats.append(r["what"])
            if "op" in r:
                ops.append({k: v for k, v in r.items() if k not in ("what", "broken")})
                self.texts.pop(r["path"], None)
        for path, text in self.texts.items():
            if not any(o["path"] == path for o in ops):
                ops.append({"op": "write", "path": path, "text": text})
        return {"expect": "refused" if broken else "any", "changes": whats, "ops": ops}


def build_mutant(data, recipe, into):
    # Hard links: only what a change writes is a new file (each is unlinked before it is written).
    shutil.copytree(data, into, symlinks=True, copy_function=os.link)
    for op in recipe["ops"]:
        p = os.path.join(into, op["path"])
        os.makedirs(os.path.dirname(p), exist_ok=True)
        if os.path.lexists(p):
            if os.path.isdir(p) and not os.path.islink(p):
                shutil.rmtree(p)
            else:
                os.unlink(p)
        kind = op["op"]
        if kind == "write":
            with open(p, "w") as fh:
                fh.write(op["text"])
        elif kind == "bytes":
            with open(p, "wb") as fh:
                fh.write(bytes.fromhex(op["hex"]))
        elif kind == "link":
            os.symlink(op["to"], p)
        elif kind == "folder":
            os.makedirs(os.path.join(p, "inside"))
        # "remove": already gone


def largest_file(folder):
    most = 0
    for d, _, names in os.walk(folder):
        for n in names:
            try:
                most = max(most, os.path.getsize(os.path.join(d, n)))
            except OSError:
                pass
    return most


def judge(recipe, folder, rc, err, hung, peak_kb, save, args):
    faults = []
    lines = [l for l in err.splitlines() if l.strip()]
    if hung:
        faults.append("hang: still running after %g s" % args.timeout)
    elif rc is None or rc < 0:
        faults.append("crash: signal %d" % -(rc or 0))
    elif rc not in (0, 2):
        faults.append("exit status %d" % rc)
    if rc == 2:
        bound = (3 * largest_file(folder) + 64 * 1024 * 1024) // 1024
        if args.memory_check and peak_kb > bound:
            faults.append("memory: %d KB refusing, more than the bound %d KB" % (peak_kb, bound))
        if os.path.exists(save):
            faults.append("a save folder was made for refused data")
        if not lines or not (lines[-1].startswith("the game's data has") or len(lines) == 1):
            faults.append("refused without the fault lines and summary: %s" % " | ".join(lines[-3:]))
    elif args.memory_check and peak_kb > args.memory_mb * 1024:
        faults.append("memory: %d KB playing, more than %d MB" % (peak_kb, args.memory_mb))
    if rc == 0 and recipe["expect"] == "refused":
        faults.append("started with broken data")
    return faults


def run_one(game, data, recipe, args, work):
    folder = tempfile.mkdtemp(prefix="m-", dir=work)
    os.rmdir(folder)
    try:
        build_mutant(data, recipe, folder)
        save = folder + "-save"
        # The game runs under GNU time, which reports its peak memory alone (a child forked from this large
        # process would count this one's pages too), and under prlimit, which caps its address space.
        peak_file = folder + "-peak"
        cmd = ["/usr/bin/time", "-f", "%M", "-o", peak_file, "prlimit", "--core=0"]
        if args.memory_check:  # the address sanitizer reserves far more address space than it uses
            cmd.append("--as=%d" % (args.memory_mb * 2 * 1024 * 1024))
        cmd += ["--", game, "--headless", "--autoplay", "--frames", str(args.frames), "--data", folder, "--save-dir", save]
        start = time.time()
        with tempfile.TemporaryFile() as errf:
            proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=errf, start_new_session=True)
            hung = False
            try:
                proc.wait(timeout=args.timeout)
            except subprocess.TimeoutExpired:
                hung = True
                os.killpg(proc.pid, signal.SIGKILL)
                proc.wait()
            errf.seek(0)
            err = errf.read().decode(errors="replace")
        rc = proc.returncode
        peak_kb = 0
        try:
            with open(peak_file) as fh:
                report = fh.read().split()
            # GNU time writes "Command terminated by signal N" or "Command exited with non-zero status N"
            # before the figure; the figure is the last word.
            peak_kb = int(report[-1])
            if "signal" in report:
                rc = -int(report[report.index("signal") + 1])
            elif "status" in report:
                rc = int(report[report.index("status") + 1])
        except (OSError, ValueError, IndexError):
            pass
        usage_kb = peak_kb
        faults = judge(recipe, folder, rc, err, hung, usage_kb, save, args)
        return {"faults": faults, "rc": rc, "seconds": time.time() - start, "peakKb": usage_kb, "stderr": err[-600:]}
    finally:
        shutil.rmtree(folder, ignore_errors=True)
        shutil.rmtree(folder + "-save", ignore_errors=True)
        if os.path.exists(folder + "-peak"):
            os.remove(folder + "-peak")


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--mutants", type=int, default=5000)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--jobs", type=int, default=3)
    ap.add_argument("--game")
    ap.add_argument("--data", default=os.path.join(ROOT, "data"))
    ap.add_argument("--frames", type=int, default=1800, help="frames of automatic play on data that starts")
    ap.add_argument("--timeout", type=float, default=10)
    ap.add_argument("--memory-mb", type=int, default=768)
    ap.add_argument("--no-memory-check", dest="memory_check", action="store_false",
                    help="no memory cap or bounds (for sanitizer builds); time and every other check stay")
    ap.add_argument("--keep", default=os.path.join(ROOT, "fuzz", "findings", "data-mutants"))
    ap.add_argument("--replay", help="a folder of kept mutants to play instead of new ones")
    args = ap.parse_args()
    game = args.game or find_game("datafuzz")
    data = os.path.abspath(args.data)

    if args.replay:
        names = sorted(n for n in os.listdir(args.replay) if n.endswith(".json"))
        recipes = []
        for n in names:
            with open(os.path.join(args.replay, n)) as fh:
                recipes.append((n[:-5], json.load(fh)))
    else:
        recipes = []
        for i in range(args.mutants):
            rng = random.Random("%d/%d" % (args.seed, i))
            recipes.append(("seed%d-%d" % (args.seed, i), Mutator(data, rng).recipe()))

    start = time.time()
    failed = []
    counts = {"refused": 0, "played": 0}
    slowest = 0.0
    peak = 0
    with tempfile.TemporaryDirectory(prefix="twofold-datafuzz-") as work:
        with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
            futures = {pool.submit(run_one, game, data, r, args, work): (name, r) for name, r in recipes}
            for fut in concurrent.futures.as_completed(futures):
                name, recipe = futures[fut]
                res = fut.result()
                counts["refused" if res["rc"] == 2 else "played"] += 1
                slowest = max(slowest, res["seconds"])
                peak = max(peak, res["peakKb"])
                if res["faults"]:
                    failed.append({"name": name, "faults": res["faults"], "changes": recipe["changes"],
                                   "stderr": res["stderr"]})
                    print("datafuzz: %s: %s (%s)" % (name, "; ".join(res["faults"]), "; ".join(recipe["changes"])),
                          file=sys.stderr, flush=True)
                    if not args.replay:
                        os.makedirs(args.keep, exist_ok=True)
                        with open(os.path.join(args.keep, name + ".json"), "w") as fh:
                            json.dump(recipe, fh)
    summary = {"ok": not failed, "mutants": len(recipes), "refused": counts["refused"], "played": counts["played"],
               "seconds": round(time.time() - start, 1), "slowestRunSeconds": round(slowest, 2),
               "peakMemoryMb": round(peak / 1024, 1), "failed": failed[:50], "failedCount": len(failed)}
    print(json.dumps(summary))
    return 0 if not failed else 1


if __name__ == "__main__":
    sys.exit(main())
