#!/usr/bin/env python3
"""The data's JSON Schemas, checked by an outside validator (python3-jsonschema, Draft 2020-12):

    python3 tests/check_schema.py TWOFOLD_BINARY DATA_DIR [files [FILE ...]|mutants]

writes the schemas with `twofold --describe --schema`, requires every shipped file to pass the schema of its
folder, and a few known-bad files to fail it where they are wrong. Then the schemas are held to the game:
mutants of the shipped files (a shape no renderer knows, numbers past a field's range or past what the game
keeps, a field that must be set left out) are each checked by the game itself in a copy of the data, and
every one the game refuses must fail its schema too. `files` or `mutants` runs one half alone (the suite runs
the two side by side); FILEs after `files` (paths under DATA_DIR) are the only data files checked, as for a
folder that differs from the shipped data in those alone. Exits 1 with a line per fault."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
from concurrent.futures import ProcessPoolExecutor, ThreadPoolExecutor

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
    ("template", {"name": "Box", "components": [{"type": "MeshRenderer", "mesh": "hexagon"}]}, ["components", 0, "mesh"]),
    ("template", {"name": "Box", "components": [{"type": "StackCollect", "scaleFrequency": 2, "scaleDamping": 3}]},
     ["components", 0]),
    ("template", {"name": "Box", "components": [{"type": "Train", "lowSpeed": 1e39}]}, ["components", 0, "lowSpeed"]),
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


def faults_in(args):
    """The schema's faults in one shipped file (run in a worker process)."""
    schema_path, path = args
    with open(schema_path, encoding="utf-8") as f:
        validator = Draft202012Validator(json.load(f))
    with open(path, encoding="utf-8") as f:
        doc = json.load(f)
    return ["%s: %s: %s" % (path, "/".join(map(str, e.absolute_path)), e.message[:200]) for e in validator.iter_errors(doc)]


def components_in(node, where):
    """(component, the list holding it, its index) for every component of an object tree, in file order."""
    if isinstance(node, dict):
        for i, c in enumerate(node.get("components", []) if isinstance(node.get("components"), list) else []):
            if isinstance(c, dict) and isinstance(c.get("type"), str):
                yield c
        for key in ("objects", "children"):
            for child in node.get(key, []) if isinstance(node.get(key), list) else []:
                yield from components_in(child, where)


def mutants(data, defs):
    """(file, schema, the mutated document, what was done): per component type found in the shipped data, its
    first instance, once per kind of fault its fields allow."""
    seen = set()
    for root, _, names in sorted(os.walk(data)):
        for n in sorted(names):
            path = os.path.join(root, n)
            rel = os.path.relpath(path, data)
            kind = SCHEMA_OF.get(rel.split(os.sep)[0])
            if not n.endswith(".json") or kind not in ("scene", "template"):
                continue
            with open(path, encoding="utf-8") as f:
                text = f.read()
            for ci, c in enumerate(components_in(json.loads(text), rel)):
                t = c["type"]
                if t in seen or t not in defs:
                    continue
                seen.add(t)
                props = defs[t]["properties"]
                required = set(defs[t].get("required", [])) - {"type"}
                done = set()  # one mutant of each kind a type's fields allow
                for field, value in c.items():
                    fs = props.get(field, {})
                    bad = None
                    if "enum" in fs and isinstance(value, str):
                        bad, why = "hexagon", "not one of its names"
                    elif fs.get("type") in ("number", "integer") and isinstance(value, (int, float)):
                        whole = fs["type"] == "integer"
                        high = fs.get("maximum")
                        if high is not None and high < (2147483647 if whole else 3e38):
                            bad, why = high + 1, "past its range"
                        else:
                            bad, why = (2147483648 if whole else 1e39), "past what the game keeps"
                    if bad is not None and why not in done:
                        done.add(why)
                        yield rel, kind, text, (ci, field, bad), "%s.%s %s (%r)" % (t, field, why, bad)
                for field in sorted(required & set(c)):
                    yield rel, kind, text, (ci, field, None), "%s.%s left out" % (t, field)


def mutate(text, rel, changes):
    """The document with the changes made, each to its ci-th component."""
    doc = json.loads(text)
    found = list(components_in(doc, rel))
    for ci, field, bad in changes:
        if bad is None:
            del found[ci][field]
        else:
            found[ci][field] = bad
    return doc


