#!/usr/bin/env python3
"""Kill safety: the game is killed with SIGKILL at random moments while the automatic player plays, over and
over, and after every kill a separate process checks what a player would find on the next start.

    tools/killtest.py [--runs 200] [--seed 1] [--game build/release/twofold] [--data data]

Each run starts the game headless under the automatic player on the same save folder, with a random delay
before the kill, and with --save-journal, so the game appends every committed state of its save to a file.
After the kill:

  1. `twofold --check-save DIR`: the file passes SQLite's full integrity check and opens through the game's own
     openStore without a warning; it prints the keys.
  2. The keys are exactly the last committed state of the journal, or that state plus the one commit the game
     made just before it could write the journal line (one key changed, or a whole win reset). Nothing that was
     committed is ever lost.
  3. Every step from one committed state to the next (across all runs) follows the game's rules:
     - "levelIndex" never goes down and never goes missing once written;
     - within a level (same "levelIndex"): "saleLevel", "buildcount", the six upgrade levels, "gameopened",
       "NextLevelActive" and every site's bought flag (its buyName key) only grow, every site's missing
       resource amounts (its currentWood/currentPlastic/currentIron keys: missing means the full total,
       -1 means done) only shrink, and "level" stays as it is. "money" and the environment keys are raised
       and lowered by the game itself and are free;
     - a win ("levelIndex" grows from a stored level) resets the rest in one step: the state right after it
       holds exactly "levelIndex", "level" and "money".
  4. The game resumes in the phase the keys say: a short scenario on a copy of the save waits out the loading
     bar and expects the character phase (Globals.stackActive) exactly when "gameopened" > 0, and the level
     number, money and upgrade levels read back from the keys.

Some runs are win-step runs instead (--step-every, and always when the save says the level is finished): the
game is started with --crash-in-save-step N and kills itself right after the N-th write of the win reset, or
right after its commit; the check then demands the state just before the win or the clean state just after.

Exit status 0 when every check held, 1 otherwise; a JSON summary goes to stdout (--json for only that).
"""
import argparse
import glob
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


GROW_KEYS = ["saleLevel", "buildcount", "magnetRadiusLevel", "characterSpeedLevel", "stackCapacityLevel",
             "holeLevel", "holeSpeedLevel", "holeTimeLevel", "gameopened", "NextLevelActive"]
KEPT_BY_WIN = {"levelIndex", "level", "money"}
# What the phase check reads back: Globals field -> store key.
GLOBALS_FROM_KEYS = {"moneyAmount": "money", "holeLevel": "holeLevel", "holeSpeedLevel": "holeSpeedLevel",
                     "holeTimeLevel": "holeTimeLevel", "magnetRadiusLevel": "magnetRadiusLevel",
                     "characterSpeedLevel": "characterSpeedLevel", "stackCapacityLevel": "stackCapacityLevel"}
LOADING_BAR_SECONDS = 7  # the first loading bar of a process runs 5 s; the phase is set just after it


def site_keys(data_dir):
    """The designer-set key names of every construction site: bought flags and missing resource amounts."""
    bought, missing = set(), set()

    def walk(v):
        if isinstance(v, dict):
            for k, x in v.items():
                if isinstance(x, str) and x:
                    if k == "buyName":
                        bought.add(x)
                    elif k in ("currentWood", "currentPlastic", "currentIron"):
                        missing.add(x)
                walk(x)
        elif isinstance(v, list):
            for x in v:
                walk(x)

    for path in glob.glob(os.path.join(data_dir, "**", "*.json"), recursive=True):
        try:
            with open(path) as f:
                walk(json.load(f))
        except (OSError, ValueError):
            pass  # the game's own data check reports broken files
    return bought, missing


class Rules:
    def __init__(self, bought, missing):
        self.grow = set(GROW_KEYS) | bought
        self.shrink = missing

    @staticmethod
    def missing_rank(v):
        # Nothing delivered yet (missing or 0) is the full total, above any amount; -1 is done, below all.
        return float("inf") if v == 0 else v

    def step(self, a, b):
        """Faults in going from committed state a to committed state b (dicts of key -> int)."""
        faults = []
        la, lb = a.get("levelIndex", 0), b.get("levelIndex", 0)
        if lb < la:
            faults.append("levelIndex went back from %d to %d" % (la, lb))
            return faults
        if lb > la and la > 0:
            if set(b) != KEPT_BY_WIN:
                faults.append("a win (levelIndex %d -> %d) left %s instead of exactly %s" %
                              (la, lb, sorted(b), sorted(KEPT_BY_WIN)))
            return faults
        if lb > la:
            return faults  # the first level number written on a first launch
        for k in sorted(self.grow):
            if b.get(k, 0) < a.get(k, 0):
                faults.append("%s went back from %d to %d within level %d" % (k, a.get(k, 0), b.get(k, 0), la))
        for k in sorted(self.shrink):
            if self.missing_rank(b.get(k, 0)) > self.missing_rank(a.get(k, 0)):
                faults.append("site amount %s rose from %d to %d within level %d" % (k, a.get(k, 0), b.get(k, 0), la))
        if la > 0 and b.get("level", 0) != a.get("level", 0):
            faults.append("level changed from %d to %d within level %d" % (a.get("level", 0), b.get("level", 0), la))
        return faults


