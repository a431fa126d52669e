#!/usr/bin/env python3
"""The one layout of every JSON file under data/, shared by the game's own writer and this tool.

    python3 tools/datafmt.py [--check] [FILE|DIR ...]    (default: data/)

rewrites each file in that layout, or with --check lists the files not in it and exits 1.

The layout: two spaces a level; keys in the order they stand; ", " and ": " between items; a list or an
object stays on one line when that whole line (its indentation, its key and the value) is at most 100
characters, otherwise each item goes on its own line; the file ends with one newline. Numbers are written
as parsed: integers as integers, other numbers in their shortest form that reads back the same.
"""
import argparse
import json
import os
import sys

WIDTH = 100


def dumps(value, level=0, prefix=0):
    flat = json.dumps(value, ensure_ascii=False)
    if not isinstance(value, (list, dict)) or not value or 2 * level + prefix + len(flat) <= WIDTH:
        return flat
    pad = "  " * (level + 1)
    if isinstance(value, list):
        items = [pad + dumps(x, level + 1) for x in value]
        return "[\n" + ",\n".join(items) + "\n" + "  " * level + "]"
    items = []
    for k, x in value.items():
        key = json.dumps(k, ensure_ascii=False) + ": "
        items.append(pad + key + dumps(x, level + 1, len(key)))
    return "{\n" + ",\n".join(items) + "\n" + "  " * level + "}"


def file_text(value):
    return dumps(value) + "\n"


def json_files(paths):
    for p in paths:
        if os.path.isdir(p):
            for root, _, names in os.walk(p):
                for n in sorted(names):
                    if n.endswith(".json"):
                        yield os.path.join(root, n)
        else:
            yield p


def main(argv):
    ap = argparse.ArgumentParser(description="Keep JSON files in the data layout (rewrites them, or --check lists them).")
    ap.add_argument("--check", action="store_true", help="only list the files not in the layout; exit 1 if any")
    ap.add_argument("paths", nargs="*", metavar="FILE|DIR", help="files or folders (default: data/)")
    args = ap.parse_args(argv)
    check = args.check
    paths = args.paths or [os.path.join(os.path.dirname(__file__), "..", "data")]
    missing = [p for p in paths if not os.path.exists(p)]
    if missing:
        print("datafmt: no such file or folder: " + ", ".join(missing), file=sys.stderr)
        return 2
    off = []
    for path in json_files(paths):
        with open(path, encoding="utf-8") as f:
            text = f.read()
        want = file_text(json.loads(text))
        if text != want:
            off.append(path)
            if not check:
                with open(path, "w", encoding="utf-8") as f:
                    f.write(want)
    if check:
        for p in off:
            print(p + ": not in the data layout (python3 tools/datafmt.py " + p + ")")
        return 1 if off else 0
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
