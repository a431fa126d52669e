#!/usr/bin/env python3
"""Mutation run: plausible wrong changes to behaviours players and saves depend on, made one at a time, each
rebuilt and run against the whole release suite, which must catch every one.

    tools/mutate.py [--build build/release] [--jobs N] [--only NAME ...] [--list]

Each mutant finds its place by the text it changes, so it follows the code when lines move; a mutant whose
text is no longer there is reported as not applying (the code changed: give it a new place), not as caught.
The tree is restored after every mutant (also on Ctrl-C) and the build brought back to it at the end. One
line a mutant: caught (with the first tests that failed), SURVIVED, does not build, or does not apply. Exit
status 0 when every mutant that applies was caught.
"""
import argparse
import os
import re
import signal
import subprocess
import sys
import time

from twofold_tools import ROOT

# name, file, the text it changes, what it becomes, all occurrences (else exactly one must be there)
MUTANTS = [
    ("win-reset-forgets-money", "flow/GameManager.cpp",
     "        Prefs::SetInt(SaveKeys::level, Globals::currentLevelIndex);\n        Prefs::SetInt(SaveKeys::money, Globals::moneyAmount);\n",
     "        Prefs::SetInt(SaveKeys::level, Globals::currentLevelIndex);\n", False),
    ("delivery-takes-the-top-items", "carry/StackCollect.cpp",
     "    for (const Ref<Collectable>& item : collectionTrs) {\n        if (int(chosen.size()) >= collectAmount) break;",
     "    for (const Ref<Collectable>& item : std::vector<Ref<Collectable>>(collectionTrs.rbegin(), collectionTrs.rend())) {\n"
     "        if (int(chosen.size()) >= collectAmount) break;", False),
    ("purchase-without-the-money", "upgrades/UpgradePurchase.cpp",
     "if (!available || Globals::moneyAmount < price) return false;", "if (!available) return false;", False),
    ("hole-swallows-one-tier-up", "hole/Dedector.cpp",
     "return Globals::holeRadiusLevel >= e.collectLevel;", "return Globals::holeRadiusLevel + 1 >= e.collectLevel;", False),
    ("countdown-ends-a-second-early", "hole/HoleTimer.cpp", "    while (n > 0) {", "    while (n > 1) {", False),
    ("catch-up-writes-nothing", "platform/Store.cpp",
     "            if (value != values_.end()) {\n                ok = write(*it, value->second);",
     "            if (value != values_.end()) {\n                ok = true;", False),
    ("live-reload-takes-unchecked-data", "platform/DataReload.cpp",
     "    if (!check.validateAll(report)) return false;", "    check.validateAll(report);", False),
    ("render-index-wakes-first-renderer-only", "platform/render/RenderWorld.cpp",
     "for (uint32_t id = head->second; id != kNone; id = items_[id].nextOnObject) startMoving(id);",
     "startMoving(head->second);", False),
    ("sound-switch-ignored", "core/Settings.cpp", "board.setEffectsOn(IsOn(Sound));", "board.setEffectsOn(true);", False),
    ("notes-fly-at-one-speed", "economy/Banknot.cpp", "10.0f / d * motionSpeed * dt", "motionSpeed * dt", False),
    ("save-lock-shared", "platform/Store.cpp", "::flock(fd, LOCK_EX | LOCK_NB)", "::flock(fd, LOCK_SH | LOCK_NB)", True),
    ("inspector-writes-the-old-text", "app/inspector/DataEdits.cpp",
     "if (!writeDataFile(path.string(), text, why))", "if (!writeDataFile(path.string(), ss.str(), why))", False),
    ("handle-generation-kept-on-free", "platform/Object.cpp",
     "if (++s[index].generation == 0) s[index].generation = 1;", "if (s[index].generation == 0) s[index].generation = 1;", False),
    ("counts-grow-past-their-maximum", "core/SaveKeys.h",
     "{ return n >= max ? max : n + 1; }", "{ return n + 1; }", False),
    ("input-burst-in-one-frame", "platform/Engine.cpp",
     re.compile(r"        if \(changed && e\.kind != InputEvent::Key &&\n\s+\(e\.kind != InputEvent::PointerMove \|\| input\.pointerDown\)\)\n\s+break;\n"),
     "", False),
    ("recording-from-event-zero", "app/Session.cpp",
     "for (size_t i = engine.carriedInput(); i < pending.size(); ++i)", "for (size_t i = 0; i < pending.size(); ++i)", False),
    ("magnet-takes-one-past-capacity", "carry/CollisionController.cpp",
     "if (int(stackCollect->collectionTrs.size()) < capacity()) {", "if (int(stackCollect->collectionTrs.size()) <= capacity()) {", False),
    ("upgrade-table-past-its-end-starts-over", "upgrades/UpgradeRules.h",
     "if (static_cast<std::size_t>(level) >= values.size()) return values.back();",
     "if (static_cast<std::size_t>(level) >= values.size()) return values.front();", False),
    ("empty-site-counts-as-empty", "economy/BuyBuild.cpp",
     "if (total == 0) return 1.0f;", "if (total == 0) return 0.0f;", False),
    ("stored-finished-amount-read-as-not-started", "economy/BuyBuild.cpp",
     "Prefs::SetInt(r.key, to == 0 ? kFinished : to);", "Prefs::SetInt(r.key, to);", False),
]


