#!/usr/bin/env python3
"""Every command the README and docs/ give is tried, so the documents cannot drift from the game:

    python3 tests/check_docs.py SOURCE_DIR BUILD_DIR [DOCUMENT ...]

Commands are the lines of the shell blocks and the inline code that starts like one (`./play ...`,
`build/release/twofold ...`, `python3 tools/...`, `ctest ...`); every scenario script in a json block is
played and must pass. A command runs as written where that is safe inside the suite (the game headless, or in
a window under xvfb-run); one that builds, installs, serves or runs the suite is tried in the nearest form that
does none of that (its options parsed, its preset or target present, the tests it names listed), and a
command no rule here knows fails the check, so a new one in the docs gets a rule. Links to files and headings
must lead somewhere. Writes go to a scratch folder, never into the tree. Without DOCUMENTs (paths from the
source folder) it checks README.md and every docs/*.md. Exits 1 with a line per fault."""
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

SRC, BUILD = (os.path.abspath(a) for a in sys.argv[1:3])
GAME = os.path.join(BUILD, "twofold")
DOCS = sys.argv[3:] or ["README.md"] + sorted("docs/" + f for f in os.listdir(os.path.join(SRC, "docs")) if f.endswith(".md"))
COMMAND_STARTS = ("./play", "./check", "build/", "twofold", "python3 ", "tools/", "ctest", "cmake", "xvfb-run", "node ")
PLACEHOLDERS = {"N": "2", "S": "1", "ADDR": "127.0.0.1", "FILE": "tests/scenarios/play_first_launch.json"}
faults = []
tried = 0
ENV = dict(os.environ)  # XDG_DATA_HOME is pointed into the scratch folder, away from the player's own save


def commands(text):
    """The commands, in groups that run in order (a shell block's lines: a later one may read what an earlier
    one wrote; each inline command alone), and the json blocks' scripts."""
    found, scripts = [], []
    for m in re.finditer(r"```(\w*)\n(.*?)```", text, re.S):
        if m.group(1) in ("", "sh", "bash"):
            found.append(tuple(line.strip() for line in m.group(2).splitlines() if line.strip()))
        elif m.group(1) == "json":
            doc = json.loads(m.group(2))
            if "steps" in doc:
                scripts.append(doc)
    prose = re.sub(r"```.*?```", "", text, flags=re.S)
    for m in re.finditer(r"`([^`\n]+)`", prose):
        c = m.group(1)
        if re.sub(r"^([A-Z_]+=\S+ )+", "", c).startswith(COMMAND_STARTS):
            found.append((c,))
    return found, scripts


def words(command):
    """The command's environment settings and words, optional [...] parts left out, placeholders filled."""
    command = re.sub(r"\s*\[[^\]]*\]", "", command)
    env, argv = {}, []
    for w in shlex.split(command):
        if not argv and re.fullmatch(r"[A-Z_]+=\S*", w):
            k, v = w.split("=", 1)
            env[k] = v
        else:
            argv.append(PLACEHOLDERS.get(w, w))
    return env, argv


def run(argv, where, cwd, expect=0, timeout=120, must_print=None):
    global tried
    tried += 1
    try:
        p = subprocess.run(argv, cwd=cwd, capture_output=True, text=True, timeout=timeout, env=ENV)
    except subprocess.TimeoutExpired:
        faults.append(f"{where}: {' '.join(argv)}: still running after {timeout} s")
        return None
    if p.returncode not in (expect if isinstance(expect, tuple) else (expect,)):
        tail = (p.stderr or p.stdout).strip().splitlines()[-3:]
        faults.append(f"{where}: {' '.join(argv)}: exit {p.returncode}, expected {expect}: {' / '.join(tail)}")
    elif must_print and not re.search(must_print, p.stdout + p.stderr):
        faults.append(f"{where}: {' '.join(argv)}: printed nothing matching {must_print!r}")
    return p


