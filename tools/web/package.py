#!/usr/bin/env python3
"""Finishes build/web/ after the compile, ready to drop on a static host (tools/web/build.sh runs it).

    tools/web/package.py OUT_DIR

Copies the page (web/index.html, shell.js, the web app manifest), draws the icons (tools/web/icons.py),
writes the service worker (web/sw.js) with the version of this build, a hash of every file it caches, and
precompresses each file: NAME.gz (gzip -9) and NAME.br (brotli -q 11, when Debian's brotli is installed),
which tools/web/serve.py and a static host's precompressed mode send to a browser that takes them. Only
what changed is done again. Prints the total of the files a first load fetches, as sent compressed.
"""
import argparse
import gzip
import hashlib
import json
import os
import shutil
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PAGE = ["index.html", "shell.js", "manifest.webmanifest"]
ICONS = ["icon-192.png", "icon-512.png", "icon-maskable-512.png", "apple-touch-icon.png"]
GAME = ["twofold.js", "twofold.wasm", "twofold.data.js", "twofold.data"]
# What the page needs offline, in the order it asks for it.
CACHED = PAGE + GAME + ICONS
# PNGs are compressed already.
PACKED = PAGE + GAME + ["sw.js"]


def stale(target, *sources):
    return not os.path.exists(target) or any(os.path.getmtime(s) > os.path.getmtime(target) for s in sources)


def copy(src, dst):
    if stale(dst, src) or open(src, "rb").read() != open(dst, "rb").read():
        shutil.copyfile(src, dst)


def write_if_changed(path, text):
    if not os.path.exists(path) or open(path, encoding="utf-8").read() != text:
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)


def pack(path, brotli):
    gz = path + ".gz"
    if stale(gz, path):
        with open(path, "rb") as f, open(gz + ".part", "wb") as out:
            # No name or time in the header: the same file packs to the same bytes.
            with gzip.GzipFile(filename="", mode="wb", compresslevel=9, fileobj=out, mtime=0) as z:
                shutil.copyfileobj(f, z)
        os.replace(gz + ".part", gz)
    br = path + ".br"
    if brotli and stale(br, path):
        subprocess.run([brotli, "-q", "11", "-f", "-o", br + ".part", path], check=True)
        os.utime(br + ".part")  # brotli gives it its file's time, cut to the second: older than the file
        os.replace(br + ".part", br)
    elif not brotli and os.path.exists(br):
        os.remove(br)  # an old one would outlive its file
    return min(os.path.getsize(p) for p in (path, gz, br) if os.path.exists(p))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("out", metavar="OUT_DIR", help="the built web version's folder (build/web)")
    out = ap.parse_args().out
    web = os.path.join(ROOT, "web")
    for name in PAGE:
        copy(os.path.join(web, name), os.path.join(out, name))
    icons = os.path.join(ROOT, "tools", "web", "icons.py")
    if any(stale(os.path.join(out, n), icons) for n in ICONS):
        subprocess.run([sys.executable, icons, out], check=True)
    for name in CACHED:
        if not os.path.isfile(os.path.join(out, name)):
            sys.exit("package: %s is missing from %s" % (name, out))

    version = hashlib.sha256()
    for name in CACHED:
        version.update(name.encode() + b"\0")
        with open(os.path.join(out, name), "rb") as f:
            version.update(hashlib.sha256(f.read()).digest())
    with open(os.path.join(web, "sw.js"), encoding="utf-8") as f:
        worker = f.read()
    worker = worker.replace("'@VERSION@'", json.dumps(version.hexdigest()[:16])).replace("@FILES@", json.dumps(CACHED))
    write_if_changed(os.path.join(out, "sw.js"), worker)

    brotli = shutil.which("brotli")
    sent = 0
    for name in PACKED:
        size = pack(os.path.join(out, name), brotli)
        if name != "sw.js":
            sent += size
    sent += sum(os.path.getsize(os.path.join(out, n)) for n in ICONS[:1])
    print("package: %s, a first load sends %.2f MB (%s)" % (out, sent / 1e6, "brotli" if brotli else "gzip"),
          file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