def mutated(text, find, replace, every):
    """The text with the change made; None when the mutant's text is not there (or not once, where it must be)."""
    if isinstance(find, re.Pattern):
        n = len(find.findall(text))
        return find.sub(replace, text) if n == 1 or (every and n) else None
    n = text.count(find)
    return text.replace(find, replace) if n == 1 or (every and n) else None


def run(cmd, log):
    with open(log, "w") as f:
        return subprocess.run(cmd, stdout=f, stderr=subprocess.STDOUT).returncode


def failed_tests(log):
    with open(log, errors="replace") as f:
        text = f.read()
    tail = text.split("The following tests FAILED:")[-1] if "The following tests FAILED:" in text else ""
    return re.findall(r"\d+ - (\S+)", tail)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--build", default=os.path.join(ROOT, "build", "release"))
    ap.add_argument("--jobs", type=int, default=os.cpu_count())
    ap.add_argument("--only", nargs="+", help="the mutants to run, by name")
    ap.add_argument("--list", action="store_true", help="list the mutants and whether each still applies")
    args = ap.parse_args()
    chosen = [m for m in MUTANTS if not args.only or m[0] in args.only]
    if args.only and len(chosen) != len(args.only):
        sys.exit("mutate: no mutant named " + ", ".join(set(args.only) - {m[0] for m in MUTANTS}))

    restore = {}  # path -> original text, while a mutant is in place

    def put_back(*_):
        for path, text in restore.items():
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
        restore.clear()

    def interrupted(*_):
        put_back()
        sys.exit("mutate: interrupted; the tree is restored (rebuild it)")

    signal.signal(signal.SIGINT, interrupted)
    signal.signal(signal.SIGTERM, interrupted)
    logs = os.path.join(args.build, "mutate")
    os.makedirs(logs, exist_ok=True)
    results = []
    for name, rel, find, replace, every in chosen:
        path = os.path.join(ROOT, rel)
        with open(path, encoding="utf-8") as f:
            original = f.read()
        text = mutated(original, find, replace, every)
        if text is None:
            results.append((name, "does not apply", f"its text is no longer in {rel}"))
        elif args.list:
            results.append((name, "applies", rel))
        else:
            started = time.monotonic()
            restore[path] = original
            try:
                with open(path, "w", encoding="utf-8") as f:
                    f.write(text)
                log = os.path.join(logs, name + ".log")
                if run(["cmake", "--build", args.build, "-j", str(args.jobs)], log) != 0:
                    results.append((name, "does not build", log))
                elif run(["ctest", "--test-dir", args.build, "-j", str(args.jobs), "--timeout", "600"], log) != 0:
                    failed = failed_tests(log)
                    results.append((name, "caught", f"{len(failed)} tests failed: " + ", ".join(failed[:3])))
                else:
                    results.append((name, "SURVIVED", rel))
            finally:
                put_back()
            print(f"mutate: {name}: {results[-1][1]} ({time.monotonic() - started:.0f} s)", file=sys.stderr, flush=True)
    if not args.list and any(r[1] in ("caught", "SURVIVED", "does not build") for r in results):
        run(["cmake", "--build", args.build, "-j", str(args.jobs)], os.path.join(logs, "restored.log"))
    width = max(len(r[0]) for r in results)
    for name, verdict, detail in results:
        print(f"{name:<{width}}  {verdict:<14}  {detail}")
    caught = sum(r[1] == "caught" for r in results)
    applied = sum(r[1] != "does not apply" for r in results)
    print(f"{caught} of {applied} mutants that apply caught ({len(results) - applied} no longer apply)")
    return 0 if args.list or caught == applied else 1


if __name__ == "__main__":
    sys.exit(main())