def game_check(binary, data, docs, scratch):
    """The game's own check of the data with these files replaced: its exit status and its fault lines."""
    d = tempfile.mkdtemp(dir=scratch)
    shutil.copytree(data, os.path.join(d, "data"), copy_function=os.link)  # linked, not copied: few files change
    for rel, doc in docs.items():
        os.unlink(os.path.join(d, "data", rel))
        with open(os.path.join(d, "data", rel), "w", encoding="utf-8") as f:
            json.dump(doc, f)
    p = subprocess.run([binary, "--headless", "--frames", "0", "--data", os.path.join(d, "data")], capture_output=True,
                       text=True, timeout=120)
    shutil.rmtree(d, ignore_errors=True)
    return p.returncode, p.stderr.splitlines()


def main(binary, data, part=None, *only):
    faults = []
    files = checked = made = 0
    out = tempfile.mkdtemp(prefix="twofold-schema-")
    subprocess.run([binary, "--describe", "--schema", out], check=True)
    validators, schemas = {}, {}
    for kind in ("scene", "template", "asset"):
        schemas[kind] = os.path.join(out, kind + ".schema.json")
        with open(schemas[kind], encoding="utf-8") as f:
            schema = json.load(f)
        Draft202012Validator.check_schema(schema)
        validators[kind] = Draft202012Validator(schema)
    jobs = []
    for root, _, names in os.walk(data) if part != "mutants" else []:
        for n in sorted(names):
            if not n.endswith(".json"):
                continue
            path = os.path.join(root, n)
            rel = os.path.relpath(path, data)
            kind = SCHEMA_OF.get(rel.split(os.sep)[0])
            if kind and (not only or rel in only):
                jobs.append((schemas[kind], path))
    files = len(jobs)
    with ProcessPoolExecutor(4) as pool:
        for found in pool.map(faults_in, jobs, chunksize=16):
            faults += found
    if part != "mutants" and files < (len(only) if only else 50):
        faults.append("only %d data files found under %s" % (files, data))
    for kind, doc, where in BAD if part != "mutants" else []:
        errors = list(validators[kind].iter_errors(doc))
        if not errors:
            faults.append("a known-bad %s passed: %s" % (kind, json.dumps(doc)))
        elif not any(list(e.absolute_path)[: len(where)] == where for e in deepest(errors)):
            faults.append("a known-bad %s failed elsewhere than %s: %s" % (kind, where, errors[0].message[:200]))

    if part != "files":
        checked, made = schemas_refuse_what_the_game_refuses(binary, data, out, schemas, validators, faults)
    shutil.rmtree(out, ignore_errors=True)
    for f in faults:
        print(f)
    if not faults:
        print("%d data files checked against their schemas, %d known-bad files refused, %d of %d mutants the game "
              "refuses refused by the schemas too" % (files, len(BAD) if part != "mutants" else 0, checked, made))
    return 1 if faults else 0


def schemas_refuse_what_the_game_refuses(binary, data, out, schemas, validators, faults):
    """The game's own verdict on each mutant; a schema must refuse whatever the game refuses."""
    with open(schemas["template"], encoding="utf-8") as f:
        defs = json.load(f)["$defs"]["components"]
    found = list(mutants(data, defs))
    made = [(rel, kind, mutate(text, rel, [change]), what) for rel, kind, text, change, what in found]
    # First every mutant at once (each in a component of its own type, so the game's line for it names its
    # file and its Type.field); a mutant no line names is then checked by the game on its own.
    texts, changes = {}, {}
    for rel, _, text, change, _ in found:
        texts[rel] = text
        changes.setdefault(rel, []).append(change)
    _, lines = game_check(binary, data, {rel: mutate(texts[rel], rel, c) for rel, c in changes.items()}, out)
    refused = [any(l.startswith(rel + ": ") and " %s: " % what.split()[0] in l for l in lines) for rel, _, _, what in made]
    alone = [i for i, r in enumerate(refused) if not r]
    with ThreadPoolExecutor(8) as pool:
        for i, (status, _) in zip(alone, pool.map(lambda i: game_check(binary, data, {made[i][0]: made[i][2]}, out), alone)):
            refused[i] = status == 2
    # The rest of each file passes its schema (the shipped files are checked whole), so the mutated component
    # alone decides: checked against the schemas' own component definition.
    with open(schemas["template"], encoding="utf-8") as f:
        component = Draft202012Validator({"$ref": "#/$defs/component", "$defs": json.load(f)["$defs"]})
    checked = 0
    for (rel, kind, doc, what), (_, _, _, (ci, _, _), _), game_says_no in zip(made, found, refused):
        if not game_says_no:
            continue
        checked += 1
        if component.is_valid(list(components_in(doc, rel))[ci]):
            faults.append("%s: %s: the game refuses it, its schema accepts it" % (rel, what))
    if checked < 20:
        faults.append("only %d mutants refused by the game were checked" % checked)
    return checked, len(made)


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