def scratch_tree():
    """A folder that looks like the source tree to the game and the tools, in which their writes stay."""
    d = tempfile.mkdtemp(prefix="twofold-docs-")
    for name in ("data", "tests", "tools", "play", "check", "CMakePresets.json"):
        os.symlink(os.path.join(SRC, name), os.path.join(d, name))
    os.makedirs(os.path.join(d, "docs", "screenshots"))
    for f in os.listdir(os.path.join(SRC, "docs")):
        if f.endswith(".json"):
            os.symlink(os.path.join(SRC, "docs", f), os.path.join(d, "docs", f))
    os.makedirs(os.path.join(d, "build"))
    os.symlink(BUILD, os.path.join(d, "build", "release"))
    return d


def game(args, where, cwd, binary=GAME):
    """The game as the docs run it: headless as written, or in a window under xvfb-run for a few frames."""
    args = [a.replace("/tmp/", cwd + "/") for a in args]
    if "--bench" in args:  # the same run, shorter: the suite stays fast
        args[args.index("--bench") + 1] = "200"
    if "--audit" in args:  # the same audit, shorter; a check that fails is a report too (exit 1)
        run([binary] + args + ["--seconds", "15", "--every", "120"], where, cwd, expect=(0, 1), must_print='"checks"')
        return
    windowed = "--headless" not in args and not any(a in args for a in ("--describe", "--bench"))
    if windowed:
        if not shutil.which("xvfb-run"):
            print(f"{where}: {' '.join(args)}: not tried, no xvfb-run for a window")
            return
        if "--frames" not in args and "--seconds" not in args:
            args += ["--frames", "30"]
        args += ["--save-dir", tempfile.mkdtemp(prefix="save-", dir=cwd)]  # never the player's own save, one each
        # No reset when the game leaves: a reset signals xvfb-run again, which could then fail its clean-up
        # (exit 5) and leave its server running.
        run(["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24 -noreset", binary] + args, where, cwd)
    else:
        run([binary] + args, where, cwd)


def try_command(command, where, cwd):
    env, argv = words(command)
    if not argv:
        return
    head, args = argv[0], argv[1:]
    if head == "xvfb-run":
        head, args = args[0], args[1:]
    if len(argv) == 1 and "/" in head and not head.startswith("./") and not os.path.isfile(os.path.join(SRC, head)):
        # a path named in passing: a folder of the tree, or one the build writes
        if not (os.path.exists(os.path.join(SRC, head)) or head.startswith("build/")):
            faults.append(f"{where}: {head}: no such file or folder")
        return
    if head == "./play":
        with open(os.path.join(SRC, "play")) as f:
            script = f.read()
        if 'exec build/release/twofold "$@"' not in script:
            faults.append(f"{where}: ./play no longer ends by starting build/release/twofold with its arguments")
        if "--web" in args:
            # The web build and its server are not for the suite: the options are parsed and a bad port refused.
            run([os.path.join(SRC, "play"), "--web", "--port", "0"], where, cwd, expect=2, must_print="--port")
        else:
            game(args, where, cwd)
    elif head == "./check":
        if not os.access(os.path.join(SRC, "check"), os.X_OK):
            faults.append(f"{where}: ./check is not an executable script")
        known = open(os.path.join(SRC, "check")).read()
        for var in env:
            sources = known if var != "TWOFOLD_LONG" else "".join(
                open(os.path.join(SRC, "tests", f), errors="replace").read() for f in os.listdir(os.path.join(SRC, "tests"))
                if f.endswith((".cpp", ".h", ".py")))
            if var not in sources:
                faults.append(f"{where}: {command}: nothing reads {var}")
    elif head in ("build/release/twofold", "twofold"):
        game(args, where, cwd)
    elif head in ("build/release/twofold_tests", "twofold_tests"):
        p = run([os.path.join(BUILD, "twofold_tests"), "--gtest_list_tests"] + args, where, cwd)
        if p and not re.search(r"^  \S", p.stdout, re.M):
            faults.append(f"{where}: {command}: names no test")
    elif head in ("twofold_window_floor", "build/release/twofold_window_floor"):
        if not os.access(os.path.join(BUILD, "twofold_window_floor"), os.X_OK):
            faults.append(f"{where}: {head}: not built")
    elif head == "ctest":
        rest = [a for a in args if a not in ("--preset", "release")]
        p = run(["ctest", "--test-dir", BUILD, "-N"] + rest, where, cwd)
        if p and "-R" in rest and not re.search(r"Total Tests: [1-9]", p.stdout):
            faults.append(f"{where}: {command}: names no test")
    elif head == "cmake":
        if "--target" in args:
            target = args[args.index("--target") + 1]
            p = run(["cmake", "--build", BUILD, "--target", "help"], where, cwd)
            if p and not re.search(rf"\b{re.escape(target)}\b", p.stdout):
                faults.append(f"{where}: {command}: no target {target}")
        elif "--preset" in args:
            presets = json.load(open(os.path.join(SRC, "CMakePresets.json")))
            kind = "buildPresets" if "--build" in args else "configurePresets"
            name = args[args.index("--preset") + 1]
            if name not in [p["name"] for p in presets.get(kind, [])]:
                faults.append(f"{where}: {command}: no {kind} entry {name}")
        else:
            faults.append(f"{where}: {command}: no rule for this cmake command")
    elif head in ("python3", "node") or head.startswith("tools/"):
        if head == "node":
            if not os.path.exists(os.path.join(SRC, args[0])):
                print(f"{where}: {command}: not tried, the web version is not built")
                return
            run(["node", os.path.join(SRC, args[0])] + args[1:], where, SRC)
            return
        if head == "python3":
            head, args = args[0], args[1:]
        tool = os.path.join(cwd, head)
        if not os.path.isfile(tool):
            faults.append(f"{where}: {head}: no such tool")
            return
        name = os.path.basename(head)
        if name.endswith(".sh"):
            # shell tools install packages or build with other compilers: present and runnable is what is tried
            if not os.access(tool, os.X_OK):
                faults.append(f"{where}: {head}: not executable")
            return
        if name == "datafmt.py":
            args = [a for a in args if a != "--check"] + ["--check"]  # it would rewrite data/ otherwise
        elif name == "make_content.py":
            args = [a for a in args if a != "--dry-run"] + ["--dry-run"]
        elif not args:
            args = ["--help"]  # the long-running tools: their options are read
        else:
            faults.append(f"{where}: {command}: no rule for these options of {name}")
            return
        run([sys.executable, tool] + args, where, cwd)
    else:
        faults.append(f"{where}: {command}: no rule for this command")


