#!/usr/bin/env python3
"""The data's JSON Schemas, checked by an outside validator (python3-jsonschema, Draft 2020-12):

    python3 tests/check_schema.py TWOFOLD_BINARY DATA_DIR

writes the schemas with `twofold --describe --schema`, requires every shipped file to pass the schema of its
folder, and a few known-bad files to fail it where they are wrong. Exits 1 with a line per fault."""
import json
import os
import subprocess
import sys
import tempfile

from jsonschema import Draft202012Validator

SCHEMA_OF = {"scenes": "scene", "templates": "template", "assets": "asset", "levels": "asset"}

# Known-bad files: (schema, the file, where the validator must point: the path into the file)
BAD = [
    ("asset", {"type": "HoleUpgradeSettings", "holeSpeed": "fast"}, ["holeSpeed"]),
    ("asset", {"type": "HoleUpgradeSettings", "holeSped": [5]}, []),
    ("asset", {"type": "Hoverboard"}, ["type"]),
    ("asset", {"holeSpeed": [5]}, []),
    ("template", {"name": "Box", "components": [{"type": "Text", "txt": "hi"}]}, ["components", 0]),
    ("template", {"name": "Box", "components": [{"type": "LoadingGame", "loadTime": 99}]}, ["components", 0, "loadTime"]),
    ("template", {"name": "Box", "position": [1, 2]}, ["position"]),
    ("template", {"components": []}, []),
    ("template", {"name": "Box", "children": [{"name": "Lid", "active": "yes"}]}, ["children", 0, "active"]),
    ("template", {"template": "templates/x.json", "components": []}, []),
    ("scene", {"objects": [{"name": "A", "components": [{"type": "Button", "onClick": [{"target": {"path": "/A"}, "method": "Go"}]}]}]},
     ["objects", 0, "components", 0, "onClick", 0, "target"]),
    ("scene", {"camera": {}, "objects": []}, []),
]


def deepest(errors):
    """The innermost error of each failure (if/then and anyOf nest the real one)."""
    out = []
    for e in errors:
        out.append(e)
        out.extend(deepest(e.context))
    return out


def main(binary, data):
    faults = []
    with tempfile.TemporaryDirectory() as out:
        subprocess.run([binary, "--describe", "--schema", out], check=True)
        validators = {}
        for kind in ("scene", "template", "asset"):
            with open(os.path.join(out, kind + ".schema.json"), encoding="utf-8") as f:
                schema = json.load(f)
            Draft202012Validator.check_schema(schema)
            validators[kind] = Draft202012Validator(schema)
    files = 0
    for root, _, names in os.walk(data):
        for n in sorted(names):
            if not n.endswith(".json"):
                continue
            path = os.path.join(root, n)
            kind = SCHEMA_OF.get(os.path.relpath(path, data).split(os.sep)[0])
            if not kind:
                continue
            with open(path, encoding="utf-8") as f:
                doc = json.load(f)
            files += 1
            for e in validators[kind].iter_errors(doc):
                faults.append("%s: %s: %s" % (path, "/".join(map(str, e.absolute_path)), e.message[:200]))
    if files < 50:
        faults.append("only %d data files found under %s" % (files, data))
    for kind, doc, where in BAD:
        errors = list(validators[kind].iter_errors(doc))
        if not errors:
            faults.append("a known-bad %s passed: %s" % (kind, json.dumps(doc)))
        elif not any(list(e.absolute_path)[: len(where)] == where for e in deepest(errors)):
            faults.append("a known-bad %s failed elsewhere than %s: %s" % (kind, where, errors[0].message[:200]))
    for f in faults:
        print(f)
    print("%d data files checked against their schemas, %d known-bad files refused" % (files, len(BAD)) if not faults else "")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
