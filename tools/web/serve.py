#!/usr/bin/env python3
"""Serves the built web version (build/web/) the way a static host should: ./play --web runs it.

    tools/web/serve.py [--dir build/web] [--host 127.0.0.1] [--port 8080]

Each file goes out precompressed when the browser takes it (NAME.br, else NAME.gz, both made by
tools/web/build.sh) with its Content-Encoding and Vary: Accept-Encoding, under its own Content-Type
(application/wasm for the game, so the browser compiles it while it streams in), with an ETag and
Cache-Control: no-cache (the names carry no version: the browser asks again each time and gets a 304 while
nothing changed; the service worker keeps the offline copy). Only files of the folder, never a path outside
it or a hidden one. Prints the address it listens on, then one line per request that failed.
"""
import argparse
import email.utils
import http.server
import os
import shutil
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

TYPES = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".wasm": "application/wasm",
    ".data": "application/octet-stream",
    ".webmanifest": "application/manifest+json",
    ".json": "application/json",
    ".png": "image/png",
    ".svg": "image/svg+xml",
    ".txt": "text/plain; charset=utf-8",
}
# Preferred first: brotli is about a fifth smaller than gzip on the game's files.
ENCODINGS = (("br", ".br"), ("gzip", ".gz"))


def accepted(header):
    """The encodings an Accept-Encoding header takes (those with q=0 left out)."""
    taken = set()
    for part in (header or "").split(","):
        name, _, params = part.strip().partition(";")
        q = 1.0
        for p in params.split(";"):
            k, _, v = p.strip().partition("=")
            if k == "q":
                try:
                    q = float(v)
                except ValueError:
                    q = 0.0
        if name and q > 0:
            taken.add(name.strip().lower())
    return taken


class Handler(http.server.BaseHTTPRequestHandler):
    server_version = "twofold-serve"
    directory = ""

    def log_message(self, fmt, *args):
        pass

    def log_error(self, fmt, *args):
        sys.stderr.write("serve: %s\n" % (fmt % args))

    def do_HEAD(self):
        self.send(body=False)

    def do_GET(self):
        self.send(body=True)

    def resolve(self):
        """The file a request's path names inside the folder, or None."""
        path = self.path.split("?", 1)[0].split("#", 1)[0]
        try:
            from urllib.parse import unquote
            path = unquote(path, errors="strict")
        except UnicodeDecodeError:
            return None
        if path.endswith("/"):
            path += "index.html"
        parts = [p for p in path.split("/") if p]
        if not parts or any(p.startswith(".") or "\\" in p or "\0" in p for p in parts):
            return None
        base = os.path.realpath(self.directory)
        file = os.path.realpath(os.path.join(base, *parts))
        if os.path.commonpath([base, file]) != base or not os.path.isfile(file):
            return None
        return file

    def send(self, body):
        file = self.resolve()
        if file is None or file.endswith((".br", ".gz")):
            self.send_error(404)
            return
        served, encoding = file, None
        taken = accepted(self.headers.get("Accept-Encoding"))
        for name, suffix in ENCODINGS:
            packed = file + suffix
            # A packed copy older than its file is stale: the file goes out as it is instead.
            if name in taken and os.path.isfile(packed) and os.path.getmtime(packed) >= os.path.getmtime(file):
                served, encoding = packed, name
                break
        stat = os.stat(served)
        tag = '"%x-%x%s"' % (int(stat.st_mtime_ns), stat.st_size, "-" + encoding if encoding else "")
        if tag in [t.strip() for t in (self.headers.get("If-None-Match") or "").split(",")]:
            self.send_response(304)
            self.send_header("ETag", tag)
            self.send_header("Cache-Control", "no-cache")
            self.send_header("Vary", "Accept-Encoding")
            self.end_headers()
            return
        self.send_response(200)
        self.send_header("Content-Type", TYPES.get(os.path.splitext(file)[1], "application/octet-stream"))
        if encoding:
            self.send_header("Content-Encoding", encoding)
        self.send_header("Vary", "Accept-Encoding")
        self.send_header("Content-Length", str(stat.st_size))
        self.send_header("ETag", tag)
        self.send_header("Last-Modified", email.utils.formatdate(stat.st_mtime, usegmt=True))
        self.send_header("Cache-Control", "no-cache")
        self.send_header("X-Content-Type-Options", "nosniff")
        self.end_headers()
        if body:
            with open(served, "rb") as f:
                try:
                    shutil.copyfileobj(f, self.wfile, 64 * 1024)  # streamed: the game compiles as it comes in
                except (BrokenPipeError, ConnectionResetError):
                    pass


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--dir", default=os.path.join(ROOT, "build", "web"))
    ap.add_argument("--host", default="127.0.0.1")
    ap.add_argument("--port", type=int, default=8080)
    args = ap.parse_args()
    if not os.path.isfile(os.path.join(args.dir, "index.html")):
        sys.exit("serve: %s has no index.html (build the web version first: tools/web/build.sh)" % args.dir)
    Handler.directory = args.dir
    server = http.server.ThreadingHTTPServer((args.host, args.port), Handler)
    server.daemon_threads = True
    host, port = server.server_address[:2]
    print("Twofold Town: http://%s:%d/  (Ctrl-C stops it)" % (host, port), flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