def slug(heading):
    return re.sub(r"[^\w\- ]", "", heading.strip().lower()).replace(" ", "-")


def check_links(path, text):
    for m in re.finditer(r"\]\(([^)\s]+)\)", text):
        target = m.group(1)
        if re.match(r"\w+://", target):
            continue
        file, _, anchor = target.partition("#")
        full = os.path.normpath(os.path.join(SRC, os.path.dirname(path), file)) if file else os.path.join(SRC, path)
        if not os.path.exists(full):
            faults.append(f"{path}: link to {target}: no such file")
        elif anchor:
            headings = {slug(h) for h in re.findall(r"^#+ (.*)$", open(full).read(), re.M)}
            if anchor not in headings:
                faults.append(f"{path}: link to {target}: no such heading")


def main():
    cwd = scratch_tree()
    ENV["XDG_DATA_HOME"] = os.path.join(cwd, "xdg")
    every, scripts = {}, []
    for path in DOCS:
        text = open(os.path.join(SRC, path), encoding="utf-8").read()
        check_links(path, text)
        cmds, found = commands(text)
        for group in cmds:
            every.setdefault(group, path)  # each once, where it first stands
        scripts += [(path, i, doc) for i, doc in enumerate(found)]

    def play_script(path, i, doc):
        script = os.path.join(cwd, f"example{i}-{os.path.basename(path)}.json")
        with open(script, "w") as f:
            json.dump(doc, f)
        p = run([GAME, "--headless", "--script", script], f"{path}: the example script", cwd)
        if p and p.returncode == 0 and not json.loads(p.stdout).get("ok"):
            faults.append(f"{path}: the example script: its report is not ok")

    try:
        with ThreadPoolExecutor(4) as pool:
            jobs = [pool.submit(lambda g, p: [try_command(c, p, cwd) for c in g], group, path) for group, path in every.items()]
            jobs += [pool.submit(play_script, *s) for s in scripts]
            for j in jobs:
                j.result()
    finally:
        shutil.rmtree(cwd, ignore_errors=True)
    for f in sorted(faults):
        print(f)
    print(f"{tried} commands tried in {len(DOCS)} documents, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