def read_journal(path):
    states = []
    if os.path.exists(path):
        with open(path) as f:
            for line in f:
                try:
                    states.append(json.loads(line))
                except ValueError:
                    pass  # a line the kill cut short: its commit is the unjournalled one
    return states


def one_commit_apart(a, b):
    """b is a plus one commit the journal could not record: one key set, or a whole win reset."""
    if a == b:
        return True
    changed = {k for k in set(a) | set(b) if a.get(k) != b.get(k)}
    if len(changed) == 1 and set(b) >= set(a):
        return True
    return set(b) == KEPT_BY_WIN and b.get("levelIndex", 0) == a.get("levelIndex", 0) + 1


def run(cmd, timeout, **kw):
    return subprocess.run(cmd, capture_output=True, text=True, timeout=timeout, **kw)


def check_save(game, save_dir):
    r = run([game, "--check-save", save_dir], 60)
    try:
        report = json.loads(r.stdout)
    except ValueError:
        return None, "check-save printed no report (exit %d): %s" % (r.returncode, r.stderr.strip()[-300:])
    if r.returncode != 0 or not report.get("ok"):
        return report, "the save does not open cleanly: integrity %r, warning %r" % (
            report.get("integrity"), report.get("warning"))
    return report, None


def check_phase(game, data_dir, save_dir, keys, work):
    """Resume on a copy of the save: the phase and the values the keys say."""
    copy = os.path.join(work, "phase")
    shutil.rmtree(copy, ignore_errors=True)
    os.makedirs(copy)
    for name in ("save.db", "save.db-wal"):
        if os.path.exists(os.path.join(save_dir, name)):
            shutil.copy2(os.path.join(save_dir, name), copy)
    # Read back as the managers are made (a few frames in), before play can change anything...
    steps = [{"wait": {"seconds": 0.2}},
             {"expect": {"globals": "currentLevel"}, "equals": keys.get("levelIndex", 0) or 1, "label": "level"}]
    for field, key in GLOBALS_FROM_KEYS.items():
        steps.append({"expect": {"globals": field}, "equals": keys.get(key, 0), "label": field})
    # ...then the phase once the loading bar is done, with what changed meanwhile already saved.
    steps += [{"wait": {"seconds": LOADING_BAR_SECONDS - 0.2}},
              {"expect": {"globals": "stackActive"}, "equals": keys.get("gameopened", 0) > 0, "label": "phase"},
              {"expect": {"globals": "moneyAmount"}, "sameAs": {"store": "money"}, "label": "money saved"}]
    script = os.path.join(work, "phase.json")
    with open(script, "w") as f:
        json.dump({"steps": steps}, f)
    cmd = [game, "--headless", "--script", script, "--save-dir", copy]
    if data_dir:
        cmd += ["--data", data_dir]
    r = run(cmd, 300)
    if r.returncode == 0:
        return None
    try:
        failures = json.loads(r.stdout).get("failures", [])
    except ValueError:
        failures = r.stderr.strip()[-300:]
    return "resumed wrongly (exit %d): %s" % (r.returncode, json.dumps(failures))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--runs", type=int, default=200, help="kills to make (default 200)")
    ap.add_argument("--seed", type=int, default=1, help="seed of the kill times and of each run's game seed")
    ap.add_argument("--game", default=None, help="the twofold executable (default: the newest build/*/twofold)")
    ap.add_argument("--data", default=None, help="the game's data folder (default: the game's own)")
    ap.add_argument("--min-delay", type=float, default=0.0, help="shortest wait before a kill, seconds")
    ap.add_argument("--max-delay", type=float, default=4.0, help="longest wait before a kill, seconds")
    ap.add_argument("--step-every", type=int, default=10,
                    help="every Nth run is a win-step run (0: only when the save says the level is finished)")
    ap.add_argument("--step-timeout", type=float, default=120.0,
                    help="wall seconds a win-step run may take to reach the win before it is killed anyway")
    ap.add_argument("--no-phase", action="store_true", help="skip the resume check (faster)")
    ap.add_argument("--work", default=None, help="keep the save, journals and logs here")
    ap.add_argument("--json", action="store_true", help="print only the JSON summary")
    args = ap.parse_args()

    game = os.path.abspath(args.game) if args.game else find_game("killtest")
    data_dir = os.path.abspath(args.data) if args.data else None
    bought, missing = site_keys(data_dir or os.path.join(ROOT, "data"))
    rules = Rules(bought, missing)
    work = args.work or tempfile.mkdtemp(prefix="twofold-killtest-")
    os.makedirs(work, exist_ok=True)
    save_dir = os.path.join(work, "save")
    shutil.rmtree(save_dir, ignore_errors=True)
    rng = random.Random(args.seed)

    def say(text):
        if not args.json:
            print(text, flush=True)

    failures = []
    stats = {"runs": 0, "kills": 0, "selfKillsInWinStep": 0, "winStepPre": 0, "winStepPost": 0,
             "winStepsNotReached": 0, "exitedBeforeKill": 0, "commits": 0, "wins": 0, "phaseChecks": 0}
    committed = {}  # the last committed state seen, carried across runs
    started = time.monotonic()
    for i in range(args.runs):
        stats["runs"] += 1
        journal = os.path.join(work, "journal-%03d.jsonl" % i)
        if os.path.exists(journal):
            os.remove(journal)
        finished_level = committed.get("NextLevelActive", 0) == 1
        step_run = finished_level or (args.step_every > 0 and i % args.step_every == args.step_every - 1)
        cmd = [game, "--headless", "--autoplay", "--save-dir", save_dir, "--seed", str(rng.randrange(1, 1 << 30)),
               "--save-journal", journal, "--seconds", "1000000"]
        if data_dir:
            cmd += ["--data", data_dir]
        step_write = rng.randint(1, 8)
        delay = rng.uniform(args.min_delay, args.max_delay)
        if step_run:
            cmd += ["--crash-in-save-step", str(step_write)]
        log_path = os.path.join(work, "run-%03d.log" % i)
        timed_out = False
        with open(log_path, "w") as log:
            proc = subprocess.Popen(cmd, stdout=log, stderr=subprocess.STDOUT)
            try:
                proc.wait(timeout=args.step_timeout if step_run else delay)
            except subprocess.TimeoutExpired:
                proc.send_signal(signal.SIGKILL)
                proc.wait()
                timed_out = True
                stats["kills"] += 1
                if step_run:
                    stats["winStepsNotReached"] += 1
            else:
                if proc.returncode == -signal.SIGKILL:
                    stats["selfKillsInWinStep"] += 1
                else:
                    stats["exitedBeforeKill"] += 1
                    failures.append("run %d: the game ended by itself (exit %d) before it was killed; see %s" %
                                    (i, proc.returncode, log_path))
        # A win-step run that did not reach the win in time was killed like any other run: a random moment.
        self_killed = step_run and not timed_out and proc.returncode == -signal.SIGKILL
        how = "win step, write %d" % step_write if self_killed else \
            "after %.2f s" % (args.step_timeout if step_run else delay)

        run_faults = []
        report, fault = check_save(game, save_dir)
        if fault:
            run_faults.append(fault)
        keys = report.get("keys", {}) if report else {}

        states = read_journal(journal)
        stats["commits"] += len(states)
        chain = [committed] + states
        for a, b in zip(chain, chain[1:]):
            run_faults += rules.step(a, b)
            if b.get("levelIndex", 0) > a.get("levelIndex", 0) > 0:
                stats["wins"] += 1
        last = chain[-1]
        if report and not one_commit_apart(last, keys):
            lost = {k: [last.get(k), keys.get(k)] for k in sorted(set(last) | set(keys)) if last.get(k) != keys.get(k)}
            run_faults.append("the save is not the last committed state (journal vs file): %s" % json.dumps(lost))
        elif report and keys != last:
            run_faults += rules.step(last, keys)

        if self_killed and report:
            # Killed inside the win reset or right after its commit: the whole level before it, or the clean
            # start of the next one; the journal's last line is the state before the step began.
            before = chain[-2] if len(chain) >= 2 and set(last) == KEPT_BY_WIN else last
            if keys.get("levelIndex", 0) == before.get("levelIndex", 0) and keys.get("NextLevelActive", 0) == 1:
                stats["winStepPre"] += 1
            elif set(keys) == KEPT_BY_WIN and keys.get("levelIndex", 0) == before.get("levelIndex", 0) + 1:
                stats["winStepPost"] += 1
            else:
                run_faults.append("a kill in the win reset left a half-done save: %s" % json.dumps(keys))

        if report and not args.no_phase:
            stats["phaseChecks"] += 1
            fault = check_phase(game, data_dir, save_dir, keys, work)
            if fault:
                run_faults.append(fault)

        for f in run_faults:
            failures.append("run %d (%s): %s" % (i, how, f))
        say("run %3d  %-22s level %-3s gameopened %s  keys %-3d commits %-5d %s" % (
            i, how, keys.get("levelIndex", "-"), keys.get("gameopened", 0), len(keys), len(states),
            "ok" if not run_faults else "FAULT: " + run_faults[0]))
        if report:
            committed = keys

    stats["failures"] = failures
    stats["wallSeconds"] = round(time.monotonic() - started, 1)
    stats["finalKeys"] = committed
    stats["work"] = work
    print(json.dumps(stats, indent=None if args.json else 2))
    if not args.work and not failures:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
