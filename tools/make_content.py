#!/usr/bin/env python3
"""Writes the starting content of Twofold Town under data/: scenes, templates, tuning tables, levels, textures.

The files under data/ are the game's content and what designers edit; the game checks them when it starts
(see `twofold --describe` for every field). This script only starts them off: it writes a file only when
no file of that name exists yet, and never changes or removes one that does. To start a new level, add it
to LEVELS below and run

    python3 tools/make_content.py

which writes the new level's files (its town, areas, buildings, requirements, sky) and leaves every other
file as it is; then list the level in MainScene's LevelManager by hand. To have a file written afresh,
delete it first. `--dry-run` lists what would be written; `--maps DIR` draws each level's town.

It uses the standard library only and writes the same bytes every time (fixed seeds, sorted output).
Sections: output; palette and materials; tuning tables; textures; small builders (objects, UI);
effects and junk; town props; buildings, sites and areas; levels; the screens; the scenes.
"""
import functools
import json
import math
import os
import struct
import zlib

import datafmt

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.normpath(os.path.join(HERE, "..", "data"))

# ---------------------------------------------------------------------------------------------------------
# Output

FILES = {}


def put(path, obj):
    assert path not in FILES, "written twice: " + path
    FILES[path] = obj


def tidy(v):
    """Rounds floats so the files carry no float noise."""
    if isinstance(v, float):
        r = round(v, 4)
        return int(r) if r == int(r) and abs(r) < 1e9 else r
    if isinstance(v, list):
        return [tidy(x) for x in v]
    if isinstance(v, tuple):
        return [tidy(x) for x in v]
    if isinstance(v, dict):
        return {k: tidy(x) for k, x in v.items()}
    return v


BINARY = {}


def put_binary(path, make):
    """`make` gives the file's bytes; it is called only when the file is written (pictures are slow to draw)."""
    BINARY[path] = make


def write_all(dry_run=False):
    """Writes each file that does not exist yet; a file that exists is the designers' and stays as it is."""
    written = []
    for path in sorted(set(FILES) | set(BINARY)):
        full = os.path.join(DATA, path)
        if os.path.exists(full):
            continue
        written.append(path)
        if dry_run:
            continue
        os.makedirs(os.path.dirname(full), exist_ok=True)
        if path in FILES:
            with open(full, "w", encoding="utf-8") as f:
                f.write(datafmt.file_text(tidy(FILES[path])))
        else:
            with open(full, "wb") as f:
                f.write(BINARY[path]())
    return written


class Rand:
    """A tiny deterministic generator (xorshift), independent of the Python version."""

    def __init__(self, seed):
        self.s = (seed * 2654435761) & 0xFFFFFFFF or 1

    def next(self):
        x = self.s
        x ^= (x << 13) & 0xFFFFFFFF
        x ^= x >> 17
        x ^= (x << 5) & 0xFFFFFFFF
        self.s = x & 0xFFFFFFFF
        return self.s / 4294967296.0

    def range(self, a, b):
        return a + (b - a) * self.next()

    def pick(self, seq):
        return seq[int(self.next() * len(seq)) % len(seq)]


def ref(path):
    return {"ref": path}


def scene_ref(path):
    return {"scene": path}


def asset(path):
    return {"asset": path}


def template(path):
    return {"template": path}


# ---------------------------------------------------------------------------------------------------------
# Palette and materials: one bright pastel town, neutral details that read on grey and on colour alike.

PALETTE = {
    # the town's colours (unlocked props, buildings)
    "pink": (0.98, 0.62, 0.68), "peach": (1.0, 0.74, 0.52), "butter": (1.0, 0.87, 0.46),
    "mint": (0.52, 0.87, 0.70), "sky": (0.52, 0.74, 0.98), "lilac": (0.74, 0.63, 0.95),
    "coral": (1.0, 0.50, 0.44), "teal": (0.30, 0.74, 0.76), "leaf": (0.44, 0.78, 0.38),
    "leaf_dark": (0.28, 0.62, 0.36), "lime": (0.70, 0.88, 0.35), "orange": (1.0, 0.62, 0.25),
    "red": (0.93, 0.33, 0.33), "blue": (0.30, 0.52, 0.92), "cream": (1.0, 0.95, 0.84),
    "sand": (0.93, 0.84, 0.66), "brick": (0.84, 0.47, 0.38), "plum": (0.62, 0.40, 0.70),
    # neutral details
    "white": (0.97, 0.97, 0.95), "charcoal": (0.27, 0.29, 0.34), "slate": (0.42, 0.45, 0.52),
    "window": (0.70, 0.84, 0.95), "trunk": (0.52, 0.45, 0.41), "metal": (0.74, 0.77, 0.81),
    "tyre": (0.20, 0.21, 0.24), "concrete": (0.80, 0.80, 0.78), "wood_dark": (0.62, 0.45, 0.32),
    # the ground
    "grass": (0.58, 0.82, 0.47), "grass_dark": (0.50, 0.75, 0.42), "road": (0.44, 0.47, 0.54),
    "sidewalk": (0.86, 0.86, 0.83), "plaza": (0.93, 0.88, 0.78), "stripe": (0.98, 0.98, 0.96),
    "edge": (0.90, 0.80, 0.62), "edge_dark": (0.74, 0.62, 0.47),
    # each level's own ground and water
    "meadow": (0.66, 0.84, 0.45), "sandy": (0.93, 0.85, 0.62), "autumn": (0.82, 0.74, 0.45), "blossom": (0.80, 0.86, 0.62),
    "moss": (0.47, 0.71, 0.47), "dusk": (0.68, 0.72, 0.56), "snowy": (0.93, 0.95, 0.97), "water": (0.42, 0.70, 0.92),
    "yard": (0.66, 0.82, 0.58), "yard_line": (1.0, 0.86, 0.40), "field": (0.88, 0.79, 0.62),
    # locked props: plainly grey
    "lock_grey": (0.66, 0.67, 0.70),
    # the hole and effects
    "hole": (0.07, 0.06, 0.11),
    # resources: wood, plastic, iron
    "res_wood": (0.82, 0.56, 0.30), "res_plastic": (0.28, 0.62, 0.96), "res_iron": (0.60, 0.66, 0.74),
    "res_wood_dark": (0.62, 0.40, 0.20), "res_plastic_dark": (0.14, 0.42, 0.80), "res_iron_dark": (0.40, 0.45, 0.53),
    # money
    "money": (0.40, 0.80, 0.38), "money_dark": (0.22, 0.58, 0.26), "money_band": (0.95, 0.93, 0.78),
    "gold": (1.0, 0.80, 0.20),
    # character
    "skin": (1.0, 0.80, 0.64), "shirt": (1.0, 0.55, 0.30), "overalls": (0.26, 0.48, 0.86),
    "helmet": (1.0, 0.84, 0.20), "boot": (0.36, 0.27, 0.22), "hair": (0.36, 0.24, 0.18),
}
TRANSLUCENT = {"magnet_ring": ((0.55, 0.85, 1.0), 0.28), "site_floor": ((1.0, 1.0, 1.0), 0.35),
               "pad_glow": ((0.55, 1.0, 0.70), 0.45), "shadow_disc": ((0.1, 0.1, 0.15), 0.18)}
UNLIT = {"hole"}


def rgba(name, a=1.0):
    r, g, b = PALETTE[name]
    return [r, g, b, a]


def mat(name):
    return asset("assets/materials/" + name + ".json")


def write_materials():
    for name, (r, g, b) in PALETTE.items():
        m = {"type": "Material", "color": [r, g, b, 1.0]}
        if name in UNLIT:
            m["unlit"] = True
        put("assets/materials/" + name + ".json", m)
    for name, ((r, g, b), a) in TRANSLUCENT.items():
        put("assets/materials/" + name + ".json", {"type": "Material", "color": [r, g, b, a], "unlit": True})


# Skies: `color` at the horizon, `topColor` overhead; each level's fog takes its horizon colour (see LEVELS).


# ---------------------------------------------------------------------------------------------------------
# Tuning tables
#
# The hole has 9 radius levels; the derived tier (level / 3) opens cars, trees and kiosks at level 3 and
# houses, trucks and buses at level 6. Each step of three is a visible jump in size, so the player sees
# why the next tier now fits. Prices are base prices: each level of the game multiplies them by its factor.

HOLE_RADIUS = [1.0, 1.15, 1.3, 1.7, 1.9, 2.1, 2.7, 3.0, 3.3]
HOLE_RADIUS_COST = [0, 15, 30, 50, 70, 100, 140, 260, 400]
HOLE_SPEED = [5.0, 5.6, 6.2, 6.8, 7.5]
HOLE_SPEED_COST = [0, 70, 150, 280, 450]
HOLE_TIME = [20, 25, 30, 35, 40, 45]
HOLE_TIME_COST = [0, 60, 130, 240, 380, 560]

MAGNET_RADIUS = [1.0, 1.25, 1.5, 1.8, 2.1]
MAGNET_RADIUS_COST = [0, 60, 140, 260, 420]
CHARACTER_SPEED = [5.0, 5.6, 6.2, 6.8, 7.5]
CHARACTER_SPEED_COST = [0, 70, 160, 300, 480]
STACK_CAPACITY = [10, 14, 18, 24, 30, 40]
STACK_CAPACITY_COST = [0, 60, 140, 260, 420, 640]

MAGNET_BASE_RADIUS = 1.3  # the magnet sphere at level 0; the table scales it

# A prop of tier t fits through the opening from the first hole level of that tier (3 t) and not before:
# its footprint's longer side stays under 95 % of that level's diameter (the pull also squashes it to half
# width, so it drops cleanly) and above the diameter of the level before.
FIT_MARGIN = 0.95


def tier_size_window(tier):
    first = 3 * tier
    upper = 2 * HOLE_RADIUS[first] * FIT_MARGIN
    lower = 2 * HOLE_RADIUS[first - 1] if first > 0 else 0.0
    return lower, upper


def write_tuning():
    put("assets/hole_upgrades.json", {
        "type": "HoleUpgradeSettings",
        "holeRadius": HOLE_RADIUS, "holeRadiusCost": HOLE_RADIUS_COST,
        "holeSpeed": HOLE_SPEED, "holeSpeedCost": HOLE_SPEED_COST,
        "holeTime": HOLE_TIME, "holeTimeCost": HOLE_TIME_COST})
    put("assets/character_upgrades.json", {
        "type": "CharacterUpgradeSettings",
        "magnetRadius": MAGNET_RADIUS, "magnetRadiusCost": MAGNET_RADIUS_COST,
        "characterSpeed": CHARACTER_SPEED, "characterSpeedCost": CHARACTER_SPEED_COST,
        "stackCapacity": STACK_CAPACITY, "stackCapacityCost": STACK_CAPACITY_COST})
    # Steering: the character uses the floating joystick; it turns fast and glides briefly on release.
    put("assets/controls.json", {
        "type": "controlSettings", "SmoothStop": 40, "controlSensivity": 10, "HorizontalBounding": 10,
        "swingSensivity": 10, "turnSmooth": 5, "maxTurnAngle": 5, "sensivity": 10})
    # The character camera follows the root itself (joystick scheme), so the follow point only backs off a
    # little while the finger is down.
    put("assets/camera.json", {"type": "CameraSettings", "HorizontalDamping": 0.5, "VerticalDamping": 0.4,
                               "VerticalDampingSpeed": 4})


# ---------------------------------------------------------------------------------------------------------
# Textures: flat icons drawn from signed distance shapes, anti-aliased over one pixel, written as PNG.

def png_bytes(w, h, rgba_rows):
    raw = b"".join(b"\x00" + bytes(row) for row in rgba_rows)

    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def sd_circle(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def sd_ring(cx, cy, r, w):
    return lambda x, y: abs(math.hypot(x - cx, y - cy) - r) - w * 0.5


def sd_box(cx, cy, hw, hh, rad=0.0, angle=0.0):
    ca, sa = math.cos(math.radians(angle)), math.sin(math.radians(angle))

    def f(x, y):
        dx, dy = x - cx, y - cy
        lx, ly = dx * ca + dy * sa, -dx * sa + dy * ca
        qx, qy = abs(lx) - hw + rad, abs(ly) - hh + rad
        return math.hypot(max(qx, 0.0), max(qy, 0.0)) + min(max(qx, qy), 0.0) - rad
    return f


def sd_segment(ax, ay, bx, by, r):
    def f(x, y):
        px, py, vx, vy = x - ax, y - ay, bx - ax, by - ay
        t = max(0.0, min(1.0, (px * vx + py * vy) / (vx * vx + vy * vy)))
        return math.hypot(px - vx * t, py - vy * t) - r
    return f


def sd_polygon(points):
    def f(x, y):
        d = (x - points[0][0]) ** 2 + (y - points[0][1]) ** 2
        s = 1.0
        n = len(points)
        j = n - 1
        for i in range(n):
            ex, ey = points[j][0] - points[i][0], points[j][1] - points[i][1]
            wx, wy = x - points[i][0], y - points[i][1]
            t = max(0.0, min(1.0, (wx * ex + wy * ey) / (ex * ex + ey * ey)))
            bx, by = wx - ex * t, wy - ey * t
            d = min(d, bx * bx + by * by)
            c1, c2, c3 = y >= points[i][1], y < points[j][1], ex * wy > ey * wx
            if (c1 and c2 and c3) or (not c1 and not c2 and not c3):
                s = -s
            j = i
        return s * math.sqrt(d)
    return f


def sd_minus(a, b):
    return lambda x, y: max(a(x, y), -b(x, y))


def sd_union(*fs):
    return lambda x, y: min(f(x, y) for f in fs)


def icon(path, layers, size=128):
    """layers: (signed distance in a 0..1 square with y up, colour (r, g, b[, a]) in 0..1)."""
    put_binary(path, lambda: png_bytes(size, size, icon_rows(layers, size)))
    return path


def icon_rows(layers, size):
    rows = []
    px = 1.0 / size
    for j in range(size):
        y = 1.0 - (j + 0.5) * px
        row = []
        for i in range(size):
            x = (i + 0.5) * px
            r = g = b = a = 0.0
            for sdf, col in layers:
                cov = max(0.0, min(1.0, 0.5 - sdf(x, y) / px))
                if cov <= 0.0:
                    continue
                ca = cov * (col[3] if len(col) > 3 else 1.0)
                na = ca + a * (1.0 - ca)
                if na > 0:
                    r = (col[0] * ca + r * a * (1.0 - ca)) / na
                    g = (col[1] * ca + g * a * (1.0 - ca)) / na
                    b = (col[2] * ca + b * a * (1.0 - ca)) / na
                a = na
            row += [int(round(r * 255)), int(round(g * 255)), int(round(b * 255)), int(round(a * 255))]
        rows.append(row)
    return rows


def P(name, a=1.0):
    return PALETTE[name] + (a,)


def write_icons():
    shade = (0.0, 0.0, 0.0, 0.18)
    white = (1.0, 1.0, 1.0)
    icons = {}
    # money: a gold coin with a raised rim and a bar mark
    icons["coin"] = icon("textures/coin.png", [
        (sd_circle(0.5, 0.46, 0.44), shade),
        (sd_circle(0.5, 0.5, 0.44), P("gold")),
        (sd_ring(0.5, 0.5, 0.34, 0.05), (0.92, 0.62, 0.10)),
        (sd_box(0.5, 0.5, 0.07, 0.2, 0.05), (0.92, 0.62, 0.10)),
        (sd_circle(0.36, 0.64, 0.06), (1.0, 0.95, 0.7, 0.8))])
    # wood: a log lying across with its cut end showing
    icons["wood"] = icon("textures/wood.png", [
        (sd_box(0.45, 0.44, 0.36, 0.2, 0.2), shade),
        (sd_box(0.45, 0.5, 0.36, 0.2, 0.2), P("res_wood")),
        (sd_box(0.42, 0.58, 0.26, 0.03, 0.03), P("res_wood_dark")),
        (sd_box(0.36, 0.44, 0.18, 0.03, 0.03), P("res_wood_dark")),
        (sd_circle(0.76, 0.5, 0.2), (0.98, 0.84, 0.60)),
        (sd_ring(0.76, 0.5, 0.11, 0.035), P("res_wood")),
        (sd_circle(0.76, 0.5, 0.03), P("res_wood_dark"))])
    # plastic: a bottle
    bottle = sd_union(sd_box(0.5, 0.4, 0.2, 0.3, 0.12), sd_box(0.5, 0.74, 0.09, 0.1, 0.03))
    icons["plastic"] = icon("textures/plastic.png", [
        (lambda x, y: bottle(x + 0.02, y + 0.04), shade),
        (bottle, P("res_plastic")),
        (sd_box(0.5, 0.88, 0.11, 0.06, 0.03), (0.98, 0.98, 0.98)),
        (sd_box(0.5, 0.42, 0.2, 0.08, 0.0), (0.85, 0.95, 1.0)),
        (sd_box(0.4, 0.52, 0.03, 0.12, 0.03), (1.0, 1.0, 1.0, 0.6))])
    # iron: an I-beam seen end on, with a bolt
    beam = sd_union(sd_box(0.5, 0.78, 0.34, 0.08, 0.02), sd_box(0.5, 0.22, 0.34, 0.08, 0.02), sd_box(0.5, 0.5, 0.09, 0.24))
    icons["iron"] = icon("textures/iron.png", [
        (lambda x, y: beam(x, y + 0.04), shade),
        (beam, P("res_iron")),
        (sd_box(0.5, 0.81, 0.3, 0.03, 0.02), (0.88, 0.91, 0.95)),
        (sd_circle(0.5, 0.5, 0.05), P("res_iron_dark"))])
    # magnet: a red horseshoe with silver poles
    horse = sd_minus(sd_union(sd_circle(0.5, 0.56, 0.34), sd_box(0.5, 0.34, 0.34, 0.2)),
                     sd_union(sd_circle(0.5, 0.56, 0.15), sd_box(0.5, 0.3, 0.15, 0.3)))
    horse_cut = lambda x, y: max(horse(x, y), -(y - 0.08))
    icons["magnet"] = icon("textures/magnet.png", [
        (horse_cut, P("red")),
        (sd_box(0.255, 0.17, 0.095, 0.09), P("metal")),
        (sd_box(0.745, 0.17, 0.095, 0.09), P("metal")),
        (sd_ring(0.5, 0.56, 0.27, 0.03), (1.0, 0.6, 0.6, 0.8))])
    # speed: a lightning bolt
    bolt = sd_polygon([(0.58, 0.95), (0.22, 0.46), (0.46, 0.46), (0.38, 0.05), (0.78, 0.56), (0.54, 0.56)])
    icons["speed"] = icon("textures/speed.png", [
        (lambda x, y: bolt(x + 0.02, y + 0.03), shade),
        (bolt, P("butter")),
        (sd_polygon([(0.56, 0.86), (0.32, 0.52), (0.42, 0.52)]), (1.0, 1.0, 0.9, 0.7))])
    # capacity: a column of crates
    icons["stack"] = icon("textures/stack.png", [
        (sd_box(0.5, 0.22, 0.3, 0.13, 0.03), P("res_wood")),
        (sd_box(0.5, 0.22, 0.24, 0.02), P("res_wood_dark")),
        (sd_box(0.48, 0.5, 0.26, 0.13, 0.03), P("res_plastic")),
        (sd_box(0.48, 0.5, 0.2, 0.02), P("res_plastic_dark")),
        (sd_box(0.52, 0.77, 0.22, 0.12, 0.03), P("res_iron")),
        (sd_box(0.52, 0.77, 0.16, 0.02), P("res_iron_dark"))])
    # hole radius: the dark hole with arrows pointing outwards
    icons["hole"] = icon("textures/hole.png", [
        (sd_circle(0.5, 0.5, 0.3), P("hole")),
        (sd_ring(0.5, 0.5, 0.33, 0.05), P("lilac")),
        (sd_polygon([(0.5, 0.99), (0.41, 0.86), (0.59, 0.86)]), white),
        (sd_polygon([(0.5, 0.01), (0.41, 0.14), (0.59, 0.14)]), white),
        (sd_polygon([(0.99, 0.5), (0.86, 0.41), (0.86, 0.59)]), white),
        (sd_polygon([(0.01, 0.5), (0.14, 0.41), (0.14, 0.59)]), white)])
    # hole speed: two chevrons
    chev = lambda ox: sd_polygon([(ox, 0.18), (ox + 0.22, 0.5), (ox, 0.82), (ox + 0.14, 0.82), (ox + 0.36, 0.5), (ox + 0.14, 0.18)])
    icons["fast"] = icon("textures/fast.png", [(chev(0.12), P("mint")), (chev(0.44), P("mint"))])
    # hole time: a clock
    icons["clock"] = icon("textures/clock.png", [
        (sd_circle(0.5, 0.47, 0.42), shade),
        (sd_circle(0.5, 0.5, 0.42), P("white")),
        (sd_ring(0.5, 0.5, 0.4, 0.07), P("sky")),
        (sd_segment(0.5, 0.5, 0.5, 0.78, 0.04), P("charcoal")),
        (sd_segment(0.5, 0.5, 0.7, 0.42, 0.04), P("charcoal")),
        (sd_circle(0.5, 0.5, 0.06), P("coral"))])
    # the tutorial's pointing hand
    hand = sd_union(sd_box(0.52, 0.32, 0.2, 0.2, 0.12), sd_segment(0.42, 0.42, 0.42, 0.86, 0.075),
                    sd_segment(0.56, 0.42, 0.58, 0.62, 0.07), sd_segment(0.68, 0.38, 0.7, 0.56, 0.065),
                    sd_segment(0.34, 0.3, 0.22, 0.46, 0.07))
    icons["hand"] = icon("textures/hand.png", [
        (lambda x, y: hand(x, y) - 0.035, P("charcoal")),
        (hand, (1.0, 1.0, 1.0))])
    # the pause sign
    icons["pause"] = icon("textures/pause.png", [
        (sd_box(0.36, 0.5, 0.09, 0.27, 0.04), white), (sd_box(0.64, 0.5, 0.09, 0.27, 0.04), white)])
    return icons


# ---------------------------------------------------------------------------------------------------------
# Small builders: scene objects and their parts

def obj(name, pos=None, rot=None, scale=None, comps=None, children=None, tag=None, active=None):
    o = {"name": name}
    if tag is not None:
        o["tag"] = tag
    if active is not None:
        o["active"] = active
    if pos is not None:
        o["position"] = list(pos)
    if rot is not None:
        o["rotation"] = list(rot)
    if scale is not None:
        o["scale"] = scale if isinstance(scale, (int, float)) else list(scale)
    if comps:
        o["components"] = comps
    if children:
        o["children"] = children
    return o


def place(tpl, name=None, pos=None, rot=None, scale=None, active=None):
    o = {"template": tpl}
    if name is not None:
        o["name"] = name
    if active is not None:
        o["active"] = active
    if pos is not None:
        o["position"] = list(pos)
    if rot is not None:
        o["rotation"] = list(rot)
    if scale is not None:
        o["scale"] = scale if isinstance(scale, (int, float)) else list(scale)
    return o


def renderer(shape, size, material, shadow=True, segments=None, receive=False):
    c = {"type": "MeshRenderer", "mesh": shape, "meshSize": list(size), "material": mat(material)}
    if not shadow:
        c["castShadow"] = False
    if receive:
        c["receiveShadow"] = True
    if segments:
        c["segments"] = segments
    return c


def part(name, shape, size, material, pos=(0, 0, 0), rot=None, shadow=True, segments=None, children=None,
         receive=False):
    return obj(name, pos=pos, rot=rot, comps=[renderer(shape, size, material, shadow, segments, receive)],
               children=children)


def show_through(o):
    """Marks every mesh of an object tree to show through whatever stands before it (the character, the
    hole); returns the object."""
    for c in o.get("components", []):
        if c["type"] == "MeshRenderer":
            c["showThrough"] = True
    for child in o.get("children", []):
        show_through(child)
    return o


def wheel(name, x, y, z, d, w=0.3, material="tyre"):
    # a tyre stands in the x-y plane: the cylinder's axis turned onto z
    return part(name, "cylinder", (d, w, d), material, (x, y, z), rot=(90, 0, 0), shadow=False, segments=12)


def box_collider(size, center=None, trigger=False):
    c = {"type": "BoxCollider", "size": list(size)}
    if center is not None:
        c["center"] = list(center)
    if trigger:
        c["isTrigger"] = True
    return c


def particles(**f):
    c = {"type": "ParticleEffect"}
    c.update(f)
    return c


# ---------------------------------------------------------------------------------------------------------
# Effects, floating texts, junk and money notes

JUNK = ["templates/junk/wood.json", "templates/junk/plastic.json", "templates/junk/iron.json"]
MONEY_TEXT = "templates/fx/money_text.json"
INCOME_TEXT = "templates/fx/income_text.json"
LAND_PUFF = "templates/fx/land_puff.json"
JUNK_SIZE = (0.5, 0.3, 0.36)  # every junk piece: what the carried column is spaced for
STACK_STEP = 0.32
# A piece's origin sits this far below its body. A landing object has usually sunk a little into the
# ground in the physics step that reports the landing; junk made at its position must not start inside
# the ground (it would be flung away), so the body stands clear above the origin.
JUNK_LIFT = 1.0


def floating_text(name, color, upward, speed, size, component="Point"):
    return obj(name, comps=[{"type": component, "_color": list(color), "alpha": 1, "UpwardSpeed": upward,
                             "SimulationSpeed": speed, "PointText": ref("Label")}],
               children=[obj("Label", comps=[{"type": "TextMesh", "fontSize": 10, "characterSize": size,
                                               "color": list(color), "faceCamera": True}])])


def write_effects():
    put(MONEY_TEXT, floating_text("MoneyText", (0.62, 1.0, 0.42, 1), 3.0, 1.6, 0.95))
    put(INCOME_TEXT, floating_text("IncomeText", (1.0, 0.88, 0.3, 1), 2.2, 1.4, 0.7))
    put("templates/fx/upgrade_text.json", floating_text("UpgradeText", (1.0, 1.0, 0.55, 1), 2.0, 1.2, 0.9,
                                                        component="Text3D"))
    put(LAND_PUFF, obj("LandPuff", comps=[particles(
        burstCount=18, lifetime=0.7, speed=4.5, speedRandomness=0.6, spread=75, shape="Sphere", radius=0.6,
        size=0.45, endSize=0.1, color=[1.0, 0.96, 0.82, 0.95], endColor=[0.95, 0.88, 0.74, 0.0], gravity=7),
        {"type": "SelfDestroy"}]))  # the burst is over in 0.7 s; the object goes 2 s after it came
    put("templates/fx/bloom.json", obj("Bloom", comps=[particles(
        burstCount=14, lifetime=0.5, speed=3.0, spread=180, size=0.25, endSize=0.0,
        color=[1.0, 0.95, 0.55, 1.0], endColor=[1.0, 1.0, 1.0, 0.0], gravity=0), {"type": "SelfDestroy"}]))


def junk_template(kind, cid, parts):
    # The throw gives each piece a hard random spin; a solid piece that hits the floor or its neighbour
    # while spinning like that is flung across the platform. It flies as a trigger, as it does when it is
    # knocked off the stack later, and the landing puts it on the floor.
    centre = (0, JUNK_LIFT + JUNK_SIZE[1] / 2, 0)
    return obj(kind.capitalize(), comps=[
        {"type": "Collectable", "collectID": cid},
        {"type": "Rigidbody", "mass": 1, "angularDrag": 0.5},
        box_collider(JUNK_SIZE, centre, trigger=True)], children=[obj("Model", pos=centre, children=parts)])


# Where a picked-up note flies: the character's chest (a live scene object, named by its path in the scene).
NOTE_TARGET = {"target": scene_ref("/Character/Player/NoteTarget")}


def write_junk():
    w, h, d = JUNK_SIZE
    put(JUNK[0], junk_template("wood", 0, [
        part("PlankLow", "box", (w, 0.13, 0.16), "res_wood", (0, -0.07, -0.09)),
        part("PlankHigh", "box", (w, 0.13, 0.16), "res_wood_dark", (0, 0.07, 0.09)),
        part("Band", "box", (0.08, h + 0.02, d + 0.02), "cream", (0.12, 0, 0), shadow=False)]))
    put(JUNK[1], junk_template("plastic", 1, [
        part("Crate", "box", (w, 0.2, d), "res_plastic", (0, -0.05, 0)),
        part("BottleA", "cylinder", (0.12, 0.2, 0.12), "window", (-0.15, 0.1, 0), segments=8, shadow=False),
        part("BottleB", "cylinder", (0.12, 0.2, 0.12), "window", (0.0, 0.1, 0), segments=8, shadow=False),
        part("BottleC", "cylinder", (0.12, 0.2, 0.12), "window", (0.15, 0.1, 0), segments=8, shadow=False),
        part("Caps", "box", (0.42, 0.04, 0.08), "white", (0, 0.21, 0), shadow=False)]))
    put(JUNK[2], junk_template("iron", 2, [
        part("FlangeLow", "box", (w, 0.06, d), "res_iron", (0, -0.12, 0)),
        part("Web", "box", (w, 0.2, 0.1), "res_iron_dark", (0, 0, 0)),
        part("FlangeHigh", "box", (w, 0.06, d), "res_iron", (0, 0.12, 0))]))
    # A bundle of notes as a building lays it: modelled standing up, because the producer turns it by
    # (-90, 90, 0) as it lays it, which lays its local z upright and its length along the world's z.
    put("templates/economy/banknote.json", obj("Banknote", comps=[
        dict({"type": "Banknot", "motionSpeed": 40}, **NOTE_TARGET),
        box_collider((0.72, 0.4, 0.34), trigger=True),
        {"type": "Rigidbody", "isKinematic": True, "useGravity": False}], children=[
        part("Notes", "box", (0.7, 0.36, 0.3), "money", (0, 0, 0)),
        part("Band", "box", (0.14, 0.38, 0.32), "money_band", (0, 0, 0), shadow=False),
        part("Mark", "box", (0.34, 0.16, 0.31), "money_dark", (0.18, 0, 0), shadow=False)]))


# ---------------------------------------------------------------------------------------------------------
# Town props: the swallowable environment objects of the upper platform.
#
# A builder returns (parts, footprint (x, z), height). Parts whose material is "@" carry the prop's own
# colour: in the level they start in the locked grey and take the colour when their tier unlocks. Every
# other part is a neutral detail (tyres, windows, trunks, trims) that reads on grey and on colour alike.

BODY = "@"


def p_bench():
    return [part("Seat", "box", (1.4, 0.09, 0.42), BODY, (0, 0.45, 0)),
            part("Back", "box", (1.4, 0.32, 0.08), BODY, (0, 0.72, 0.19)),
            part("LegL", "box", (0.08, 0.45, 0.42), "charcoal", (-0.6, 0.22, 0), shadow=False),
            part("LegR", "box", (0.08, 0.45, 0.42), "charcoal", (0.6, 0.22, 0), shadow=False)], (1.4, 0.46), 0.9


def p_bin():
    return [part("Can", "cylinder", (0.5, 0.72, 0.5), BODY, (0, 0.36, 0), segments=10),
            part("Lid", "cylinder", (0.56, 0.08, 0.56), "charcoal", (0, 0.76, 0), segments=10, shadow=False)], (0.56, 0.56), 0.8


def p_hydrant():
    return [part("Body", "cylinder", (0.32, 0.58, 0.32), BODY, (0, 0.29, 0), segments=10),
            part("Cap", "sphere", (0.34, 0.3, 0.34), BODY, (0, 0.6, 0)),
            part("Nozzles", "box", (0.5, 0.1, 0.12), "white", (0, 0.4, 0), shadow=False)], (0.5, 0.34), 0.75


def p_lamp():
    return [part("Base", "cylinder", (0.3, 0.2, 0.3), "charcoal", (0, 0.1, 0), segments=8),
            part("Pole", "cylinder", (0.12, 2.3, 0.12), "slate", (0, 1.25, 0), segments=8, shadow=False),
            part("Head", "sphere", (0.42, 0.3, 0.42), BODY, (0, 2.45, 0))], (0.42, 0.42), 2.6


def p_mailbox():
    return [part("Post", "box", (0.1, 0.8, 0.1), "charcoal", (0, 0.4, 0), shadow=False),
            part("Box", "box", (0.42, 0.36, 0.6), BODY, (0, 0.95, 0)),
            part("Flag", "box", (0.04, 0.22, 0.1), "red", (0.23, 1.08, 0.12), shadow=False)], (0.46, 0.6), 1.15


def p_cone():
    return [part("Foot", "box", (0.56, 0.06, 0.56), BODY, (0, 0.03, 0)),
            part("Cone", "cone", (0.46, 0.7, 0.46), BODY, (0, 0.4, 0), segments=10),
            part("Stripe", "cylinder", (0.32, 0.1, 0.32), "white", (0, 0.42, 0), segments=10, shadow=False)], (0.56, 0.56), 0.75


def p_crate():
    return [part("Crate", "box", (0.8, 0.8, 0.8), BODY, (0, 0.4, 0)),
            part("SlatA", "box", (0.84, 0.12, 0.84), "wood_dark", (0, 0.12, 0), shadow=False),
            part("SlatB", "box", (0.84, 0.12, 0.84), "wood_dark", (0, 0.68, 0), shadow=False)], (0.84, 0.84), 0.8


def p_barrel():
    return [part("Barrel", "cylinder", (0.66, 0.9, 0.66), BODY, (0, 0.45, 0), segments=12),
            part("HoopA", "cylinder", (0.7, 0.06, 0.7), "white", (0, 0.2, 0), segments=12, shadow=False),
            part("HoopB", "cylinder", (0.7, 0.06, 0.7), "white", (0, 0.7, 0), segments=12, shadow=False)], (0.7, 0.7), 0.9


def p_flowerpot():
    return [part("Pot", "cylinder", (0.6, 0.42, 0.6), BODY, (0, 0.21, 0), segments=10),
            part("Leaves", "sphere", (0.72, 0.55, 0.72), "leaf", (0, 0.62, 0)),
            part("Bloom", "sphere", (0.24, 0.22, 0.24), "pink", (0.12, 0.86, -0.1), shadow=False)], (0.72, 0.72), 0.9


def p_bush():
    return [part("BushA", "sphere", (1.0, 0.8, 1.0), BODY, (-0.15, 0.4, 0)),
            part("BushB", "sphere", (0.7, 0.62, 0.7), BODY, (0.3, 0.33, 0.15)),
            part("BushC", "sphere", (0.6, 0.5, 0.6), BODY, (0.1, 0.6, -0.2))], (1.25, 1.1), 0.9


def p_bicycle():
    return [wheel("WheelF", 0.45, 0.33, 0, 0.62, 0.06),
            wheel("WheelB", -0.45, 0.33, 0, 0.62, 0.06),
            part("Frame", "box", (0.95, 0.08, 0.06), BODY, (0, 0.5, 0), rot=(0, 0, 12)),
            part("Saddle", "box", (0.22, 0.06, 0.14), "charcoal", (-0.25, 0.72, 0), shadow=False),
            part("Bars", "box", (0.06, 0.06, 0.4), "charcoal", (0.38, 0.78, 0), shadow=False)], (1.3, 0.42), 0.85


def p_meter():
    return [part("Pole", "cylinder", (0.1, 1.0, 0.1), "slate", (0, 0.5, 0), segments=8, shadow=False),
            part("Head", "box", (0.3, 0.4, 0.22), BODY, (0, 1.15, 0)),
            part("Dial", "box", (0.2, 0.14, 0.02), "window", (0, 1.2, -0.12), shadow=False)], (0.34, 0.3), 1.35


def p_newsbox():
    return [part("Box", "box", (0.5, 0.9, 0.45), BODY, (0, 0.45, 0)),
            part("Window", "box", (0.36, 0.3, 0.02), "window", (0, 0.62, -0.23), shadow=False)], (0.5, 0.47), 0.9


def p_picnic():
    return [part("Top", "box", (1.4, 0.08, 0.7), BODY, (0, 0.72, 0)),
            part("SeatN", "box", (1.4, 0.07, 0.26), BODY, (0, 0.42, 0.52)),
            part("SeatS", "box", (1.4, 0.07, 0.26), BODY, (0, 0.42, -0.52)),
            part("Legs", "box", (1.1, 0.4, 0.08), "wood_dark", (0, 0.3, 0), shadow=False)], (1.4, 1.3), 0.8


def p_booth():
    return [part("Booth", "box", (0.8, 2.0, 0.8), BODY, (0, 1.0, 0)),
            part("Glass", "box", (0.6, 1.1, 0.82), "window", (0, 1.1, 0), shadow=False),
            part("Top", "box", (0.86, 0.12, 0.86), "white", (0, 2.05, 0), shadow=False)], (0.86, 0.86), 2.1


def p_parasol():
    return [part("Table", "cylinder", (0.7, 0.06, 0.7), "white", (0, 0.72, 0), segments=10),
            part("Pole", "cylinder", (0.06, 1.9, 0.06), "slate", (0, 0.95, 0), segments=6, shadow=False),
            part("Canopy", "cone", (1.4, 0.45, 1.4), BODY, (0, 1.95, 0), segments=8)], (1.4, 1.4), 2.2


def p_vending():
    return [part("Machine", "box", (0.8, 1.6, 0.6), BODY, (0, 0.8, 0)),
            part("Glass", "box", (0.5, 0.8, 0.02), "window", (-0.08, 1.0, -0.31), shadow=False),
            part("Slot", "box", (0.5, 0.12, 0.02), "charcoal", (0, 0.3, -0.31), shadow=False)], (0.8, 0.62), 1.6


def p_sapling():
    return [part("Trunk", "cylinder", (0.16, 0.7, 0.16), "trunk", (0, 0.35, 0), segments=6),
            part("Crown", "sphere", (0.9, 0.9, 0.9), BODY, (0, 1.05, 0))], (0.9, 0.9), 1.5


# tier 1: cars, trees, kiosks (a footprint of about 2.8 to 3.1)

def p_car(taxi=False):
    parts = [part("Body", "box", (2.9, 0.55, 1.4), BODY, (0, 0.55, 0)),
             part("Cabin", "box", (1.5, 0.5, 1.28), "window", (-0.1, 1.05, 0)),
             part("Roof", "box", (1.56, 0.08, 1.32), BODY, (-0.1, 1.33, 0)),
             part("BumperF", "box", (0.1, 0.2, 1.3), "charcoal", (1.45, 0.38, 0), shadow=False),
             part("BumperB", "box", (0.1, 0.2, 1.3), "charcoal", (-1.45, 0.38, 0), shadow=False),
             part("Lights", "box", (0.06, 0.12, 1.1), "white", (1.46, 0.62, 0), shadow=False)]
    for i, (x, z) in enumerate([(0.95, 0.66), (0.95, -0.66), (-0.95, 0.66), (-0.95, -0.66)]):
        parts.append(wheel("Wheel%d" % i, x, 0.3, z, 0.6, 0.26))
    if taxi:
        parts.append(part("Sign", "box", (0.5, 0.2, 0.3), "white", (-0.1, 1.47, 0), shadow=False))
    return parts, (2.9, 1.4), 1.5


def p_van():
    parts = [part("Body", "box", (3.0, 1.35, 1.5), BODY, (0, 0.95, 0)),
             part("Windshield", "box", (0.04, 0.5, 1.3), "window", (1.51, 1.3, 0), shadow=False),
             part("SideWindow", "box", (0.8, 0.42, 1.52), "window", (1.0, 1.3, 0), shadow=False),
             part("Stripe", "box", (3.02, 0.14, 1.52), "white", (0, 0.8, 0), shadow=False)]
    for i, (x, z) in enumerate([(0.95, 0.7), (0.95, -0.7), (-0.95, 0.7), (-0.95, -0.7)]):
        parts.append(wheel("Wheel%d" % i, x, 0.32, z, 0.64, 0.26))
    return parts, (3.0, 1.5), 1.65


def p_tree_round():
    return [part("Trunk", "cylinder", (0.42, 1.5, 0.42), "trunk", (0, 0.75, 0), segments=8),
            part("Crown", "sphere", (2.8, 2.2, 2.8), BODY, (0, 2.3, 0), segments=10),
            part("CrownTop", "sphere", (1.8, 1.5, 1.8), BODY, (0.3, 3.2, -0.2), segments=10)], (2.8, 2.8), 3.9


def p_tree_pine():
    return [part("Trunk", "cylinder", (0.4, 1.0, 0.4), "trunk", (0, 0.5, 0), segments=8),
            part("Low", "cone", (2.8, 1.6, 2.8), BODY, (0, 1.6, 0), segments=9),
            part("Mid", "cone", (2.2, 1.4, 2.2), BODY, (0, 2.5, 0), segments=9),
            part("Top", "cone", (1.5, 1.3, 1.5), BODY, (0, 3.35, 0), segments=9)], (2.8, 2.8), 4.0


def p_kiosk():
    return [part("Stall", "box", (2.8, 1.9, 2.1), BODY, (0, 0.95, 0)),
            part("Hatch", "box", (1.8, 0.7, 0.04), "window", (0, 1.3, -1.06), shadow=False),
            part("Counter", "box", (2.0, 0.1, 0.4), "white", (0, 0.95, -1.2), shadow=False),
            part("Awning", "box", (3.0, 0.1, 0.9), BODY, (0, 1.95, -1.3), rot=(-12, 0, 0)),
            part("Roof", "box", (3.0, 0.16, 2.3), "charcoal", (0, 1.98, 0))], (3.0, 2.3), 2.1


def p_bus_stop():
    return [part("Roof", "box", (3.0, 0.1, 1.2), BODY, (0, 2.2, 0)),
            part("Back", "box", (2.8, 1.7, 0.06), "window", (0, 1.2, 0.5), shadow=False),
            part("PostL", "box", (0.08, 2.2, 0.08), "charcoal", (-1.4, 1.1, 0.5), shadow=False),
            part("PostR", "box", (0.08, 2.2, 0.08), "charcoal", (1.4, 1.1, 0.5), shadow=False),
            part("Bench", "box", (2.0, 0.08, 0.4), BODY, (0, 0.45, 0.25))], (3.0, 1.2), 2.3


def p_fountain():
    return [part("Basin", "cylinder", (2.9, 0.5, 2.9), "concrete", (0, 0.25, 0), segments=14),
            part("Water", "cylinder", (2.5, 0.08, 2.5), BODY, (0, 0.48, 0), segments=14, shadow=False),
            part("Column", "cylinder", (0.4, 1.1, 0.4), "concrete", (0, 0.9, 0), segments=8),
            part("Spout", "sphere", (0.7, 0.5, 0.7), BODY, (0, 1.5, 0))], (2.9, 2.9), 1.8


def p_food_cart():
    return [part("Cart", "box", (2.4, 1.0, 1.2), BODY, (0, 0.75, 0)),
            part("Trim", "box", (2.42, 0.12, 1.22), "white", (0, 0.35, 0), shadow=False),
            part("Pole", "cylinder", (0.07, 1.3, 0.07), "slate", (0.4, 1.85, 0), segments=6, shadow=False),
            part("Umbrella", "cone", (2.8, 0.5, 2.0), BODY, (0.4, 2.55, 0), segments=8),
            wheel("WheelA", -0.7, 0.25, 0.62, 0.5, 0.1), wheel("WheelB", 0.7, 0.25, 0.62, 0.5, 0.1)], (2.8, 2.0), 2.8


# tier 2: houses, trucks, buses (a footprint of about 4.4 to 5)

def windows_row(prefix, y, n, width, z, w=0.6, h=0.7, axis="z"):
    out = []
    for i in range(n):
        x = -width / 2 + width * (i + 0.5) / n
        pos = (x, y, z) if axis == "z" else (z, y, x)
        size = (w, h, 0.04) if axis == "z" else (0.04, h, w)
        out.append(part("%s%d" % (prefix, i), "box", size, "window", pos, shadow=False))
    return out


def p_house():
    parts = [part("Walls", "box", (4.0, 2.6, 3.6), BODY, (0, 1.3, 0)),
             part("Roof", "box", (4.4, 1.9, 1.9), "slate", (0, 2.6, 0), rot=(45, 0, 0)),
             part("Gable", "box", (4.02, 0.5, 1.5), BODY, (0, 2.85, 0)),
             part("Chimney", "box", (0.45, 1.0, 0.45), "slate", (1.2, 3.5, 0.5)),
             part("Door", "box", (0.8, 1.4, 0.04), "wood_dark", (0, 0.7, -1.82), shadow=False)]
    parts += windows_row("Window", 1.6, 2, 2.8, -1.82)
    parts += windows_row("SideWindow", 1.6, 2, 2.2, 2.02, axis="x")
    return parts, (4.4, 4.0), 4.1


def p_shop():
    parts = [part("Walls", "box", (4.3, 3.0, 3.6), BODY, (0, 1.5, 0.2)),
             part("Rim", "box", (4.5, 0.25, 3.8), "white", (0, 3.1, 0.2)),
             part("Front", "box", (3.4, 1.4, 0.04), "window", (0, 1.0, -1.62), shadow=False),
             part("Awning", "box", (4.0, 0.12, 0.8), BODY, (0, 2.05, -1.85), rot=(-15, 0, 0)),
             part("Sign", "box", (2.6, 0.5, 0.06), "white", (0, 2.55, -1.64), shadow=False),
             part("Unit", "box", (1.0, 0.6, 1.0), "metal", (1.2, 3.5, 0.8))]
    return parts, (4.5, 4.2), 3.8


def p_cafe():
    parts = [part("Walls", "box", (4.0, 2.6, 3.6), BODY, (0, 1.3, 0.2)),
             part("Roof", "box", (4.3, 0.3, 3.9), "charcoal", (0, 2.75, 0.2)),
             part("Door", "box", (0.9, 1.6, 0.04), "window", (0, 0.8, -1.62), shadow=False),
             part("AwningL", "box", (1.4, 0.1, 0.8), BODY, (-1.25, 2.0, -1.85), rot=(-18, 0, 0)),
             part("AwningR", "box", (1.4, 0.1, 0.8), BODY, (1.25, 2.0, -1.85), rot=(-18, 0, 0)),
             part("Cup", "cylinder", (0.7, 0.6, 0.7), "white", (0, 3.2, 0.2), segments=10)]
    parts += windows_row("Window", 1.3, 2, 2.6, -1.62, w=0.9, h=1.0)
    return parts, (4.4, 4.4), 3.5


def p_tower():
    parts = [part("Block", "box", (4.0, 5.0, 4.0), BODY, (0, 2.5, 0)),
             part("Roof", "box", (4.3, 0.3, 4.3), "charcoal", (0, 5.1, 0)),
             part("Tank", "cylinder", (1.0, 0.9, 1.0), "metal", (1.0, 5.7, 1.0), segments=10),
             part("Entrance", "box", (1.2, 1.5, 0.04), "window", (0, 0.75, -2.02), shadow=False)]
    for row, y in enumerate((2.4, 3.8)):
        parts += windows_row("Window%d_" % row, y, 3, 3.0, -2.02)
    return parts, (4.3, 4.3), 6.0


def p_bus():
    parts = [part("Body", "box", (5.0, 1.8, 2.0), BODY, (0, 1.2, 0)),
             part("Band", "box", (4.6, 0.6, 2.04), "window", (-0.1, 1.55, 0), shadow=False),
             part("Windshield", "box", (0.04, 0.9, 1.8), "window", (2.51, 1.45, 0), shadow=False),
             part("Stripe", "box", (5.02, 0.16, 2.02), "white", (0, 0.75, 0), shadow=False),
             part("Unit", "box", (1.2, 0.3, 1.2), "white", (-1.2, 2.25, 0))]
    for i, (x, z) in enumerate([(1.6, 0.9), (1.6, -0.9), (-1.6, 0.9), (-1.6, -0.9)]):
        parts.append(wheel("Wheel%d" % i, x, 0.42, z, 0.84, 0.3))
    return parts, (5.0, 2.0), 2.4


def p_truck():
    parts = [part("Cab", "box", (1.5, 1.8, 2.0), BODY, (1.7, 1.2, 0)),
             part("Windshield", "box", (0.04, 0.7, 1.7), "window", (2.46, 1.55, 0), shadow=False),
             part("Cargo", "box", (3.3, 2.2, 2.1), "white", (-0.75, 1.45, 0)),
             part("Logo", "box", (1.6, 0.8, 2.12), BODY, (-0.75, 1.5, 0), shadow=False),
             part("Chassis", "box", (4.8, 0.3, 1.6), "charcoal", (0, 0.45, 0), shadow=False)]
    for i, (x, z) in enumerate([(1.7, 0.9), (1.7, -0.9), (-0.9, 0.9), (-0.9, -0.9), (-1.9, 0.9), (-1.9, -0.9)]):
        parts.append(wheel("Wheel%d" % i, x, 0.42, z, 0.84, 0.3))
    return parts, (4.9, 2.1), 2.6


# name: (builder, tier, earnMoney, coinCount, colours it comes in)
PROPS = {
    "bench": (p_bench, 0, 5, 2, ["peach", "sky", "mint", "coral"]),
    "bin": (p_bin, 0, 4, 2, ["teal", "leaf", "blue"]),
    "hydrant": (p_hydrant, 0, 5, 2, ["red", "butter"]),
    "lamp": (p_lamp, 0, 5, 2, ["butter", "white"]),
    "mailbox": (p_mailbox, 0, 5, 2, ["blue", "red", "mint"]),
    "cone": (p_cone, 0, 4, 2, ["orange"]),
    "crate": (p_crate, 0, 6, 2, ["sand", "peach"]),
    "barrel": (p_barrel, 0, 6, 2, ["coral", "teal", "lilac"]),
    "flowerpot": (p_flowerpot, 0, 5, 2, ["brick", "cream"]),
    "bush": (p_bush, 0, 6, 2, ["leaf", "leaf_dark", "lime"]),
    "bicycle": (p_bicycle, 0, 7, 2, ["pink", "sky", "lime"]),
    "meter": (p_meter, 0, 4, 2, ["slate", "butter"]),
    "newsbox": (p_newsbox, 0, 5, 2, ["blue", "coral"]),
    "picnic": (p_picnic, 0, 8, 3, ["sand", "peach"]),
    "booth": (p_booth, 0, 7, 2, ["red"]),
    "parasol": (p_parasol, 0, 7, 2, ["pink", "butter", "mint"]),
    "vending": (p_vending, 0, 7, 2, ["coral", "sky"]),
    "sapling": (p_sapling, 0, 6, 2, ["leaf", "lime"]),
    "car": (p_car, 1, 18, 5, ["pink", "sky", "mint", "coral", "lilac", "butter"]),
    "taxi": (lambda: p_car(taxi=True), 1, 20, 5, ["butter"]),
    "van": (p_van, 1, 20, 5, ["white", "peach", "teal"]),
    "tree": (p_tree_round, 1, 16, 5, ["leaf", "lime", "leaf_dark"]),
    "pine": (p_tree_pine, 1, 16, 5, ["leaf_dark", "leaf"]),
    "kiosk": (p_kiosk, 1, 22, 5, ["pink", "butter", "sky"]),
    "busstop": (p_bus_stop, 1, 18, 5, ["teal", "coral"]),
    "fountain": (p_fountain, 1, 24, 5, ["sky"]),
    "foodcart": (p_food_cart, 1, 22, 5, ["coral", "mint"]),
    "house": (p_house, 2, 50, 8, ["cream", "peach", "pink", "sky", "mint", "butter", "lilac"]),
    "shop": (p_shop, 2, 55, 8, ["coral", "teal", "lilac", "butter"]),
    "cafe": (p_cafe, 2, 55, 8, ["mint", "pink", "peach"]),
    "tower": (p_tower, 2, 65, 8, ["sky", "sand", "lilac"]),
    "bus": (p_bus, 2, 60, 8, ["butter", "coral", "teal"]),
    "truck": (p_truck, 2, 60, 8, ["red", "blue", "mint"]),
}

LOCK = "lock_grey"


def prop_template_path(kind, colour):
    return "templates/town/%s_%s.json" % (kind, colour)


def prop_info(kind):
    build, tier, earn, coins, colours = PROPS[kind]
    parts, footprint, height = build()
    return parts, footprint, height, tier, earn, coins, colours


@functools.cache
def prop_footprint(kind):
    """A prop's footprint, built once: the town's layout asks for it at every spot it tries."""
    return prop_info(kind)[1]


def write_props():
    for kind in PROPS:
        parts, (fw, fd), height, tier, earn, coins, colours = prop_info(kind)
        lo, hi = tier_size_window(tier)
        side = max(fw, fd)
        assert lo < side < hi, "%s: footprint %.2f outside the tier-%d window (%.2f, %.2f)" % (kind, side, tier, lo, hi)
        for colour in colours:
            coloured = []

            def paint(o, path):
                for c in o.get("components", []):
                    if c["type"] == "MeshRenderer" and c["material"] == mat(BODY):
                        c["material"] = mat(LOCK)
                        coloured.append(ref(path))
                for ch in o.get("children", []):
                    paint(ch, path + "/" + ch["name"])

            parts = json.loads(json.dumps(prop_info(kind)[0]))
            for p in parts:
                paint(p, p["name"])
            env = {"type": "Environments", "_unlockMaterial": mat(colour), "_lockMaterial": mat(LOCK),
                   "earnMoney": earn, "deadParticlePrefab": template(LAND_PUFF),
                   "coinPrefabs": [template(j) for j in JUNK], "coinCount": coins, "point": template(MONEY_TEXT),
                   "collectLevel": tier, "childrenMesh": coloured}
            root = obj(kind.capitalize(), active=False, comps=[
                env, {"type": "Rigidbody", "isKinematic": True, "mass": 1},
                box_collider((fw, height, fd), (0, height / 2, 0))], children=parts)
            put(prop_template_path(kind, colour), root)


# ---------------------------------------------------------------------------------------------------------
# Buildings, construction sites and areas (the lower platform)

LOWER_Y = -14.0          # the lower platform's walking surface
UPPER_HALF = (20.0, 12.0)  # the upper ground spans x in [-20, 20], z in [-12, 12]
LOWER_MIN = (-28.0, -24.0)
LOWER_MAX = (28.0, 13.0)

SITE_SIZE = 4.8

# The shops a level's sites grow into, each with its sign on the roof.
SHOP_STYLES = {
    "cafe": {"title": "CAFE", "walls": "mint", "roof": "white", "awning": "coral"},
    "bakery": {"title": "BAKERY", "walls": "butter", "roof": "brick", "awning": "peach"},
    "garage": {"title": "GARAGE", "walls": "sky", "roof": "slate", "awning": "butter"},
    "toys": {"title": "TOYS", "walls": "lilac", "roof": "white", "awning": "pink"},
    "flowers": {"title": "FLOWERS", "walls": "pink", "roof": "leaf", "awning": "mint"},
    "burger": {"title": "BURGER", "walls": "coral", "roof": "butter", "awning": "white"},
    "icecream": {"title": "ICE CREAM", "walls": "cream", "roof": "pink", "awning": "sky"},
    "pizza": {"title": "PIZZA", "walls": "peach", "roof": "red", "awning": "leaf"},
    "books": {"title": "BOOKS", "walls": "teal", "roof": "cream", "awning": "butter"},
    "gym": {"title": "GYM", "walls": "blue", "roof": "white", "awning": "orange"},
    "market": {"title": "MARKET", "walls": "sand", "roof": "leaf", "awning": "red"},
    "cinema": {"title": "CINEMA", "walls": "plum", "roof": "charcoal", "awning": "gold"},
    "bank": {"title": "BANK", "walls": "white", "roof": "slate", "awning": "teal"},
    "music": {"title": "MUSIC", "walls": "orange", "roof": "charcoal", "awning": "lilac"},
}


def shop_sign(style, y):
    """The big sign on the roof: what makes each shop read from across the platform."""
    if style == "cafe":
        return [part("Cup", "cylinder", (1.0, 0.9, 1.0), "white", (0, y + 0.45, 0), segments=12),
                part("Coffee", "cylinder", (0.84, 0.06, 0.84), "wood_dark", (0, y + 0.9, 0), segments=12, shadow=False),
                part("Handle", "box", (0.2, 0.5, 0.14), "white", (0.6, y + 0.5, 0))]
    if style == "bakery":
        return [part("Loaf", "capsule", (0.8, 0.8, 0.8), "res_wood", (0, y + 0.45, 0), rot=(0, 0, 90)),
                part("Crust", "box", (0.1, 0.5, 0.82), "cream", (0, y + 0.6, 0), shadow=False)]
    if style == "garage":
        return [part("Gear", "cylinder", (1.2, 0.3, 1.2), "metal", (0, y + 0.7, 0), rot=(90, 0, 0), segments=8),
                part("Hub", "cylinder", (0.4, 0.34, 0.4), "charcoal", (0, y + 0.7, 0), rot=(90, 0, 0), segments=8)]
    if style == "toys":
        return [part("BlockA", "box", (0.7, 0.7, 0.7), "red", (-0.45, y + 0.35, 0)),
                part("BlockB", "box", (0.7, 0.7, 0.7), "sky", (0.4, y + 0.35, 0.1)),
                part("BlockC", "box", (0.6, 0.6, 0.6), "butter", (0, y + 1.0, 0), rot=(0, 20, 0))]
    if style == "flowers":
        return [part("Stem", "cylinder", (0.14, 0.8, 0.14), "leaf_dark", (0, y + 0.4, 0), segments=6),
                part("Petals", "sphere", (1.1, 0.5, 1.1), "pink", (0, y + 0.9, 0)),
                part("Heart", "sphere", (0.45, 0.4, 0.45), "butter", (0, y + 1.05, 0))]
    if style == "burger":
        return [part("BunLow", "cylinder", (1.2, 0.25, 1.2), "res_wood", (0, y + 0.15, 0), segments=12),
                part("Patty", "cylinder", (1.3, 0.2, 1.3), "wood_dark", (0, y + 0.37, 0), segments=12),
                part("Lettuce", "cylinder", (1.35, 0.08, 1.35), "leaf", (0, y + 0.5, 0), segments=12, shadow=False),
                part("BunTop", "sphere", (1.2, 0.6, 1.2), "res_wood", (0, y + 0.62, 0))]
    if style == "icecream":
        return [part("Cone", "cone", (0.7, 1.1, 0.7), "sand", (0, y + 0.55, 0), rot=(180, 0, 0), segments=10),
                part("Scoop", "sphere", (0.9, 0.8, 0.9), "pink", (0, y + 1.3, 0))]
    if style == "pizza":
        return [part("Pie", "cylinder", (1.5, 0.14, 1.5), "butter", (0, y + 0.6, 0), rot=(60, 0, 0), segments=12),
                part("Sauce", "cylinder", (1.3, 0.16, 1.3), "red", (0, y + 0.6, 0), rot=(60, 0, 0), segments=12),
                part("Post", "box", (0.12, 0.6, 0.12), "charcoal", (0, y + 0.2, 0.2))]
    if style == "books":
        return [part("BookA", "box", (0.9, 0.22, 0.6), "red", (0, y + 0.12, 0)),
                part("BookB", "box", (0.8, 0.22, 0.56), "sky", (0.05, y + 0.35, 0), rot=(0, 12, 0)),
                part("BookC", "box", (0.74, 0.22, 0.5), "butter", (-0.04, y + 0.58, 0), rot=(0, -10, 0))]
    if style == "market":
        return [part("Basket", "box", (1.3, 0.4, 0.8), "wood_dark", (0, y + 0.2, 0)),
                part("Apple", "sphere", (0.4, 0.4, 0.4), "red", (-0.35, y + 0.55, 0), segments=10),
                part("Orange", "sphere", (0.4, 0.4, 0.4), "orange", (0.1, y + 0.58, 0.1), segments=10),
                part("Pear", "sphere", (0.36, 0.44, 0.36), "lime", (0.45, y + 0.56, -0.1), segments=10)]
    if style == "cinema":
        return [part("ReelA", "cylinder", (0.9, 0.2, 0.9), "charcoal", (-0.5, y + 0.8, 0), rot=(90, 0, 0), segments=12),
                part("ReelB", "cylinder", (0.9, 0.2, 0.9), "charcoal", (0.5, y + 0.8, 0), rot=(90, 0, 0), segments=12),
                part("Stand", "box", (0.2, 0.5, 0.2), "gold", (0, y + 0.25, 0))]
    if style == "bank":
        return [part("Coin", "cylinder", (1.2, 0.18, 1.2), "gold", (0, y + 0.75, 0), rot=(90, 0, 0), segments=16),
                part("Mark", "box", (0.16, 0.6, 0.2), "orange", (0, y + 0.75, -0.02), shadow=False),
                part("Stand", "box", (0.2, 0.2, 0.2), "slate", (0, y + 0.1, 0))]
    if style == "music":
        return [part("NoteHead", "sphere", (0.6, 0.45, 0.45), "charcoal", (-0.2, y + 0.3, 0), segments=10),
                part("Stem", "box", (0.12, 1.2, 0.12), "charcoal", (0.06, y + 0.85, 0)),
                part("Flag", "box", (0.5, 0.14, 0.12), "lilac", (0.28, y + 1.35, 0), rot=(0, 0, -30))]
    return [part("Bar", "box", (1.4, 0.12, 0.12), "charcoal", (0, y + 0.6, 0)),
            part("WeightL", "cylinder", (0.6, 0.2, 0.6), "charcoal", (-0.7, y + 0.6, 0), rot=(0, 0, 90), segments=10),
            part("WeightR", "cylinder", (0.6, 0.2, 0.6), "charcoal", (0.7, y + 0.6, 0), rot=(0, 0, 90), segments=10)]


def shop_level_object(path, style, level, income):
    """A finished shop: every renderer is a piece that grows in turn; walls, roof and sign pulse on income."""
    s = SHOP_STYLES[style]
    tall = style in ("books", "gym")
    h = 3.6 if tall else 2.6
    parts = [part("Slab", "box", (4.2, 0.2, 4.2), "concrete", (0, 0.1, 0), receive=True),
             part("Walls", "box", (3.6, h, 3.4), s["walls"], (0, 0.2 + h / 2, 0.2)),
             part("Roof", "box", (3.9, 0.3, 3.7), s["roof"], (0, 0.35 + h, 0.2)),
             part("Door", "box", (0.8, 1.4, 0.05), "wood_dark", (0, 0.9, -1.52), shadow=False),
             part("WindowL", "box", (0.8, 0.75, 0.05), "window", (-1.1, 1.5, -1.52), shadow=False),
             part("WindowR", "box", (0.8, 0.75, 0.05), "window", (1.1, 1.5, -1.52), shadow=False),
             part("Awning", "box", (3.8, 0.1, 0.8), s["awning"], (0, 2.3, -1.8), rot=(-15, 0, 0)),
             part("Step", "box", (1.2, 0.12, 0.5), "white", (0, 0.26, -1.8), shadow=False)]
    if tall:
        parts += [part("UpperL", "box", (0.8, 0.7, 0.05), "window", (-1.1, 2.9, -1.52), shadow=False),
                  part("UpperR", "box", (0.8, 0.7, 0.05), "window", (1.1, 2.9, -1.52), shadow=False)]
    sign = shop_sign(style, 0.5 + h)
    parts += sign
    money = obj("MoneyPoint", pos=(0, h + 2.4, 0))
    pulse = [ref("Walls"), ref("Roof")] + [ref(p["name"]) for p in sign[:2]]
    put(path, obj(style.capitalize(), comps=[
        {"type": "CreateMoney", "scaleTR": pulse, "pointMoney": template(INCOME_TEXT), "moneySpawnPosTR": ref("MoneyPoint"),
         "spawnTime": income["spawnTime"], "banknotValue": income["value"]},
        # the finished shop stands in the character's way: the walking mesh is cut around it
        box_collider((3.8, h + 0.4, 3.6), (0, (h + 0.4) / 2, 0.2)),
        {"type": "NavMeshSurface", "navObstacle": True}], children=parts + [money]))


def building_template(path, level_path, title, notes):
    """The building a finished site becomes: the level object grows at the site's spot, notes pile in front."""
    spots = [obj("Spot%d" % i, pos=(x, 0.17, z)) for i, (x, z) in enumerate([(-0.4, -0.4), (0.4, -0.4), (-0.4, 0.4), (0.4, 0.4)])]
    put(path, obj("Building", comps=[
        {"type": "Build", "levels": [template(level_path)], "attention": ref("Attention"),
         "envirnmonetParticles": ref("Sparkles"), "fireWork": ref("Fireworks")}], children=[
        obj("Fireworks", pos=(0, 3.5, 0), comps=[particles(
            playOnAwake=False, burstCount=60, lifetime=1.2, speed=7, speedRandomness=0.5, spread=55, size=0.35,
            endSize=0.1, color=[1.0, 0.55, 0.7, 1], endColor=[1.0, 0.95, 0.4, 0], gravity=6)]),
        obj("Confetti", pos=(0, 2.0, 0), comps=[particles(
            burstCount=40, lifetime=1.0, speed=5, spread=80, shape="Sphere", radius=1.5, size=0.25, endSize=0.05,
            color=[0.5, 0.85, 1.0, 1], endColor=[0.7, 1.0, 0.6, 0], gravity=5, destroyWhenDone=True)]),
        obj("Attention", pos=(0, 6.0, 0), comps=[{"type": "TextMesh", "text": "!", "fontSize": 20, "color": rgba("coral"),
                                                  "faceCamera": True}]),
        obj("Sparkles", pos=(0, 1.0, 0), comps=[particles(loop=True, rate=8, burstCount=0, lifetime=1.0, speed=1.0,
                                                           spread=30, size=0.2, color=[1, 1, 0.7, 1], gravity=-1)]),
        obj("NotePile", pos=(0, 0.0, -2.9), comps=[
            {"type": "MoneyCreating", "moneyPrefab": template("templates/economy/banknote.json"),
             "spawnTime": notes["spawnTime"], "maxLimit": 12, "banknotValue": notes["value"],
             "moneyInstantiatePoint": [ref("NotePile/" + s["name"]) for s in spots],
             "moneyCollecting": ref("NotePile")},
            {"type": "MoneyCollect"}], children=spots + [
            part("Pad", "box", (1.9, 0.04, 1.9), "money_dark", (0, 0.02, 0), shadow=False)])]))


# The world-space panels a site shows: a ring on the floor that fills, and above it one pill per resource.
RES = [("Wood", "wood", "res_wood"), ("Plastic", "plastic", "res_plastic"), ("Iron", "iron", "res_iron")]


def world_canvas(name, pos, rot, size, scale, children):
    return obj(name, pos=pos, rot=rot, scale=[scale, scale, scale], comps=[
        {"type": "Canvas", "renderMode": "WorldSpace"},
        {"type": "RectTransform", "sizeDelta": list(size)}], children=children)


def ui(name, anchor=(0.5, 0.5), pos=(0, 0), size=(100, 100), pivot=(0.5, 0.5), comps=None, children=None,
       active=None, stretch=None, rot=None, scale=None):
    if stretch is not None:
        amin, amax = stretch
    else:
        amin = amax = anchor
    rt = {"type": "RectTransform", "anchorMin": list(amin), "anchorMax": list(amax), "pivot": list(pivot),
          "anchoredPosition": list(pos), "sizeDelta": list(size)}
    return obj(name, active=active, rot=rot, scale=scale, comps=[rt] + (comps or []), children=children)


def image(color=(1, 1, 1, 1), shape="Rect", radius=None, texture=None, raycast=False, fill=None):
    c = {"type": "Image", "color": list(color), "shape": shape, "raycastTarget": raycast}
    if radius is not None:
        c["cornerRadius"] = radius
    if texture:
        c["texture"] = texture
    if fill:
        c.update(fill)
    return c


def text(s, size=48, color=(1, 1, 1, 1), align="MiddleCenter", wrap=True):
    return {"type": "Text", "text": s, "fontSize": size, "color": list(color), "alignment": align, "wrap": wrap}


def site_object(level, area, index, slot, amounts, building_path, title):
    x, z, yaw = slot
    key = "L%dA%dS%d" % (level, area, index)
    name = "Site%d" % index
    half = SITE_SIZE / 2
    posts = []
    for i, (px, pz) in enumerate([(-half, -half), (half, -half), (-half, half), (half, half)]):
        posts.append(part("Post%d" % i, "cylinder", (0.22, 1.0, 0.22), "orange", (px, 0.5, pz), segments=8))
    tapes = [part("TapeFront", "box", (SITE_SIZE, 0.08, 0.05), "butter", (0, 0.8, -half), shadow=False),
             part("TapeBack", "box", (SITE_SIZE, 0.08, 0.05), "butter", (0, 0.8, half), shadow=False),
             part("TapeLeft", "box", (0.05, 0.08, SITE_SIZE), "butter", (-half, 0.8, 0), shadow=False),
             part("TapeRight", "box", (0.05, 0.08, SITE_SIZE), "butter", (half, 0.8, 0), shadow=False)]
    props = [part("Bricks", "box", (0.9, 0.5, 0.6), "brick", (1.3, 0.25, 1.2)),
             part("Planks", "box", (1.4, 0.16, 0.5), "res_wood", (-1.2, 0.08, 1.3), rot=(0, 15, 0)),
             part("Beam", "box", (1.5, 0.14, 0.2), "res_iron", (-1.1, 0.24, 1.1), rot=(0, -20, 0)),
             part("Barrel", "cylinder", (0.5, 0.7, 0.5), "coral", (1.5, 0.35, -0.3), segments=10)]
    ring = world_canvas("RingPanel", (0, 0.06, 0), (90, 0, 0), (520, 520), 0.0085, [
        ui("Back", stretch=((0, 0), (1, 1)), size=(0, 0), comps=[image((1, 1, 1, 0.55), "Circle")]),
        ui("Fill", stretch=((0, 0), (1, 1)), size=(0, 0), comps=[image(rgba("mint"), "Circle", fill={
            "fillMethod": "Radial360", "fillOrigin": "Bottom", "fillAmount": 0.0})]),
        ui("Inner", stretch=((0, 0), (1, 1)), size=(-70, -70), comps=[image(rgba("yard"), "Circle")])])
    pills = []
    shown = [r for r, a in zip(RES, amounts) if True]
    for i, (label, icon_name, colour) in enumerate(shown):
        pills.append(ui(label + "Panel", pos=(-210 + 210 * i, -40), size=(190, 110), comps=[
            image((1, 1, 1, 0.92), "RoundedRect", 40)], children=[
            ui("Icon", anchor=(0, 0.5), pos=(50, 0), size=(84, 84), comps=[image(texture="textures/%s.png" % icon_name)]),
            ui("Count", anchor=(1, 0.5), pivot=(1, 0.5), pos=(-14, 0), size=(96, 90),
               comps=[text("0", 54, rgba("charcoal"), "MiddleCenter", wrap=False)])]))
    # Under the chips, a line of help that the site's DeliveryCue shows: lift the finger, or where iron comes from.
    hint = ui("Hint", pos=(0, -150), size=(560, 104), active=False, comps=[image((0.12, 0.14, 0.22, 1), "RoundedRect", 36)],
              children=[ui("Label", stretch=((0, 0), (1, 1)), size=(0, 0), comps=[text("", 38, (1, 1, 1, 1))])])
    info = world_canvas("InfoPanel", (0, 2.6, -0.4), (50, -yaw, 0), (660, 410), 0.0058, [
        ui("Title", pos=(0, 80), size=(640, 80), comps=[image((0.27, 0.29, 0.34, 0.85), "RoundedRect", 36)], children=[
            ui("Label", stretch=((0, 0), (1, 1)), size=(0, 0), comps=[text(title, 50, (1, 1, 1, 1), wrap=False)])])] + pills + [hint])
    comps = [{"type": "BuyBuild", "buyCamera": ref(name + "/Camera"), "buildingManager": ref("."),
              "buyArea": ref(name + "/Floor"),
              "woodCountTotal": amounts[0], "plasticCountTotal": amounts[1], "ironCountTotal": amounts[2],
              "woodCountText": ref(name + "/InfoPanel/WoodPanel/Count"),
              "plasticCountText": ref(name + "/InfoPanel/PlasticPanel/Count"),
              "ironCountText": ref(name + "/InfoPanel/IronPanel/Count"),
              "woodCountTextArea": ref(name + "/InfoPanel/WoodPanel"),
              "plasticCountTextArea": ref(name + "/InfoPanel/PlasticPanel"),
              "ironCountTextArea": ref(name + "/InfoPanel/IronPanel"),
              "buildPosTR": ref(name + "/BuildPos"), "outline": ref(name + "/RingPanel/Fill"),
              "buildPrefab": template(building_path),
              "buyName": key + "Bought", "currentWood": key + "Wood", "currentPlastic": key + "Plastic",
              "currentIron": key + "Iron"},
             {"type": "DeliveryCue", "site": ref(name), "board": ref(name + "/InfoPanel/Hint"),
              "label": ref(name + "/InfoPanel/Hint/Label")},
             box_collider((SITE_SIZE - 0.4, 2.0, SITE_SIZE - 0.4), (0, 1.0, 0), trigger=True)]
    children = [part("Floor", "box", (SITE_SIZE, 0.04, SITE_SIZE), "site_floor", (0, 0.02, 0), shadow=False)]
    children += posts + tapes + props + [ring, info]
    # The site's camera looks from where the character camera does (south of it, whichever way the site
    # faces), so its labels, which face that way too, read upright in the shot.
    a = math.radians(-yaw)
    cam = (round(-9.0 * math.sin(a), 3), 8.5, round(-9.0 * math.cos(a), 3))
    children.append(obj("Camera", pos=cam, comps=[
        {"type": "VirtualCamera", "priority": 0, "lookAt": ref(name + "/BuildPos"), "fieldOfView": 55}]))
    children.append(obj("BuildPos", pos=(0, 0, 0.3)))
    return obj(name, pos=(x, LOWER_Y, z), rot=(0, yaw, 0), comps=comps, children=children)


def area_template(path, level, area, sites):
    """sites: (amounts (wood, plastic, iron), building path, title, slot) for each site of the area."""
    objs = [site_object(level, area, i, slot, a, b, t) for i, (a, b, t, slot) in enumerate(sites)]
    put(path, obj("Area%d" % area, comps=[
        {"type": "BuildingManager", "_buyBuilds": [ref(o["name"]) for o in objs]}], children=objs))


# ---------------------------------------------------------------------------------------------------------
# The town of each level: streets, and the props on them, checked for overlaps and for the hole's reach.

HOLE_START = (0.0, -5.0)   # where the hole waits at the start of every hole phase
REACH_X = 17.0             # prop centres stay where the smallest hole can get at them
REACH_Z = (-9.0, 8.0)
START_CLEAR = 3.1         # bigger things stay this far from the hole's start (its radius at hole level 8)
TOWN_EDGE = (18.4, 10.4)   # no prop's footprint passes these: the ring road runs outside them
RING = (19.2, 11.2)        # the ring road's centre line, where the town's own vehicles run


class Town:
    def __init__(self, level, seed):
        self.level = level
        self.rand = Rand(seed)
        self.items = []     # dicts: kind, colour, x, z, yaw, tier, reserve
        self.counters = {}
        self.blocked = []   # rectangles no prop may cover (ponds, water, roads kept clear)

    def footprint(self, kind, yaw):
        fw, fd = prop_footprint(kind)
        if int(round(yaw)) % 180 == 90:
            fw, fd = fd, fw
        elif int(round(yaw)) % 90 != 0:
            r = math.hypot(fw, fd)
            fw = fd = r
        return fw, fd

    def fault(self, kind, x, z, yaw=0, reserve=False):
        """Why a prop cannot stand there, or None."""
        tier = PROPS[kind][1]
        if not (abs(x) <= REACH_X and REACH_Z[0] <= z <= REACH_Z[1]):
            return "%s at (%.1f, %.1f) is out of the hole's reach" % (kind, x, z)
        fw, fd = self.footprint(kind, yaw)
        if abs(x) + fw / 2 > TOWN_EDGE[0] or abs(z) + fd / 2 > TOWN_EDGE[1]:
            return "%s at (%.1f, %.1f) reaches the ring road" % (kind, x, z)
        # Nothing stands on the hole's start, the reserve included, and what only a grown hole swallows stands
        # clear of the opening as it grows: a thing the opening already covers as a phase begins is not pulled
        # in, and the hole would sit on it for the whole phase.
        dx, dz = x - HOLE_START[0], z - HOLE_START[1]
        near = max(abs(dx) - fw / 2, abs(dz) - fd / 2)
        if near <= (1.0 if tier == 0 else START_CLEAR):
            return "%s at (%.1f, %.1f) sits on the hole's start" % (kind, x, z)
        me = (x - fw / 2, z - fd / 2, x + fw / 2, z + fd / 2)
        for (bx0, bz0, bx1, bz1) in self.blocked:
            if me[0] < bx1 and bx0 < me[2] and me[1] < bz1 and bz0 < me[3]:
                return "%s at (%.1f, %.1f) stands on kept ground" % (kind, x, z)
        for o in self.items:
            # the reserve comes in when few props are left: it may share ground with small props only
            if reserve and o["tier"] < 2 and not o["reserve"]:
                continue
            if o["reserve"] and tier < 2 and not reserve:
                continue
            ow, od = self.footprint(o["kind"], o["yaw"])
            other = (o["x"] - ow / 2, o["z"] - od / 2, o["x"] + ow / 2, o["z"] + od / 2)
            gap = 0.1
            if me[0] < other[2] + gap and other[0] < me[2] + gap and me[1] < other[3] + gap and other[1] < me[3] + gap:
                return "level %d: %s at (%.1f, %.1f) overlaps %s at (%.1f, %.1f)" % (
                    self.level, kind, x, z, o["kind"], o["x"], o["z"])
        return None

    def add(self, kind, x, z, yaw=0, colour=None, reserve=False, strict=True):
        why = self.fault(kind, x, z, yaw, reserve)
        if why:
            assert not strict, why
            return False
        colours = PROPS[kind][4]
        if colour is None:
            colour = colours[self.counters.get(kind, 0) % len(colours)]
            self.counters[kind] = self.counters.get(kind, 0) + 1
        assert colour in colours, (kind, colour)
        self.items.append({"kind": kind, "colour": colour, "x": x, "z": z, "yaw": yaw, "tier": PROPS[kind][1],
                           "reserve": reserve})
        return True

    def row(self, kinds, x0, x1, z, yaw=0, strict=True):
        """Spreads props evenly along x between x0 and x1."""
        n = len(kinds)
        for i, k in enumerate(kinds):
            self.add(k, x0 + (x1 - x0) * (i + 0.5) / n, z, yaw, strict=strict)

    def column(self, kinds, x, z0, z1, yaw=0, strict=True):
        n = len(kinds)
        for i, k in enumerate(kinds):
            self.add(k, x, z0 + (z1 - z0) * (i + 0.5) / n, yaw, strict=strict)

    def scatter(self, kinds, count, rects, yaws=(0, 90), reserve=False, tries=300):
        """Places `count` props picked from `kinds` at random free spots inside the rectangles."""
        placed = 0
        areas = [max(0.0, (x1 - x0) * (z1 - z0)) for (x0, z0, x1, z1) in rects]
        total = sum(areas)
        for _ in range(count):
            kind = self.rand.pick(kinds)
            for _ in range(tries):
                r = self.rand.next() * total
                i = 0
                while i < len(rects) - 1 and r > areas[i]:
                    r -= areas[i]
                    i += 1
                x0, z0, x1, z1 = rects[i]
                yaw = self.rand.pick(list(yaws))
                fw, fd = self.footprint(kind, yaw)
                if x1 - x0 < fw or z1 - z0 < fd:
                    continue
                x = round(self.rand.range(x0 + fw / 2, x1 - fw / 2), 2)
                z = round(self.rand.range(z0 + fd / 2, z1 - fd / 2), 2)
                if self.add(kind, x, z, yaw, reserve=reserve, strict=False):
                    placed += 1
                    break
        return placed

    def tiers(self):
        out = {0: 0, 1: 0, 2: 0, "reserve": 0}
        for it in self.items:
            out["reserve" if it["reserve"] else it["tier"]] += 1
        return out


def ring_road():
    """The ring road round the town's edge, where the town's own vehicles run (no prop stands on it)."""
    hx, hz = RING
    w = 0.7
    return [("RingN", -hx - w, hz - w, hx + w, hz + w, "road", 0.004), ("RingS", -hx - w, -hz - w, hx + w, -hz + w, "road", 0.004),
            ("RingW", -hx - w, -hz + w, -hx + w, hz - w, "road", 0.004), ("RingE", hx - w, -hz + w, hx + w, hz - w, "road", 0.004)]


def sidewalks_along(name, x0, z0, x1, z1, width=0.7):
    """Sidewalks on both long sides of a road."""
    if x1 - x0 >= z1 - z0:
        return [(name + "WalkS", x0, z0 - width, x1, z0, "sidewalk", 0.006), (name + "WalkN", x0, z1, x1, z1 + width, "sidewalk", 0.006)]
    return [(name + "WalkW", x0 - width, z0, x0, z1, "sidewalk", 0.006), (name + "WalkE", x1, z0, x1 + width, z1, "sidewalk", 0.006)]


def lane_marks(name, x0, x1, z, skip=()):
    out = []
    x = x0 + 1.5
    i = 0
    while x < x1 - 1.0:
        if not any(a <= x <= b for a, b in skip):
            out.append(("%sLane%d" % (name, i), x - 0.8, z - 0.07, x + 0.8, z + 0.07, "stripe", 0.008))
            i += 1
        x += 3.0
    return out


# -- Layouts. Each lays its streets (name, x0, z0, x1, z1, material, height) and its props on a town, from
# the level's mix: `big` (tier 2 buildings and vehicles), `mid` (tier 1), `small` (tier 0), and counts.

def layout_grid(t, mix):
    """Main street across the middle, two avenues, a plaza round the hole's start."""
    s = [("MainStreet", -20, -3.0, 20, -0.5, "road", 0.004), ("NorthStreet", -18.5, 8.6, 18.5, 10.4, "road", 0.004)]
    for name, x in (("WestAvenue", -6.0), ("EastAvenue", 6.0)):
        s.append((name, x - 1.25, -10.4, x + 1.25, 10.4, "road", 0.004))
    for name, z0, z1 in (("WalkMainS", -3.7, -3.0), ("WalkMainN", -0.5, 0.2), ("WalkNorthS", 7.9, 8.6)):
        s.append((name, -18.5, z0, 18.5, z1, "sidewalk", 0.006))
    for name, x in (("WalkWestW", -7.95), ("WalkWestE", -4.05), ("WalkEastW", 4.05), ("WalkEastE", 7.95)):
        s.append((name, x - 0.35, -10.4, x + 0.35, 10.4, "sidewalk", 0.006))
    s.append(("Plaza", -4.05 + 0.35, -10.4, 4.05 - 0.35, -3.7, "plaza", 0.005))
    s += lane_marks("Main", -20, 20, -1.75, skip=((-7.5, -4.5), (4.5, 7.5)))
    for j, x in enumerate((-6.0, 6.0)):
        for k in range(5):
            zz = -3.5 + 0.8 * k
            s.append(("Zebra%d_%d" % (j, k), x - 1.1, zz - 0.2, x + 1.1, zz + 0.2, "stripe", 0.008))
    big = mix["big"]
    # behind the main street: two buildings on each side block, a shop in the middle; one each side of the plaza
    for (x, z), k in zip(((-15.45, 3.55), (-10.55, 3.55), (0.0, 5.8), (10.55, 3.55), (15.45, 3.55), (-15.0, -6.5), (15.0, -6.5)), big):
        t.add(k, x, z)
    t.add(mix["vehicles"][0], -12.5, -1.75)
    t.add(mix["vehicles"][1], 12.5, -1.75)
    for k, x, z, yaw in ((mix["vehicles"][0], -6.0, 5.2, 90), (mix["vehicles"][1], 6.0, 5.2, 90), (big[0], -10.3, -6.5, 0),
                         (big[5], 10.3, -6.5, 0), (mix["vehicles"][1], 0.0, 1.6, 0)):
        t.add(k, x, z, yaw, reserve=True)
    cars = mix["cars"]
    for i, (x, z, yaw) in enumerate(((-16.85, -1.75, 0), (-3.0, -1.75, 0), (3.0, -1.75, 0), (16.85, -1.75, 0), (-6.0, -7.5, 90),
                                     (6.0, -7.5, 90), (-6.0, 1.4, 90), (6.0, 1.4, 90), (-6.0, 7.3, 90), (6.0, 7.3, 90))):
        t.add(cars[i % len(cars)], x, z, yaw, strict=False)
    trees = mix["trees"]
    for i, x in enumerate((-15.6, -12.6, -9.6, 9.6, 12.6, 15.6)):
        t.add(trees[i % len(trees)], x, 7.25)
    for x in (-10.4, 10.4):
        t.add(trees[0], x, -5.3)
        t.add(trees[-1], x, -8.4)
    t.add(mix["stalls"][0], -1.7, 1.6, 180)
    t.add(mix["stalls"][1], 2.0, 1.6, 180)
    small = mix["small"]
    for i, (x, z) in enumerate(((-2.6, -4.4), (2.6, -4.4), (-3.2, -6.2), (3.2, -6.2), (-3.2, -9.0), (3.2, -9.0), (-2.2, -7.5), (2.2, -7.5))):
        t.add(small[i % len(small)], x, z, strict=False)
    t.row([small[(i + 2) % len(small)] for i in range(5)], -17.0, -8.6, -3.35, strict=False)
    t.row([small[(i + 4) % len(small)] for i in range(5)], 8.6, 17.0, -3.35, strict=False)
    t.row([small[(i + 1) % len(small)] for i in range(5)], -17.0, -8.6, -0.15, strict=False)
    t.row([small[(i + 3) % len(small)] for i in range(5)], 8.6, 17.0, -0.15, strict=False)
    for x in (-7.95, -4.05, 4.05, 7.95):
        t.add("lamp", x, -5.2)
    t.scatter(small, mix.get("extra", 12), [(-18.4, 0.3, -7.3, 7.8), (7.3, 0.3, 18.4, 7.8), (-18.4, -10.4, -7.3, -3.8),
                                             (7.3, -10.4, 18.4, -3.8), (-3.6, 0.3, 3.6, 8.5)])
    return s


def layout_boulevard(t, mix):
    """A tree-lined boulevard from south to north, two cross streets, four big blocks."""
    s = [("BoulevardW", -3.4, -10.4, -1.2, 10.4, "road", 0.004), ("BoulevardE", 1.2, -10.4, 3.4, 10.4, "road", 0.004),
         ("Median", -1.2, -10.4, 1.2, 10.4, "grass_dark", 0.005),
         ("CrossN", -18.5, 1.2, 18.5, 3.4, "road", 0.004), ("CrossS", -18.5, -9.6, 18.5, -7.4, "road", 0.004)]
    s += sidewalks_along("CrossN", -18.5, 1.2, 18.5, 3.4) + sidewalks_along("CrossS", -18.5, -9.6, 18.5, -7.4)
    s += [("WalkBW", -4.1, -10.4, -3.4, 10.4, "sidewalk", 0.006), ("WalkBE", 3.4, -10.4, 4.1, 10.4, "sidewalk", 0.006)]
    s += lane_marks("CrossN", -18.5, 18.5, 2.3, skip=((-4.5, 4.5),)) + lane_marks("CrossS", -18.5, 18.5, -8.5, skip=((-4.5, 4.5),))
    t.blocked += [(-3.4, 1.2, 3.4, 3.4), (-3.4, -9.6, 3.4, -7.4)]  # the crossings stay clear
    blocks = [(-18.4, 4.1, -4.1, 10.4), (4.1, 4.1, 18.4, 10.4), (-18.4, -6.7, -4.1, 0.5), (4.1, -6.7, 18.4, 0.5)]
    t.scatter(mix["big"], mix["n_big"], blocks, yaws=(0, 90))
    t.scatter(mix.get("reserve", mix["big"]), mix["n_reserve"], blocks + [(-18.4, 1.2, -4.5, 3.4), (4.5, 1.2, 18.4, 3.4)],
              yaws=(0, 90), reserve=True)
    # trees down the median, cars on the boulevard and the cross streets
    for z in (-6.2, -3.2, 5.0, 8.0):
        t.add(mix["trees"][int(z) % len(mix["trees"])], 0.0, z, strict=False)
    t.scatter(mix["cars"], mix["n_cars"] // 2, [(-3.4, -7.0, -1.2, 1.0), (1.2, -7.0, 3.4, 1.0), (-3.4, 3.6, -1.2, 10.4), (1.2, 3.6, 3.4, 10.4)], yaws=(90,))
    t.scatter(mix["cars"], mix["n_cars"] - mix["n_cars"] // 2, [(-18.4, 1.2, -4.5, 3.4), (4.5, 1.2, 18.4, 3.4), (-18.4, -9.6, -4.5, -7.4), (4.5, -9.6, 18.4, -7.4)], yaws=(0,))
    t.scatter(mix["mid"], mix["n_mid"], blocks + [(-1.2, -10.4, 1.2, 10.4)], yaws=(0, 90))
    t.scatter(mix["small"], mix["n_small"], blocks + [(-4.1, -10.4, -3.4, 10.4), (3.4, -10.4, 4.1, 10.4), (-18.4, 0.5, 18.4, 1.2),
                                                      (-18.4, 3.4, 18.4, 4.1), (-18.4, -7.4, 18.4, -6.7), (-18.4, -10.4, 18.4, -9.6)], yaws=(0, 90))
    return s


def layout_park(t, mix):
    """A ring of streets round a park with a pond; houses outside the ring."""
    s = [("ParkN", -13.0, 4.2, 13.0, 6.2, "road", 0.004), ("ParkS", -13.0, -10.0, 13.0, -8.0, "road", 0.004),
         ("ParkW", -13.0, -8.0, -11.0, 4.2, "road", 0.004), ("ParkE", 11.0, -8.0, 13.0, 4.2, "road", 0.004),
         ("Lawn", -11.0, -8.0, 11.0, 4.2, "grass_dark", 0.003),
         ("PathNS", -0.7, -8.0, 0.7, 4.2, "plaza", 0.005), ("PathEW", -11.0, -2.2, 11.0, -0.8, "plaza", 0.005),
         ("PondRim", -8.8, 0.2, -3.0, 3.8, "sand", 0.0055), ("Pond", -8.5, 0.5, -3.3, 3.5, "water", 0.006)]
    s += sidewalks_along("ParkN", -13.0, 4.2, 13.0, 6.2)
    t.blocked += [(-8.8, 0.2, -3.0, 3.8)]
    outside = [(-18.4, -10.4, -13.0, 10.4), (13.0, -10.4, 18.4, 10.4), (-13.0, 6.9, 13.0, 10.4)]
    t.scatter(mix["big"], mix["n_big"], outside, yaws=(90, 0))
    t.scatter(mix.get("reserve", mix["big"]), mix["n_reserve"], [(-10.5, -7.5, 10.5, 3.8)], yaws=(0, 90), reserve=True)
    t.scatter(mix["cars"], mix["n_cars"], [(-13.0, 4.2, 13.0, 6.2), (-13.0, -10.0, 13.0, -8.0)], yaws=(0,))
    t.scatter(mix["cars"], 2, [(-13.0, -8.0, -11.0, 4.2), (11.0, -8.0, 13.0, 4.2)], yaws=(90,))
    t.scatter(mix["mid"], mix["n_mid"], [(-11.0, -8.0, 11.0, 4.2)], yaws=(0, 90))
    t.scatter(mix["small"], mix["n_small"], [(-11.0, -8.0, 11.0, 4.2)] + outside, yaws=(0, 90))
    return s


def layout_market(t, mix):
    """A market square: rows of stalls on a paved square, shops round it, one street behind."""
    s = [("Square", -12.0, -10.4, 12.0, 1.9, "plaza", 0.003), ("MarketStreet", -18.5, 2.6, 18.5, 4.6, "road", 0.004)]
    s += sidewalks_along("MarketStreet", -18.5, 2.6, 18.5, 4.6)
    s += lane_marks("Market", -18.5, 18.5, 3.6)
    for i, x in enumerate((-8.5, -4.5, 4.5, 8.5)):
        s.append(("Aisle%d" % i, x - 0.5, -10.4, x + 0.5, 1.9, "sidewalk", 0.005))
    shops = [(-18.4, 5.3, 18.4, 10.4), (-18.4, -10.4, -12.6, 1.9), (12.6, -10.4, 18.4, 1.9)]
    t.scatter(mix["big"], mix["n_big"], shops, yaws=(0, 90))
    t.scatter(mix.get("reserve", mix["big"]), mix["n_reserve"], [(-11.5, -9.5, 11.5, 1.5)], yaws=(0, 90), reserve=True)
    t.scatter(mix["cars"], mix["n_cars"], [(-18.4, 2.6, 18.4, 4.6)], yaws=(0,))
    stalls = [(-12.0, -10.4, -9.0, 1.9), (-8.0, -10.4, -5.0, 1.9), (-4.0, -10.4, 4.0, 1.9), (5.0, -10.4, 8.0, 1.9), (9.0, -10.4, 12.0, 1.9)]
    t.scatter(mix["mid"], mix["n_mid"], stalls, yaws=(0, 90, 180))
    t.scatter(mix["small"], mix["n_small"], stalls + shops + [(-18.4, 1.9, 18.4, 2.6), (-18.4, 4.6, 18.4, 5.3)], yaws=(0, 90))
    return s


def layout_harbour(t, mix):
    """A harbour: the quay road along the water, warehouses, stacked cargo and boats bobbing offshore."""
    s = [("Water", -18.5, 8.0, 18.5, 10.4, "water", 0.003), ("QuayEdge", -18.5, 7.6, 18.5, 8.0, "concrete", 0.005),
         ("Quay", -18.5, 4.6, 18.5, 7.6, "concrete", 0.004), ("DockRoad", -18.5, 1.2, 18.5, 3.4, "road", 0.004),
         ("Yard", -18.5, -10.4, 18.5, 0.5, "sand", 0.003), ("PierW", -11.0, 8.0, -9.6, 10.4, "wood_dark", 0.006),
         ("PierE", 9.6, 8.0, 11.0, 10.4, "wood_dark", 0.006)]
    s += sidewalks_along("DockRoad", -18.5, 1.2, 18.5, 3.4)
    s += lane_marks("Dock", -18.5, 18.5, 2.3)
    t.blocked += [(-18.5, 8.0, 18.5, 10.4)]
    t.scatter(mix["big"], mix["n_big"], [(-18.4, -10.4, -7.0, 0.5), (7.0, -10.4, 18.4, 0.5), (-18.4, 4.1, 18.4, 7.6)], yaws=(0, 90))
    t.scatter(mix.get("reserve", mix["big"]), mix["n_reserve"], [(-6.0, -10.4, 6.0, 0.5), (-18.4, 1.2, 18.4, 7.6)], yaws=(0, 90),
              reserve=True)
    t.scatter(mix["cars"], mix["n_cars"], [(-18.4, 1.2, 18.4, 3.4)], yaws=(0,))
    t.scatter(mix["mid"], mix["n_mid"], [(-18.4, -10.4, 18.4, 0.5), (-18.4, 4.1, 18.4, 7.6)], yaws=(0, 90))
    t.scatter(mix["small"], mix["n_small"], [(-18.4, -10.4, 18.4, 0.5), (-18.4, 4.1, 18.4, 7.6), (-18.4, 0.5, 18.4, 1.2),
                                             (-18.4, 3.4, 18.4, 4.1)], yaws=(0, 90))
    return s


LAYOUTS = {"grid": layout_grid, "boulevard": layout_boulevard, "park": layout_park, "market": layout_market,
           "harbour": layout_harbour}


def build_town(level):
    cfg = LEVELS[level]
    t = Town(level, 7 + level)
    streets = LAYOUTS[cfg["layout"]](t, cfg["mix"]) + ring_road()
    return t, streets


def town_map(town, streets, path, scale=16):
    """A top-down picture of a town for the designer (python3 tools/make_content.py --maps DIR)."""
    w, h = int(40 * scale), int(24 * scale)
    px = [[list(PALETTE["grass"]) for _ in range(w)] for _ in range(h)]

    def fill(x0, z0, x1, z1, col, outline=False):
        i0, i1 = int((x0 + 20) * scale), int((x1 + 20) * scale)
        j0, j1 = int((12 - z1) * scale), int((12 - z0) * scale)
        for j in range(max(0, j0), min(h, j1)):
            for i in range(max(0, i0), min(w, i1)):
                if not outline or j in (j0, j1 - 1) or i in (i0, i1 - 1):
                    px[j][i] = list(col)
    for _, x0, z0, x1, z1, m, _ in sorted(streets, key=lambda s: s[6]):
        fill(x0, z0, x1, z1, PALETTE[m])
    tiers = {0: (0.95, 0.75, 0.2), 1: (0.2, 0.55, 0.9), 2: (0.85, 0.25, 0.3)}
    for it in town.items:
        fw, fd = town.footprint(it["kind"], it["yaw"])
        fill(it["x"] - fw / 2, it["z"] - fd / 2, it["x"] + fw / 2, it["z"] + fd / 2, tiers[it["tier"]], outline=it["reserve"])
    fill(HOLE_START[0] - 1, HOLE_START[1] - 1, HOLE_START[0] + 1, HOLE_START[1] + 1, (0.1, 0.1, 0.1))
    rows = [[int(c * 255) for p in row for c in (p + [1.0])] for row in px]
    with open(path, "wb") as f:
        f.write(png_bytes(w, h, rows))


# ---------------------------------------------------------------------------------------------------------
# Levels
#
# Amounts are in junk pieces (the site labels show them times the level's factor). Level 1 is a first
# session: two small areas of two shops each, the first built from what the first hole phase drops (wood
# and plastic only), the second asking for iron too, which the next hole phase brings. Each later level
# asks a little more and adds a site now and then, up to ten sites in four areas at level 10. Prices and
# earnings both grow with a level's factor, so a later level takes longer only by asking for more.

# Where sites stand (x, z, yaw), in the order a level's areas take them: the two front corners, then the
# left and right sides, front and back before the middle. Every site faces the open floor so that its money
# pile is on it, and the character walks in straight lines: no building may stand between two places it
# walks between while that building is up (the middle of a side comes last, once both ends are built).
# Nothing falls here: the hole never reaches past x = +-18 or below z = -10.
SITE_SLOTS = [(-21.0, -20.0, -90), (21.0, -20.0, 90), (-23.5, -7.0, -90), (23.5, -7.0, 90),
              (-23.5, 7.0, -90), (23.5, 7.0, 90), (-23.5, 0.0, -90), (23.5, 0.0, 90)]

SMALL_TOWN = ["bench", "lamp", "bin", "flowerpot", "mailbox", "hydrant", "bicycle"]
SMALL_PARK = ["bench", "bush", "flowerpot", "sapling", "lamp", "bin", "picnic", "parasol"]
SMALL_MARKET = ["crate", "barrel", "parasol", "vending", "newsbox", "booth", "bin", "picnic"]
SMALL_HARBOUR = ["crate", "barrel", "cone", "crate", "barrel", "booth", "lamp", "bin"]

# Each level: factor, layout and mix of props, look (sky, ground, the lower platform's leaves and flowers,
# the town's vehicles), and its areas: [(shop style, (wood, plastic, iron)), ...] for each area in order.
LEVELS = {
    1: {"factor": 1, "layout": "grid", "ground": "grass",
        "sky": {"horizon": (0.86, 0.94, 1.0), "top": (0.42, 0.68, 0.98), "fog": (0.80, 0.90, 0.98)},
        "leaf": "leaf", "bloom": "pink", "balloons": ["coral", "butter", "sky"], "vehicles": [("tram", "sky"), ("car", "coral")],
        "mix": {"big": ["house", "tower", "shop", "tower", "house", "cafe", "cafe"], "vehicles": ["bus", "truck"],
                "cars": ["car", "car", "car", "car", "taxi", "van"], "trees": ["tree", "pine"], "stalls": ["kiosk", "foodcart"],
                "small": ["bench", "lamp", "flowerpot", "bin", "parasol", "hydrant", "mailbox", "meter"], "extra": 46},
        "areas": [[("cafe", (4, 1, 0)), ("bakery", (3, 2, 0))],
                  [("flowers", (3, 2, 2)), ("toys", (2, 3, 2))]]},
    2: {"factor": 2, "layout": "boulevard", "ground": "meadow",
        "sky": {"horizon": (1.0, 0.86, 0.76), "top": (0.56, 0.52, 0.90), "fog": (0.96, 0.82, 0.78)},
        "leaf": "peach", "bloom": "butter", "balloons": ["pink", "lilac"], "vehicles": [("bus", "coral"), ("car", "mint")],
        "mix": {"big": ["house", "cafe", "house", "shop"], "n_big": 8, "n_reserve": 4, "reserve": ["bus", "truck"], "cars": ["car", "taxi", "van"], "n_cars": 10,
                "trees": ["tree", "pine"], "mid": ["tree", "kiosk", "busstop", "foodcart"], "n_mid": 8,
                "small": SMALL_TOWN, "n_small": 62},
        "areas": [[("pizza", (4, 2, 0)), ("icecream", (3, 3, 0))],
                  [("garage", (3, 2, 3)), ("burger", (3, 3, 2)), ("books", (2, 3, 3))]]},
    3: {"factor": 3, "layout": "park", "ground": "grass",
        "sky": {"horizon": (0.86, 0.98, 0.90), "top": (0.26, 0.70, 0.76), "fog": (0.78, 0.93, 0.86)},
        "leaf": "mint", "bloom": "lilac", "balloons": ["sky", "mint", "butter"], "vehicles": [("tram", "mint"), ("van", "white")],
        "mix": {"big": ["house", "house", "tower", "cafe"], "n_big": 8, "n_reserve": 4, "cars": ["car", "van", "car"], "n_cars": 8,
                "mid": ["tree", "pine", "fountain", "kiosk", "tree"], "n_mid": 12, "small": SMALL_PARK, "n_small": 62},
        "areas": [[("flowers", (4, 3, 0)), ("cafe", (3, 4, 0))],
                  [("toys", (3, 3, 2)), ("icecream", (2, 3, 3))],
                  [("books", (3, 3, 3)), ("bakery", (3, 3, 3))]]},
    4: {"factor": 4, "layout": "market", "ground": "sandy",
        "sky": {"horizon": (1.0, 0.92, 0.74), "top": (0.95, 0.62, 0.45), "fog": (0.98, 0.88, 0.74)},
        "leaf": "lime", "bloom": "coral", "balloons": ["red", "butter", "orange"], "vehicles": [("bus", "butter"), ("van", "peach")],
        "mix": {"big": ["shop", "cafe", "shop", "house"], "n_big": 9, "n_reserve": 4, "cars": ["van", "car", "taxi"], "n_cars": 7,
                "mid": ["kiosk", "foodcart", "kiosk", "foodcart", "tree"], "n_mid": 14, "small": SMALL_MARKET, "n_small": 62},
        "areas": [[("market", (5, 3, 0)), ("pizza", (3, 4, 0))],
                  [("burger", (4, 3, 3)), ("bakery", (3, 4, 3))],
                  [("icecream", (4, 4, 3)), ("cinema", (3, 4, 4))]]},
    5: {"factor": 5, "layout": "harbour", "ground": "sandy",
        "sky": {"horizon": (0.84, 0.93, 0.98), "top": (0.20, 0.50, 0.86), "fog": (0.80, 0.90, 0.96)},
        "leaf": "teal", "bloom": "butter", "balloons": ["white", "sky"], "vehicles": [("truck", "blue"), ("van", "teal")],
        "mix": {"big": ["truck", "shop", "tower", "truck", "bus"], "n_big": 9, "n_reserve": 5, "cars": ["van", "car", "van"], "n_cars": 8,
                "mid": ["van", "busstop", "foodcart", "kiosk"], "n_mid": 10, "small": SMALL_HARBOUR, "n_small": 62},
        "areas": [[("garage", (5, 4, 0)), ("market", (4, 4, 0))],
                  [("gym", (4, 3, 4)), ("bank", (3, 4, 4)), ("burger", (4, 4, 3))],
                  [("books", (4, 4, 4)), ("cafe", (4, 4, 4))]]},
    6: {"factor": 6, "layout": "grid", "ground": "autumn",
        "sky": {"horizon": (1.0, 0.88, 0.70), "top": (0.86, 0.50, 0.40), "fog": (0.98, 0.84, 0.70)},
        "leaf": "orange", "bloom": "red", "balloons": ["orange", "red", "butter"], "vehicles": [("tram", "orange"), ("car", "butter")],
        "mix": {"big": ["tower", "tower", "shop", "tower", "tower", "shop", "cafe"], "vehicles": ["truck", "bus"],
                "cars": ["taxi", "car", "van", "car", "taxi"], "trees": ["pine", "tree", "pine"], "stalls": ["foodcart", "kiosk"],
                "small": ["lamp", "meter", "newsbox", "hydrant", "bin", "vending", "bench"], "extra": 40},
        "areas": [[("bakery", (5, 4, 0)), ("flowers", (4, 5, 0))],
                  [("pizza", (5, 4, 4)), ("toys", (4, 5, 4)), ("cinema", (4, 4, 5))],
                  [("bank", (6, 5, 5)), ("gym", (5, 6, 5))]]},
    7: {"factor": 7, "layout": "boulevard", "ground": "blossom",
        "sky": {"horizon": (1.0, 0.90, 0.94), "top": (0.80, 0.55, 0.85), "fog": (0.98, 0.86, 0.92)},
        "leaf": "pink", "bloom": "white", "balloons": ["pink", "white", "lilac"], "vehicles": [("bus", "lilac"), ("car", "pink")],
        "mix": {"big": ["tower", "shop", "house", "tower", "cafe"], "n_big": 9, "n_reserve": 5, "reserve": ["bus", "truck"], "cars": ["car", "taxi", "car", "van"], "n_cars": 10,
                "trees": ["tree", "tree"], "mid": ["tree", "kiosk", "fountain", "busstop"], "n_mid": 10,
                "small": ["bench", "flowerpot", "lamp", "bicycle", "parasol", "bin", "sapling"], "n_small": 62},
        "areas": [[("icecream", (5, 4, 0)), ("cafe", (4, 4, 0))],
                  [("flowers", (4, 4, 4)), ("toys", (4, 4, 3))],
                  [("books", (4, 4, 4)), ("music", (4, 4, 4))],
                  [("bank", (5, 5, 5)), ("cinema", (5, 5, 5))]]},
    8: {"factor": 8, "layout": "park", "ground": "moss",
        "sky": {"horizon": (0.88, 0.96, 0.86), "top": (0.38, 0.66, 0.48), "fog": (0.84, 0.92, 0.82)},
        "leaf": "leaf_dark", "bloom": "butter", "balloons": ["butter", "lime", "coral"], "vehicles": [("tram", "leaf"), ("van", "butter")],
        "mix": {"big": ["house", "tower", "house", "cafe", "shop"], "n_big": 9, "n_reserve": 5, "cars": ["car", "van", "taxi"], "n_cars": 8,
                "mid": ["pine", "tree", "pine", "fountain", "foodcart"], "n_mid": 14, "small": SMALL_PARK, "n_small": 62},
        "areas": [[("flowers", (6, 4, 0)), ("bakery", (4, 5, 0))],
                  [("gym", (5, 4, 4)), ("pizza", (4, 5, 4))],
                  [("music", (5, 4, 5)), ("burger", (4, 5, 5))],
                  [("garage", (5, 5, 6)), ("books", (5, 6, 5))]]},
    9: {"factor": 9, "layout": "market", "ground": "dusk",
        "sky": {"horizon": (0.98, 0.80, 0.72), "top": (0.42, 0.36, 0.70), "fog": (0.90, 0.76, 0.74)},
        "leaf": "plum", "bloom": "gold", "balloons": ["gold", "lilac", "coral"], "vehicles": [("bus", "teal"), ("car", "lilac")],
        "mix": {"big": ["shop", "cafe", "tower", "shop", "bus"], "n_big": 10, "n_reserve": 5, "cars": ["taxi", "van", "car"], "n_cars": 7,
                "mid": ["kiosk", "foodcart", "fountain", "kiosk", "tree"], "n_mid": 14, "small": SMALL_MARKET, "n_small": 62},
        "areas": [[("market", (6, 6, 0)), ("pizza", (6, 5, 0))],
                  [("cinema", (5, 5, 5)), ("icecream", (5, 5, 5))],
                  [("burger", (6, 5, 6)), ("music", (5, 6, 6))],
                  [("bank", (7, 7, 7)), ("gym", (7, 7, 7))]]},
    10: {"factor": 10, "layout": "harbour", "ground": "snowy",
         "sky": {"horizon": (0.92, 0.95, 1.0), "top": (0.55, 0.65, 0.90), "fog": (0.90, 0.93, 0.98)},
         "leaf": "white", "bloom": "red", "balloons": ["red", "white", "sky"], "vehicles": [("truck", "red"), ("bus", "blue")],
         "mix": {"big": ["truck", "tower", "shop", "bus", "house"], "n_big": 10, "n_reserve": 6, "cars": ["van", "car", "taxi"], "n_cars": 10,
                 "mid": ["van", "pine", "kiosk", "busstop", "foodcart"], "n_mid": 20, "small": SMALL_HARBOUR, "n_small": 62},
         "areas": [[("garage", (7, 6, 0)), ("market", (6, 7, 0))],
                   [("gym", (6, 5, 5)), ("bank", (5, 6, 5))],
                   [("books", (6, 6, 6)), ("cinema", (6, 6, 6))],
                   [("music", (7, 7, 7)), ("burger", (7, 7, 7))]]},
}
# Money a finished shop earns: a steady credit (times the level's factor) and notes on its pile (the notes
# carry no factor of their own, so their value grows with the level here).
INCOME = {"spawnTime": 1.6, "value": 1}
NOTES_SPAWN = 2.0
NOTES_VALUE = 3


def level_areas(level):
    return [[amounts for _, amounts in area] for area in LEVELS[level]["areas"]]


def requirement_pattern(totals, earlier=(0, 0, 0), length=10):
    """Digits 0 (wood), 1 (plastic), 2 (iron) in proportion to what an area needs, spread evenly. A kind the
    area before did not ask for drops twice as often: nothing of it lies about from earlier phases."""
    weights = [a * (2 if a and not earlier[k] else 1) for k, a in enumerate(totals)]
    total = sum(weights)
    marks = []
    for kind, amount in enumerate(weights):
        n = int(round(length * amount / total)) if total else 0
        if amount and not n:
            n = 1
        for k in range(n):
            marks.append(((k + 0.5) / n, kind))
    marks.sort()
    return "".join(str(k) for _, k in marks) or "3"


def level_paths(level):
    return {"scriptable": "levels/level%d.json" % level, "requirements": "levels/level%d_requirements.json" % level,
            "template": "templates/levels/level%d.json" % level}


def write_skies():
    for level, cfg in LEVELS.items():
        s = cfg["sky"]
        put("assets/materials/sky_level%d.json" % level,
            {"type": "Material", "color": list(s["horizon"]) + [1.0], "topColor": list(s["top"]) + [1.0], "unlit": True})


def track_points():
    """The ring road's loop: straights along the edges, each corner cut by two points so it rounds off."""
    hx, hz = RING
    c = 2.4
    return [(-hx + c, 0, -hz), (hx - c, 0, -hz), (hx, 0, -hz + c), (hx, 0, hz - c),
            (hx - c, 0, hz), (-hx + c, 0, hz), (-hx, 0, hz - c), (-hx, 0, -hz + c)]


def catmull(p0, p1, p2, p3, s):
    return tuple(0.5 * (2 * b + (-a + c) * s + (2 * a - 5 * b + 4 * c - d) * s * s + (-a + 3 * b - 3 * c + d) * s ** 3)
                 for a, b, c, d in zip(p0, p1, p2, p3))


def track_distances(points):
    """The distance along the closed curve at each point, measured as the game measures it."""
    n = len(points)
    out, total = [], 0.0
    for i in range(n):
        out.append(total)
        prev = points[i]
        for k in range(1, 17):
            p = catmull(points[i - 1], points[i], points[(i + 1) % n], points[(i + 2) % n], k / 16.0)
            total += math.dist(p, prev)
            prev = p
    return out, total


def vehicle_model(kind, colour):
    """A vehicle of the town that nobody swallows: a prop's parts in its colour, turned to run along +z."""
    parts = json.loads(json.dumps(p_tram() if kind == "tram" else PROPS[kind][0]()[0]))

    def paint(o):
        for c in o.get("components", []):
            if c["type"] == "MeshRenderer" and c["material"] == mat(BODY):
                c["material"] = mat(colour)
        for ch in o.get("children", []):
            paint(ch)
    for p in parts:
        paint(p)
    return obj("Model", rot=(0, -90, 0), children=parts)


def p_tram():
    """The town's tram: a long carriage with a pantograph; it only runs on the ring road."""
    parts = [part("Carriage", "box", (4.6, 1.7, 1.7), BODY, (0, 1.15, 0)),
             part("Roof", "box", (4.7, 0.14, 1.8), "white", (0, 2.05, 0), shadow=False),
             part("Windows", "box", (3.8, 0.6, 1.74), "window", (0, 1.45, 0), shadow=False),
             part("Front", "box", (0.04, 0.8, 1.4), "window", (2.31, 1.4, 0), shadow=False),
             part("Skirt", "box", (4.4, 0.3, 1.6), "charcoal", (0, 0.35, 0), shadow=False),
             part("Pole", "box", (0.08, 0.6, 0.08), "charcoal", (0, 2.4, 0), rot=(0, 0, 25), shadow=False)]
    for i, x in enumerate((1.6, -1.6)):
        parts.append(wheel("Wheel%d" % i, x, 0.3, 0.0, 0.5, 1.5))
    return parts


def town_vehicles(level):
    """Two vehicles on the ring road, one each way: they slow down before every bend and speed up out of it."""
    pts = track_points()
    dist, length = track_distances(pts)
    out = []
    for v, (kind, colour) in enumerate(LEVELS[level]["vehicles"]):
        name = "Vehicle%d" % v
        sign = 1 if v == 0 else -1
        speeds = {"lowSpeed": 2.5 * sign, "normalSpeed": 5.0 * sign, "highSpeed": 7.0 * sign}
        signals = []
        # a bend starts at each odd point (the end of a straight) and ends at the next one
        for b in range(4):
            start, end = dist[2 * b + 1], dist[(2 * b + 2) % len(pts)]
            if end <= start:
                end += length
            slow, fast = (start - 3.0, end + 1.0) if sign > 0 else (end + 3.0, start - 1.0)
            for k, (d, method) in enumerate(((slow, "SpeedDown"), (fast, "SpeedUp"))):
                signals.append(obj("Signal%d" % (2 * b + k), comps=[
                    {"type": "TrackSignal", "follower": ref("Ambient/%s" % name), "at": d % length,
                     "onPass": [{"target": ref("Ambient/%s" % name), "method": method}]}]))
        out.append(obj(name, pos=pts[0], comps=[
            {"type": "SplineFollower", "points": [list(p) for p in pts], "loop": True, "travelled": (length * v / 2.0) % length},
            dict({"type": "Train", "splineFollower": ref("Ambient/%s" % name)}, **speeds)],
            children=[vehicle_model(kind, colour)] + signals))
    return out


def balloons(colours, spots, prefix="Balloon"):
    """Balloons on strings that bob over their spot, each a little out of step with the others."""
    out = []
    for i, (x, y, z) in enumerate(spots):
        c = colours[i % len(colours)]
        out.append(obj("%s%d" % (prefix, i), pos=(x, y, z), comps=[
            {"type": "UpDownAnimation", "positionFactor": 5, "positionSpeed": 1.6 + 0.3 * (i % 3)}], children=[
            part("Ball", "sphere", (0.7, 0.85, 0.7), c, (0, 2.2, 0), segments=12),
            part("Knot", "cone", (0.14, 0.14, 0.14), c, (0, 1.75, 0), rot=(180, 0, 0), shadow=False),
            part("String", "box", (0.03, 1.7, 0.03), "white", (0, 0.85, 0), shadow=False)]))
    return out


def boats(colours):
    """Little boats on the harbour water, rocking on the swell."""
    out = []
    for i, x in enumerate((-15.0, -4.0, 5.0, 15.5)):
        out.append(obj("Boat%d" % i, pos=(x, 0.0, 9.3), rot=(0, 90 if i % 2 else -90, 0), comps=[
            {"type": "UpDownAnimation", "positionFactor": 4, "positionSpeed": 1.2 + 0.2 * i}], children=[
            part("Hull", "box", (0.9, 0.4, 2.2), colours[i % len(colours)], (0, 0.1, 0)),
            part("Deck", "box", (0.7, 0.06, 1.8), "wood_dark", (0, 0.32, 0), shadow=False),
            part("Mast", "cylinder", (0.08, 1.6, 0.08), "white", (0, 1.1, 0.2), segments=6, shadow=False),
            part("Sail", "box", (0.04, 1.1, 0.8), "white", (0, 1.2, -0.25), shadow=False)]))
    return out


def ducks():
    out = []
    for i, (x, z) in enumerate(((-7.6, 2.0), (-5.2, 3.4), (-4.6, 1.8))):
        out.append(obj("Duck%d" % i, pos=(x, 0.0, z), rot=(0, 40 * i, 0), comps=[
            {"type": "UpDownAnimation", "positionFactor": 2, "positionSpeed": 2.0 + 0.4 * i}], children=[
            part("Body", "sphere", (0.4, 0.26, 0.5), "butter", (0, 0.1, 0), segments=10),
            part("Head", "sphere", (0.2, 0.2, 0.2), "butter", (0, 0.3, 0.2), segments=8, shadow=False),
            part("Beak", "box", (0.08, 0.05, 0.1), "orange", (0, 0.3, 0.32), shadow=False)]))
    return out


def ad_countdown():
    """The short panel before the break the publisher may show as a level starts: it counts three seconds
    down, drains its bar and hides itself."""
    return obj("BreakCountdown", comps=[
        {"type": "Canvas", "renderMode": "ScreenSpaceOverlay", "referenceResolution": [1080, 1920], "screenMatchMode": "Expand",
         "sortingOrder": 5},
        {"type": "RectTransform"},
        {"type": "CountdownToAd", "time": 3}], children=[
        ui("Card", anchor=(0.5, 0), pivot=(0.5, 0), pos=(0, 150), size=(620, 230), comps=[image(GLASS, "RoundedRect", 60)], children=[
            ui("Caption", pos=(0, 58), size=(580, 70), comps=[text("Short break in", 44, WHITE, wrap=False)]),
            ui("Bar", pos=(0, -72), size=(520, 30), comps=[{"type": "Slider", "backgroundColor": [1, 1, 1, 0.25],
                                                            "fillColor": list(ORANGE), "cornerRadius": 15, "value": 1}]),
            ui("Count", pos=(0, -8), size=(200, 80), comps=[text("3", 68, WHITE, wrap=False)])])])


def write_level(level):
    cfg = LEVELS[level]
    paths = level_paths(level)
    slots = iter(SITE_SLOTS)
    area_paths, used = [], []
    for a, sites in enumerate(cfg["areas"]):
        entries = []
        for style, amounts in sites:
            slot = next(slots)
            used.append(slot)
            lvl_path = "templates/buildings/level%d/%s_shop.json" % (level, style)
            b_path = "templates/buildings/level%d/%s.json" % (level, style)
            shop_level_object(lvl_path, style, level, INCOME)
            building_template(b_path, lvl_path, SHOP_STYLES[style]["title"], {"spawnTime": NOTES_SPAWN, "value": NOTES_VALUE * cfg["factor"]})
            entries.append((amounts, b_path, SHOP_STYLES[style]["title"], slot))
        path = "templates/levels/level%d_area%d.json" % (level, a)
        area_template(path, level, a, entries)
        area_paths.append(path)
    areas = level_areas(level)
    totals = [[sum(s[k] for s in sites) for k in range(3)] for sites in areas]
    patterns = [requirement_pattern(t, totals[i - 1] if i else (0, 0, 0)) for i, t in enumerate(totals)]
    put(paths["requirements"], {"type": "CollectableArrangement", "Collectables": list(patterns), "Collectables2": list(patterns)})
    put(paths["scriptable"], {"type": "LevelScriptable", "skyboxMaterial": mat("sky_level%d" % level),
                              "fogColor": list(cfg["sky"]["fog"]) + [1.0], "levelFactor": cfg["factor"],
                              "levelPrefab": template(paths["template"])})

    town, street_list = build_town(level)
    tiers = {0: [], 1: [], 2: []}
    reserve = []
    children = []
    counts = {}
    for it in town.items:
        counts[it["kind"]] = counts.get(it["kind"], 0) + 1
        name = "%s%02d" % (it["kind"].capitalize(), counts[it["kind"]])
        children.append(place(prop_template_path(it["kind"], it["colour"]), name, (it["x"], 0, it["z"]), (0, it["yaw"], 0)))
        (reserve if it["reserve"] else tiers[it["tier"]]).append(ref("Town/" + name))
    hx, hz = UPPER_HALF
    streets = [part("Ground", "plane", (2 * hx, 1, 2 * hz), cfg["ground"], (0, 0.002, 0), shadow=False, receive=True)]
    streets += [part(n, "plane", (x1 - x0, 1, z1 - z0), m, ((x0 + x1) / 2, y, (z0 + z1) / 2), shadow=False, receive=True)
                for n, x0, z0, x1, z1, m, y in street_list]
    lower = lower_decor(level)
    # The end show looks at each side's sites in turn, from above and in front of them.
    cams = [obj("ShowTarget", pos=(0, LOWER_Y, -4))]
    for side, name in ((1, "Right"), (-1, "Left")):
        mine = [s for s in used if s[0] * side > 0] or [(23.0 * side, 1.0, 0)]
        tx = sum(s[0] for s in mine) / len(mine)
        tz = sum(s[1] for s in mine) / len(mine)
        cams += [obj(name + "Cam", pos=(tx - 10.0 * side, LOWER_Y + 11.8, tz - 13.0), comps=[
                     {"type": "VirtualCamera", "priority": 0, "lookAt": ref("ShowCams/%sTarget" % name), "fieldOfView": 50}]),
                 obj(name + "Target", pos=(tx, LOWER_Y, tz))]
    ambient = town_vehicles(level)
    hxr, hzr = RING
    ambient += balloons(cfg["balloons"], [(-hxr, 0, -hzr), (hxr, 0, -hzr), (-hxr, 0, hzr), (hxr, 0, hzr)], "CornerBalloon")
    if cfg["layout"] == "harbour":
        ambient += boats(cfg["balloons"])
    if cfg["layout"] == "park":
        ambient += ducks()
    extra = [ad_countdown()] if level > 1 else []  # no break in a player's first level
    root = obj("Level", comps=[
        {"type": "EnvironmentList", "L3_firstEnvCount": len(tiers[2]), "L1environments": tiers[0],
         "L2environments": tiers[1], "L3environments": tiers[2] + reserve},
        {"type": "AvailableForPurchase", "saleBuilds": [template(p) for p in area_paths],
         "controlCenterText": ref("ControlCenter/Label"),
         "rightCam": ref("ShowCams/RightCam"), "leftCam": ref("ShowCams/LeftCam")}],
        children=[obj("Town", children=children), obj("Streets", children=streets), obj("Ambient", children=ambient),
                  obj("Lower", children=lower), obj("ShowCams", children=cams), control_centre_sign()] + extra)
    put(paths["template"], root)
    drops = sum(PROPS[it["kind"]][3] for it in town.items)
    need = sum(sum(s) for area in areas for s in area)
    assert need <= drops, "level %d asks for %d pieces but its town drops %d" % (level, need, drops)
    return {"objects": len(town.items), "tiers": town.tiers(), "patterns": patterns, "areas": areas, "need": need, "drops": drops}


def control_centre_sign():
    """The sign over the transfer platform: "GO UP" while the level is on, "Next Level" once it is won."""
    x, y, z = TRANSFER_PLATFORM
    return obj("ControlCenter", pos=(x, y + 3.4, z + 0.9), children=[
        obj("Board", pos=(0, 0, 0.08), rot=(40, 0, 0), children=[
            part("Plate", "box", (3.4, 1.1, 0.1), "charcoal", (0, 0, 0.05), shadow=False)]),
        obj("Label", rot=(40, 0, 0), comps=[{"type": "TextMesh", "text": "GO UP", "fontSize": 10, "characterSize": 0.7,
                                              "color": list(WHITE)}])])


def lower_decor(level):
    """The lower platform's own scenery for a level: trees and lamps along the rim, balloons, and sheds whose
    roofs push fresh junk off them for their first seconds. Nothing here stands where things fall or walk."""
    out = []
    cfg = LEVELS[level]
    leaf = cfg["leaf"]
    x0, z0 = LOWER_MIN
    x1, z1 = LOWER_MAX
    for i, (x, z) in enumerate([(x0 + 1.2, z0 + 1.2), (x1 - 1.2, z0 + 1.2), (x0 + 5.5, z1 - 1.2), (x1 - 5.5, z1 - 1.2),
                                (x0 + 1.2, -15.5), (x1 - 1.2, -18.8)]):
        out.append(obj("Tree%d" % i, pos=(x, LOWER_Y, z), children=[
            part("Trunk", "cylinder", (0.4, 1.4, 0.4), "trunk", (0, 0.7, 0), segments=8),
            part("Crown", "sphere", (2.0, 1.8, 2.0), leaf, (0, 2.1, 0), segments=10)]))
    for i, x in enumerate((-24.0, -9.5, 9.5, 24.0)):
        out.append(obj("Lamp%d" % i, pos=(x, LOWER_Y, z0 + 0.8), children=[
            part("Pole", "cylinder", (0.14, 2.6, 0.14), "slate", (0, 1.3, 0), segments=8, shadow=False),
            part("Head", "sphere", (0.45, 0.3, 0.45), "butter", (0, 2.65, 0))]))
    # flower beds in the gaps beside the side rows and along the back
    bloom = cfg["bloom"]
    for i, (x, z) in enumerate([(x0 + 1.1, -3.5), (x0 + 1.1, 3.5), (x1 - 1.1, -3.5), (x1 - 1.1, 3.5),
                                (-12.0, z1 - 1.0), (-4.0, z1 - 1.0), (4.0, z1 - 1.0), (12.0, z1 - 1.0)]):
        out.append(obj("Bed%d" % i, pos=(x, LOWER_Y, z), children=[
            part("Soil", "box", (1.6, 0.2, 1.2), "wood_dark", (0, 0.1, 0), shadow=False),
            part("BushA", "sphere", (0.8, 0.6, 0.8), leaf, (-0.35, 0.45, 0)),
            part("BushB", "sphere", (0.7, 0.55, 0.7), leaf, (0.35, 0.42, 0.1)),
            part("Bloom", "sphere", (0.26, 0.24, 0.26), bloom, (0.1, 0.75, -0.15), shadow=False),
            part("Bloom2", "sphere", (0.22, 0.2, 0.22), bloom, (-0.4, 0.76, 0.12), shadow=False)]))
    for i, (x, z, yaw) in enumerate([(x0 + 1.6, 11.4, 90), (x1 - 1.6, 11.4, -90), (-12.0, z0 + 1.6, 0)]):
        out.append(obj("Shed%d" % i, pos=(x, LOWER_Y, z), rot=(0, yaw, 0), children=[
            part("Walls", "box", (2.6, 2.0, 2.0), "cream", (0, 1.0, 0)),
            part("Door", "box", (0.9, 1.4, 0.04), "wood_dark", (0, 0.7, -1.02), shadow=False),
            obj("Roof", pos=(0, 2.15, 0), comps=[renderer("box", (3.0, 0.3, 2.4), "coral"), {"type": "Roof"},
                                                 box_collider((3.0, 0.3, 2.4))])]))
    # balloons by the pads and at the back corners
    out += balloons(cfg["balloons"], [(-7.6, LOWER_Y, -22.8), (7.6, LOWER_Y, -22.8), (x0 + 3.0, LOWER_Y, z1 - 1.0),
                                      (x1 - 3.0, LOWER_Y, z1 - 1.0)])
    return out


# ---------------------------------------------------------------------------------------------------------
# Sounds: every effect is a short synthesis recipe, rendered by the game when it starts (a designer may
# swap any of them for a WAV or OGG file: {"type": "Sound", "file": "sounds/x.ogg"}). Peaks stay at or
# under 0.45 and the music's at 0.2, so a few effects over the loop never clip. `voices` and `gap` cap a
# burst: a chain of swallows or a stack filling fast stays a patter, not a roar.

def sound(**f):
    return dict({"type": "Sound"}, **f)


SOUNDS = {
    # an upward bloop; a quick chain climbs in pitch (SoundManager.chainStep)
    "swallow": sound(wave="triangle", frequency=300, slideTo=620, attack=0.002, sustain=0.025, decay=0.09,
                     lowPass=3200, volume=0.42, pitchJitter=0.04, voices=4, gap=0.04),
    # a dull, short knock: too big for the hole yet
    "locked": sound(wave="square", duty=0.3, frequency=150, slideTo=110, attack=0.002, sustain=0.02, decay=0.06,
                    lowPass=900, volume=0.2, pitchJitter=0.05, voices=1, gap=0.5),
    # the counter ticking up: a small, soft coin ding a fifth up (buildings pay often: at most ~3 a second)
    "money": sound(frequency=1320, arpeggio=1.5, arpeggioTime=0.045, attack=0.002, sustain=0.04, decay=0.14,
                   volume=0.16, pitchJitter=0.02, voices=2, gap=0.3),
    # a note caught: brighter, a fourth up
    "note": sound(wave="triangle", frequency=990, arpeggio=1.335, arpeggioTime=0.04, attack=0.002, sustain=0.05,
                  decay=0.18, lowPass=5000, volume=0.3, pitchJitter=0.03, voices=3, gap=0.05),
    # junk dropping onto the lower platform: a soft thud
    "junkLand": sound(frequency=120, slideTo=55, noise=0.35, attack=0.002, sustain=0.015, decay=0.12, punch=1.0,
                      lowPass=700, volume=0.4, pitchJitter=0.08, voices=3, gap=0.06),
    # junk onto the stack: a plip that steps up as the stack grows (SoundManager.stackStep)
    "pickup": sound(frequency=520, slideTo=780, attack=0.002, sustain=0.015, decay=0.07, volume=0.34,
                    pitchJitter=0.02, voices=4, gap=0.03),
    # the stack full: two falling tones
    "stackFull": sound(wave="square", duty=0.5, frequency=440, arpeggio=0.75, arpeggioTime=0.08, attack=0.003,
                       sustain=0.1, decay=0.12, lowPass=1800, volume=0.28, pitchJitter=0.0, voices=1, gap=0.5),
    # an item landing in a site
    "deliver": sound(wave="triangle", frequency=700, slideTo=1100, attack=0.003, sustain=0.02, decay=0.06,
                     lowPass=4000, volume=0.3, pitchJitter=0.05, voices=3, gap=0.05),
    # a site with nothing missing: a bright two-note chime
    "siteComplete": sound(frequency=784, arpeggio=1.26, arpeggioTime=0.09, attack=0.003, sustain=0.14, decay=0.4,
                          vibratoDepth=0.004, vibratoRate=6, volume=0.42, pitchJitter=0.0, voices=1, gap=0.3),
    # a building growing up: a rising sweep
    "buildingRise": sound(wave="triangle", frequency=220, slideTo=660, attack=0.02, sustain=0.3, decay=0.2,
                          lowPass=2500, volume=0.32, pitchJitter=0.03, voices=2, gap=0.2),
    # an upgrade bought: a quick power-up
    "upgrade": sound(wave="square", duty=0.25, frequency=523, slideTo=1046, attack=0.005, sustain=0.1, decay=0.15,
                     lowPass=3000, volume=0.3, pitchJitter=0.0, voices=1, gap=0.1),
    # a purchase refused: a low, wobbling buzz
    "refused": sound(wave="saw", frequency=165, slideTo=140, attack=0.005, sustain=0.08, decay=0.08,
                     vibratoDepth=0.05, vibratoRate=30, lowPass=1200, volume=0.24, pitchJitter=0.0, voices=1, gap=0.25),
    # the phase switch: a soft whoosh
    "phaseSwitch": sound(wave="noise", frequency=5000, slideTo=900, attack=0.08, sustain=0.15, decay=0.35,
                         lowPass=2800, highPass=250, volume=0.3, pitchJitter=0.0, voices=1, gap=0.5),
    # each of the countdown's last seconds (the last one a fifth higher, SoundManager.CountdownSecond)
    "countdown": sound(frequency=880, attack=0.002, sustain=0.04, decay=0.08, volume=0.34, pitchJitter=0.0,
                       voices=1, gap=0.3),
    # the transfer platform starting to fill: a rising charge
    "transferFill": sound(frequency=300, slideTo=900, vibratoDepth=0.03, vibratoRate=12, attack=0.05, sustain=0.5,
                          decay=0.25, volume=0.26, pitchJitter=0.0, voices=1, gap=1.0),
    # a button tap: a tiny click
    "tap": sound(frequency=1200, slideTo=900, attack=0.001, sustain=0.008, decay=0.03, volume=0.24,
                 pitchJitter=0.03, voices=2, gap=0.05),
    # a pop-up panel
    "panelOpen": sound(wave="triangle", frequency=400, slideTo=800, attack=0.003, sustain=0.03, decay=0.1,
                       lowPass=3500, volume=0.3, pitchJitter=0.0, voices=1, gap=0.2),
    # the level won: three rising notes, each a fifth above the last
    "levelComplete": sound(wave="triangle", frequency=523, arpeggio=1.5, arpeggioTime=0.13,
                           arpeggioSteps=2, attack=0.005, sustain=0.4, decay=0.6, vibratoDepth=0.008,
                           vibratoRate=6, lowPass=3500, volume=0.42, pitchJitter=0.0, voices=1, gap=1.0),
}

# Instruments of the loops (their frequency is the pitch they make as they stand).
INSTRUMENTS = {
    "bass": sound(wave="triangle", frequency=110, attack=0.006, sustain=0.12, decay=0.14, lowPass=900, volume=1.0),
    "pluck": sound(wave="triangle", frequency=440, attack=0.003, sustain=0.02, decay=0.28, lowPass=2400, volume=0.55),
    "kick": sound(frequency=150, slideTo=50, attack=0.002, sustain=0.01, decay=0.14, volume=0.7),
    "hat": sound(wave="noise", frequency=12000, attack=0.001, sustain=0.004, decay=0.03, highPass=5000, volume=0.12),
    "marimba": sound(frequency=440, attack=0.002, sustain=0.01, decay=0.4, volume=0.6),
    "pad": sound(wave="triangle", frequency=110, attack=0.03, sustain=0.3, decay=0.5, lowPass=600, volume=0.8),
    "shaker": sound(wave="noise", frequency=9000, attack=0.004, sustain=0.006, decay=0.05, highPass=4000, volume=0.08),
}


def bars(*bars):
    return "  ".join(bars)


# The hole phase: bright and bouncy, C - Am - F - G twice, the second time with a livelier tune.
HOLE_MUSIC = {"tempo": 112, "parts": [
    ("bass", bars("C3 . . C3 G2 . C3 .", "A2 . . A2 E2 . A2 .", "F2 . . F2 C3 . F2 .", "G2 . . G2 D3 . G2 .") * 1
     + "  " + bars("C3 . . C3 G2 . C3 .", "A2 . . A2 E2 . A2 .", "F2 . . F2 C3 . F2 .", "G2 . . G2 D3 . G2 .")),
    ("pluck", bars("E5 . G5 . A5 G5 E5 .", "C5 . E5 . D5 . C5 .", "A4 . C5 . D5 C5 A4 .", "B4 . D5 . G5 . . .",
                   "E5 G5 A5 . G5 E5 D5 .", "C5 . D5 E5 . C5 A4 .", "C5 . A4 . C5 D5 E5 .", "D5 . B4 . G4 . . .")),
    ("kick", bars(*["x . . . x . . ."] * 8)),
    ("hat", bars(*[". . x . . . x ."] * 8)),
]}

# The character phase: calmer, F - Dm - Bb - C on a soft marimba.
CHARACTER_MUSIC = {"tempo": 96, "parts": [
    ("pad", bars("F2 . . . C3 . . .", "D2 . . . A2 . . .", "Bb2 . . . F2 . . .", "C3 . . . G2 . . .") + "  "
     + bars("F2 . . . C3 . . .", "D2 . . . A2 . . .", "Bb2 . . . F2 . . .", "C3 . . . E3 . . .")),
    ("marimba", bars("F4 . A4 C5 . A4 C5 .", "D4 . F4 A4 . F4 A4 .", "Bb4 . D5 . C5 . A4 .", "G4 . C5 . E5 . . .",
                     "A4 . C5 F5 . C5 A4 .", "F4 . A4 D5 . A4 F4 .", "D5 . Bb4 . F4 . G4 .", "E4 . G4 . C5 . . .")),
    ("shaker", bars(*[". . x . . x x ."] * 8)),
]}


def write_sounds():
    for name, f in sorted(SOUNDS.items()):
        put("assets/sounds/%s.json" % name, f)
    for name, f in sorted(INSTRUMENTS.items()):
        put("assets/music/instruments/%s.json" % name, f)
    for name, m in (("holePhase", HOLE_MUSIC), ("characterPhase", CHARACTER_MUSIC)):
        put("assets/music/%s.json" % name, {
            "type": "Music", "tempo": m["tempo"], "stepsPerBeat": 2,
            "instruments": [asset("assets/music/instruments/%s.json" % i) for i, _ in m["parts"]],
            "patterns": [p for _, p in m["parts"]], "volume": 0.2, "crossfade": 1.5})


def sound_manager():
    """The scene's sound table: which effect answers which moment, and each phase's loop."""
    moments = {name: asset("assets/sounds/%s.json" % name) for name in SOUNDS if name not in ("tap",)}
    return obj("SoundManager", comps=[dict({"type": "SoundManager"}, **moments, **{
        "holePhaseMusic": asset("assets/music/holePhase.json"),
        "characterPhaseMusic": asset("assets/music/characterPhase.json")})])



# ---------------------------------------------------------------------------------------------------------
# The screens (a 1080 x 1920 canvas; every button is at least 130 units, about 48 dp on a phone)

INK = (0.20, 0.22, 0.28, 1)
GLASS = (0.10, 0.12, 0.20, 0.42)
CARD = (1.0, 0.98, 0.95, 0.97)
GREEN = (0.33, 0.78, 0.42, 1)
ORANGE = (1.0, 0.60, 0.25, 1)
RED = (0.95, 0.36, 0.36, 1)
WHITE = (1, 1, 1, 1)


def button(name, calls, anchor=(0.5, 0.5), pos=(0, 0), size=(300, 150), color=GREEN, label=None, label_size=60,
           children=None, shape="RoundedRect", radius=44, active=None, extra=None, stretch=None):
    comps = [image(color, shape, radius, raycast=True),
             {"type": "Button", "onClick": [{"target": ref(t), "method": m} for t, m in calls]}]
    if extra:
        comps += extra
    kids = list(children or [])
    if label is not None:
        kids.append(ui("Label", stretch=((0, 0), (1, 1)), size=(0, 0), comps=[text(label, label_size, WHITE, wrap=False)]))
    return ui(name, anchor=anchor, pos=pos, size=size, comps=comps, children=kids, active=active, stretch=stretch)


def upgrade_button(name, component, method, target, icon_name, title, tint):
    """A large upgrade button: icon, name, values, level and price. When the upgrade is maxed out its level
    label becomes a big "Max. " over the price pill (the code moves it to (0, -186) and sets 80)."""
    return ui(name, size=(300, 470), comps=[
        image(tint, "RoundedRect", 48, raycast=True),
        {"type": "Button", "onClick": [{"target": ref(target), "method": method}]},
        {"type": component, "levelText": ref(PANEL_PATH[target] + "/" + name + "/Level"),
         "costText": ref(PANEL_PATH[target] + "/" + name + "/Cost/Text"),
         "upgradeValue": ref(PANEL_PATH[target] + "/" + name + "/Value")}], children=[
        ui("IconBack", pos=(0, 140), size=(170, 170), comps=[image((1, 1, 1, 0.9), "Circle")]),
        ui("Icon", pos=(0, 140), size=(130, 130), comps=[image(texture="textures/%s.png" % icon_name)]),
        ui("Name", pos=(0, 20), size=(290, 70), comps=[text(title, 46, WHITE, wrap=False)]),
        ui("Value", pos=(0, -42), size=(290, 60), comps=[text("", 42, (1, 1, 1, 0.95), wrap=False)]),
        ui("Level", pos=(0, -100), size=(290, 100), comps=[text("Lv. 1", 44, (1, 1, 0.85, 1), wrap=False)]),
        ui("Cost", pos=(0, -182), size=(250, 96), comps=[image((0.14, 0.16, 0.22, 0.55), "RoundedRect", 48)], children=[
            ui("Text", stretch=((0, 0), (1, 1)), size=(0, 0), comps=[text("$0", 56, WHITE, wrap=False)])])])


# the manager objects the upgrade buttons call, and where their panels are
PANEL_PATH = {"CharacterUpgrades": "Canvas/CharacterUpgradePanel", "HoleUpgrades": "Canvas/HoleUpgradePanel"}

HINTS = ["Bigger holes swallow bigger things: cars from hole level 4, houses from level 7.",
         "Stand on a building site with your finger lifted to deliver junk.",
         "Finished buildings earn money. Walk over the money notes to pick them up.",
         "A bigger stack carries more junk in one trip.",
         "Step onto the green platform to go up with the hole again.",
         "Every area you finish opens the next one."]


def screens():
    full = dict(stretch=((0, 0), (1, 1)), size=(0, 0))
    ingame = ui("InGame", active=False, **full, children=[
        ui("Money", anchor=(0, 1), pivot=(0, 1), pos=(36, -48), size=(350, 124), comps=[image(GLASS, "RoundedRect", 62)], children=[
            ui("Icon", anchor=(0, 0.5), pos=(66, 0), size=(104, 104), comps=[image(texture="textures/coin.png")]),
            ui("Amount", anchor=(0, 0.5), pivot=(0, 0.5), pos=(128, 0), size=(215, 110),
               comps=[text("0", 60, WHITE, "MiddleLeft", wrap=False)])]),
        ui("Level", anchor=(0.5, 1), pivot=(0.5, 1), pos=(0, -48), size=(230, 124), comps=[image(GLASS, "RoundedRect", 62)], children=[
            ui("Caption", pos=(0, 30), size=(240, 50), comps=[text("LEVEL", 34, (1, 1, 1, 0.85), wrap=False)]),
            ui("Number", pos=(0, -18), size=(240, 76), comps=[text("1", 64, WHITE, wrap=False)])]),
        ui("Timer", anchor=(0.5, 1), pivot=(0.5, 1), pos=(0, -190), size=(300, 110), comps=[image(GLASS, "RoundedRect", 55)], children=[
            ui("Icon", anchor=(0, 0.5), pos=(58, 0), size=(80, 80), comps=[image(texture="textures/clock.png")]),
            ui("Text", anchor=(0, 0.5), pivot=(0, 0.5), pos=(108, 0), size=(180, 100),
               comps=[text("00:20", 62, WHITE, "MiddleLeft", wrap=False)])]),
        button("PauseButton", [("Canvas", "pauseLevelButton"), ("Canvas/PauseOpener", "StartLevel")], anchor=(1, 1),
               pos=(-36 - 75, -48 - 75), size=(150, 150), color=GLASS, radius=75, children=[
                   ui("Icon", size=(96, 96), comps=[image(texture="textures/pause.png")])]),
        ui("StackFull", pos=(0, 420), size=(760, 150), active=False, comps=[image(RED, "RoundedRect", 75)], children=[
            ui("Label", **full, comps=[text("STACK FULL!  Deliver it to a site", 50, WHITE)])]),
    ])
    drop_hint = ui("DropTheJunks", anchor=(0.5, 0), pivot=(0.5, 0), pos=(0, 230), size=(940, 200),
                   comps=[image((1, 1, 1, 0.88), "RoundedRect", 50), {"type": "TutorialText"}], children=[
        ui("Icon", anchor=(0, 0.5), pos=(100, 0), size=(130, 130), comps=[image(texture="textures/hole.png")]),
        ui("Label", anchor=(0, 0.5), pivot=(0, 0.5), pos=(190, 0), size=(720, 180),
           comps=[text("Swallow the town!\nWhat falls in drops junk below.", 46, INK, "MiddleLeft")])])
    walk_hint = ui("WalkHint", active=False, **full, comps=[
        image((0, 0, 0, 0.001), raycast=True), {"type": "Button", "onClick": [{"target": ref("PlatformSwitchManager"), "method": "JoyStick2Close"}]}],
        children=[ui("Card", pos=(0, 520), size=(920, 420), comps=[image(CARD, "RoundedRect", 60)], children=[
            ui("Title", pos=(0, 130), size=(880, 90), comps=[text("Now build the town!", 62, INK, wrap=False)]),
            ui("Body", pos=(0, 0), size=(840, 170), comps=[text("Drag to walk. Walk over junk to stack it, then stand on a building site to deliver.", 42, INK)]),
            ui("Tap", pos=(0, -150), size=(500, 80), comps=[image(GREEN, "RoundedRect", 40)], children=[
                ui("Label", **full, comps=[text("TAP TO GO", 44, WHITE, wrap=False)])])])])
    swipe = ui("SwipeHint", pos=(0, 20), size=(600, 300), active=False, children=[
        ui("Track", pos=(0, 40), size=(440, 16), comps=[image((1, 1, 1, 0.55), "RoundedRect", 8)]),
        ui("HandPivot", pos=(0, 60), size=(10, 10), children=[
            ui("Hand", pos=(0, -100), size=(190, 190), comps=[image(texture="textures/hand.png"),
                                                              {"type": "swipeHand", "moveFactors": 1.6, "moveSpeed": 3.2, "rotateSpeed": 1.0}])]),
        ui("Label", pos=(0, -170), size=(620, 90), comps=[image(GLASS, "RoundedRect", 45)], children=[
            ui("Text", stretch=((0, 0), (1, 1)), size=(0, 0), comps=[text("Drag to steer the hole", 46, WHITE, wrap=False)])])])
    start = ui("StartScreen", active=False, **full, children=[
        button("StartButton", [("Canvas", "StartLevelButton")], color=(1, 1, 1, 0.001), **full, radius=0),
        ui("Title", anchor=(0.5, 1), pivot=(0.5, 1), pos=(0, -150), size=(900, 380), comps=[
            image((0.98, 0.45, 0.42, 0.96), "RoundedRect", 90)], children=[
            ui("Shadow", pos=(5, -7), size=(900, 360), comps=[text("TWOFOLD\nTOWN", 140, (0.55, 0.15, 0.15, 0.5))]),
            ui("Text", size=(900, 360), comps=[text("TWOFOLD\nTOWN", 140, WHITE)])]),
        ui("TapToPlay", pos=(0, -400), size=(560, 150), comps=[image(GREEN, "RoundedRect", 75),
                                                              {"type": "TapToPlay", "scaleFactor": 2.0, "scaleSpeed": 4.0}], children=[
            ui("Label", **full, comps=[text("TAP TO PLAY", 64, WHITE, wrap=False)])]),
        swipe])
    dim = (0.05, 0.06, 0.12, 0.55)
    finish = ui("FinishScreen", active=False, **full, comps=[image(dim, raycast=True), {"type": "FinishPanel", "fin": "set1",
        "image1": ref("Canvas/FinishScreen/Banner"), "image2": ref("Canvas/FinishScreen/Stars"), "BGImage": ref("Canvas/FinishScreen/Glow")}],
        children=[
            ui("Glow", pos=(0, 200), size=(1080, 520), comps=[image((1, 0.9, 0.5, 0.25))]),
            ui("Banner", pos=(0, 300), size=(860, 200), comps=[image((1.0, 0.78, 0.2, 1), "RoundedRect", 100)], children=[
                ui("Label", **full, comps=[text("LEVEL COMPLETE!", 74, WHITE, wrap=False)])]),
            ui("Stars", pos=(0, 80), size=(500, 160), children=[
                ui("Star%d" % i, pos=(-170 + 170 * i, 20 if i == 1 else 0), size=(140, 140), comps=[image((1, 0.85, 0.3, 1), "Circle")])
                for i in range(3)]),
            button("NextButton", [("Canvas", "NextLevelButton")], pos=(0, -260), size=(640, 180), label="NEXT LEVEL", label_size=70)])
    fail = ui("FailScreen", active=False, **full, comps=[image(dim, raycast=True), {"type": "FinishPanel", "fin": "set2",
        "image1": ref("Canvas/FailScreen/Title"), "image2": ref("Canvas/FailScreen/Subtitle"), "BGImage": ref("Canvas/FailScreen/Band")}],
        children=[
            ui("Band", pos=(0, 220), size=(1080, 420), comps=[image((0.9, 0.3, 0.35, 0.35))]),
            ui("Title", pos=(0, 300), size=(700, 190), comps=[image(RED, "RoundedRect", 95)], children=[
                ui("Label", **full, comps=[text("OH NO!", 96, WHITE, wrap=False)])]),
            ui("Subtitle", pos=(0, 110), size=(640, 110), comps=[image((1, 1, 1, 0.92), "RoundedRect", 55)], children=[
                ui("Label", **full, comps=[text("Level failed", 56, INK, wrap=False)])]),
            button("RetryButton", [("Canvas", "RestartLevelButton")], pos=(0, -260), size=(640, 180), color=ORANGE,
                   label="TRY AGAIN", label_size=70)])
    def setting_toggle(name, setting, caption, y):
        path = "Canvas/PauseMenu/Card/" + name
        return button(name, [(path, "Toggle")], pos=(0, y), size=(560, 120), label=caption + " ON", label_size=50,
                      extra=[{"type": "SettingsToggle", "setting": setting, "caption": caption,
                              "label": ref(path + "/Label"), "background": ref(path)}])
    pause = ui("PauseMenu", active=False, **full, comps=[image(dim, raycast=True)], children=[
        ui("Card", pos=(0, 40), size=(800, 1060), comps=[image(CARD, "RoundedRect", 64)], children=[
            ui("Title", pos=(0, 430), size=(700, 120), comps=[text("PAUSED", 90, INK, wrap=False)]),
            button("ResumeButton", [("Canvas", "resumeLevelButton")], pos=(0, 260), size=(560, 150), label="RESUME", label_size=66),
            # restarting first resumes, so the next scene starts at the normal time scale
            button("RestartButton", [("Canvas", "resumeLevelButton"), ("Canvas", "RestartLevelButton")], pos=(0, 80),
                   size=(560, 150), color=ORANGE, label="RESTART", label_size=66),
            setting_toggle("SoundToggle", "Sound", "SOUND", -100),
            setting_toggle("MusicToggle", "Music", "MUSIC", -240),
            setting_toggle("VibrationToggle", "Vibration", "VIBRATION", -380)])])
    opener = obj("PauseOpener", comps=[{"type": "UIManager", "ingameCanvas": ref("Canvas/PauseMenu")}])
    character_panel = ui("CharacterUpgradePanel", pos=(0, 60), size=(1020, 860), active=False, comps=[
        image(CARD, "RoundedRect", 64, raycast=True), {"type": "PanelScaling"}], children=[
        ui("Title", pos=(0, 340), size=(800, 110), comps=[text("UPGRADES", 80, INK, wrap=False)]),
        upgrade_button("MagnetButton", "MagnetRadiusUpgradeButton", "MagnetRadiusUpgradeButton", "CharacterUpgrades",
                       "magnet", "MAGNET", (0.93, 0.40, 0.45, 1)),
        upgrade_button("SpeedButton", "MoveSpeedUpgradeButton", "MoveSpeedUpgradeButton", "CharacterUpgrades",
                       "speed", "SPEED", (0.98, 0.66, 0.22, 1)),
        upgrade_button("CapacityButton", "StackCapacityUpgradeButton", "StackCapacityUpgradeButton", "CharacterUpgrades",
                       "stack", "STACK", (0.35, 0.62, 0.95, 1)),
        button("CloseButton", [("CharacterUpgrades", "CharacterUpgradeClose"), ("Canvas/CharacterUpgradePanel", "PanelClose")],
               anchor=(1, 1), pos=(-40, -40), size=(140, 140), color=RED, shape="Circle", label="X", label_size=70)])
    hole_panel = ui("HoleUpgradePanel", pos=(0, 60), size=(1020, 1020), active=False, comps=[
        image(CARD, "RoundedRect", 64, raycast=True), {"type": "PanelScaling"}], children=[
        ui("Title", pos=(0, 420), size=(800, 110), comps=[text("HOLE UPGRADES", 76, INK, wrap=False)]),
        upgrade_button("RadiusButton", "HoleRadiusUpgradeButton", "HoleRadiusUpgradeButton", "HoleUpgrades",
                       "hole", "SIZE", (0.55, 0.45, 0.85, 1)),
        upgrade_button("SpeedButton", "HoleSpeedUpgradeButton", "HoleSpeedUpgradeButton", "HoleUpgrades",
                       "fast", "SPEED", (0.25, 0.68, 0.62, 1)),
        upgrade_button("TimeButton", "HoleTimeUpgradeButton", "HoleTimeUpgradeButton", "HoleUpgrades",
                       "clock", "TIME", (0.35, 0.62, 0.95, 1)),
        # GO! is the panel's one way out, and it starts the timed phase: a close button that did the same
        # surprised players who only meant to look.
        button("GoButton", [("PlatformSwitchManager", "HoleUpgradeClose")], pos=(0, -400), size=(560, 160),
               label="GO!", label_size=80)])
    # lay the three upgrade buttons out in a row
    for panel, y in ((character_panel, -30), (hole_panel, 70)):
        row = [c for c in panel["children"] if c["name"].endswith("Button") and c["name"] not in ("CloseButton", "GoButton")]
        for i, b in enumerate(row):
            b["components"][0]["anchoredPosition"] = [-325 + 325 * i, y]
    loading = ui("LoadingPanel", **full, comps=[
        image((0.42, 0.68, 0.98, 1), raycast=True),
        {"type": "LoadingGame", "images": [ref("Canvas/LoadingPanel"), ref("Canvas/LoadingPanel/Emblem"),
                                           ref("Canvas/LoadingPanel/BarBack"), ref("Canvas/LoadingPanel/BarFill"),
                                           ref("Canvas/LoadingPanel/Shine")],
         "loadBar": ref("Canvas/LoadingPanel/BarFill"), "loadTime": 5, "textList": HINTS,
         "loadingText": ref("Canvas/LoadingPanel/Hint")}], children=[
        ui("Shine", pos=(0, 260), size=(760, 760), comps=[image((1, 1, 1, 0.18), "Circle")]),
        ui("Emblem", pos=(0, 260), size=(520, 520), comps=[image(texture="textures/hole.png")]),
        ui("BarBack", pos=(0, -260), size=(760, 70), comps=[image((0.1, 0.15, 0.35, 0.45), "RoundedRect", 35)]),
        ui("BarFill", pos=(0, -260), size=(740, 52), comps=[image(rgba("butter"), "RoundedRect", 26,
                                                                   fill={"fillMethod": "Horizontal", "fillAmount": 0.0})]),
        ui("Hint", pos=(0, -420), size=(900, 200), comps=[text(HINTS[0], 46, WHITE)])])
    return [ingame, drop_hint, walk_hint, start, finish, fail, pause, opener, character_panel, hole_panel, loading]


# ---------------------------------------------------------------------------------------------------------
# The scenes

# 55 degrees down (51 before): less of what lies beyond the platform's back; no higher, or the upper
# platform's edge comes into view.
CHARACTER_CAM_OFFSET = (0, 12.2, -8.6)
FOV_PLAYER = (62, 70)  # the first area's field of view and the last one's (54 and 64 before)
UPGRADE_AREA = (-5.5, LOWER_Y, -19.5)
# The GO UP pad stands in the outer lane on the right, between the first two areas' shops and off the ways
# from the junk yard to them, so that nobody crosses it on the way somewhere.
TRANSFER_PLATFORM = (25.4, LOWER_Y, -12.8)
# The character starts by the first shops on the right (the first view of the level shows one of them).
CHARACTER_START = (14.0, LOWER_Y, -17.0)


def character():
    """The builder: the root walks (navigation agent), the body turns and carries the controller, the model's
    parts are what the animator poses (Body, LegL, LegR, ArmL, ArmR), the carrier holds the junk column on
    its back and the magnet pulls junk in."""
    def limb(name, x, y, mesh_parts):
        return obj(name, pos=(x, y, 0), children=mesh_parts)
    legs = [limb("LegL", -0.15, 0.78, [part("Leg", "box", (0.22, 0.62, 0.26), "overalls", (0, -0.33, 0)),
                                       part("Boot", "box", (0.26, 0.16, 0.36), "boot", (0, -0.7, 0.04))]),
            limb("LegR", 0.15, 0.78, [part("Leg", "box", (0.22, 0.62, 0.26), "overalls", (0, -0.33, 0)),
                                      part("Boot", "box", (0.26, 0.16, 0.36), "boot", (0, -0.7, 0.04))])]
    arms = [limb("ArmL", -0.38, 0.56, [part("Sleeve", "box", (0.17, 0.5, 0.2), "shirt", (0, -0.22, 0)),
                                       part("Hand", "sphere", (0.17, 0.17, 0.17), "skin", (0, -0.52, 0), shadow=False)]),
            limb("ArmR", 0.38, 0.56, [part("Sleeve", "box", (0.17, 0.5, 0.2), "shirt", (0, -0.22, 0)),
                                      part("Hand", "sphere", (0.17, 0.17, 0.17), "skin", (0, -0.52, 0), shadow=False)])]
    body = obj("Body", pos=(0, 0.78, 0), children=[
        part("Torso", "box", (0.6, 0.6, 0.36), "shirt", (0, 0.32, 0)),
        part("Bib", "box", (0.46, 0.34, 0.38), "overalls", (0, 0.14, 0.01), shadow=False),
        part("Head", "sphere", (0.46, 0.46, 0.46), "skin", (0, 0.86, 0)),
        part("Helmet", "sphere", (0.52, 0.3, 0.52), "helmet", (0, 1.02, 0), shadow=False),
        part("Brim", "box", (0.5, 0.05, 0.18), "helmet", (0, 0.93, 0.24), shadow=False),
        part("EyeL", "box", (0.06, 0.08, 0.02), "charcoal", (-0.09, 0.88, 0.225), shadow=False),
        part("EyeR", "box", (0.06, 0.08, 0.02), "charcoal", (0.09, 0.88, 0.225), shadow=False),
        part("Rack", "box", (0.5, 0.5, 0.1), "metal", (0, 0.36, -0.24), shadow=False)] + arms)
    player = obj("Player", comps=[
        {"type": "PlayerController", "ControlType": "joystick", "moveSelect": "PressMove",
         "character_Settings": asset("assets/controls.json"),
         "_characterUpgradeSettings": asset("assets/character_upgrades.json"),
         "camera_Settings": asset("assets/camera.json"), "cameraFollowPoint": ref("Character/Player/CamFollow"),
         "animator": ref("Character/Player"), "navmeshAgent": ref("Character"),
         "magnet": ref("Character/Player/Magnet"), "_stackCollect": ref("Character/Player/Carrier"),
         "pointText": template("templates/fx/upgrade_text.json")},
        {"type": "Animator", "model": ref("Character/Player/Model"), "strideRate": 2.2, "legSwing": 40, "armSwing": 35},
        {"type": "CapsuleCollider", "radius": 0.35, "height": 1.7, "center": [0, 0.85, 0]},
        {"type": "BoingScale"}], children=[
        show_through(obj("Model", children=legs + [body])),
        obj("Carrier", pos=(0, 1.05 - JUNK_LIFT - JUNK_SIZE[1] / 2, -0.55), comps=[
            {"type": "StackCollect", "oscillationHalfLife": 14, "stackStepOffset": STACK_STEP,
             "_playerController": ref("Character/Player"), "scaleRatio": 1.35, "scaleFrequency": 6, "scaleDamping": 18}]),
        obj("Magnet", pos=(0, 0.4, 0), comps=[
            {"type": "SphereCollider", "isTrigger": True, "radius": MAGNET_BASE_RADIUS},
            {"type": "CollisionController", "_characterUpgradeSettings": asset("assets/character_upgrades.json"),
             "stackCollect": ref("Character/Player/Carrier"), "fullTextGO": ref("Canvas/InGame/StackFull")}], children=[
            part("Ring", "cylinder", (2 * MAGNET_BASE_RADIUS, 0.02, 2 * MAGNET_BASE_RADIUS), "magnet_ring", (0, -0.38, 0),
                 shadow=False, segments=24)]),
        obj("CamFollow", pos=(0, 1.0, 0)),
        obj("NoteTarget", pos=(0, 1.2, 0), scale=0.3)])
    arrow = obj("Arrow", pos=(0, 0.12, 0), comps=[
        {"type": "Indicator", "ind1": ref("Character/Arrow/Normal"), "ind2": ref("Character/Arrow/Centre")}], children=[
        obj("Normal", children=[part("Shaft", "box", (0.22, 0.06, 0.7), "butter", (0, 0, 1.35), shadow=False),
                                part("Head", "cone", (0.56, 0.5, 0.2), "butter", (0, 0, 1.9), rot=(90, 0, 0), shadow=False)]),
        obj("Centre", active=False, children=[part("Shaft", "box", (0.26, 0.06, 0.8), "mint", (0, 0, 1.4), shadow=False),
                                              part("Head", "cone", (0.64, 0.56, 0.22), "mint", (0, 0, 2.0), rot=(90, 0, 0), shadow=False)])])
    return obj("Character", pos=CHARACTER_START, comps=[
        {"type": "NavMeshAgent", "speed": 6, "acceleration": 40, "angularSpeed": 720, "radius": 0.4, "height": 1.8,
         "updateRotation": False}], children=[player, arrow])


def slider_canvas(name, pos, label, size=56):
    return world_canvas(name, pos, (50, 0, 0), (420, 170), 0.008, [
        ui("Title", pos=(0, 40), size=(420, 80), comps=[text(label, size, WHITE, wrap=False)]),
        ui("Slider", pos=(0, -40), size=(380, 50), comps=[{"type": "Slider", "backgroundColor": [0.1, 0.12, 0.2, 0.55],
                                                           "fillColor": list(GREEN), "cornerRadius": 25}])])


def standing_pads():
    upgrade = obj("UpgradeArea", pos=UPGRADE_AREA, comps=[
        {"type": "UpgradeAreaCharacter", "characterUpgradePanel": ref("Canvas/CharacterUpgradePanel"),
         "_slider": ref("UpgradeArea/Panel/Slider")},
        box_collider((2.6, 2.0, 2.6), (0, 1.0, 0), trigger=True)], children=[
        part("Pad", "cylinder", (3.0, 0.12, 3.0), "sky", (0, 0.06, 0), segments=24, receive=True),
        part("Rim", "cylinder", (3.3, 0.06, 3.3), "white", (0, 0.03, 0), segments=24, shadow=False),
        part("Mark", "box", (1.4, 0.02, 0.3), "white", (0, 0.13, 0), shadow=False),
        part("Mark2", "box", (0.3, 0.02, 1.4), "white", (0, 0.13, 0), shadow=False),
        obj("Booth", pos=(-2.2, 0, 0.8), children=[
            part("Stand", "box", (1.0, 1.6, 1.0), "blue", (0, 0.8, 0)),
            part("Screen", "box", (0.7, 0.5, 0.04), "window", (0, 1.2, -0.52), shadow=False),
            part("Top", "box", (1.2, 0.14, 1.2), "white", (0, 1.67, 0))]),
        slider_canvas("Panel", (0, 2.4, 0), "UPGRADES")])
    transfer = obj("TransferPlatform", pos=TRANSFER_PLATFORM, comps=[
        {"type": "TransUpPlatform", "blinkUpPaticle": ref("TransferPlatform/Sparkle"),
         "characterTargetPosTR": ref("TransferPlatform/Spot"), "characterUpgradePanel": ref("Canvas/HoleUpgradePanel"),
         "_slider": ref("TransferPlatform/Panel/Slider"), "standBoard": ref("TransferPlatform/Panel")},
        box_collider((2.6, 2.0, 2.6), (0, 1.0, 0), trigger=True)], children=[
        part("Pad", "cylinder", (3.0, 0.16, 3.0), "mint", (0, 0.08, 0), segments=24, receive=True),
        part("Glow", "cylinder", (2.4, 0.02, 2.4), "pad_glow", (0, 0.17, 0), segments=24, shadow=False),
        part("Rim", "cylinder", (3.3, 0.08, 3.3), "white", (0, 0.04, 0), segments=24, shadow=False),
        part("ArrowShaft", "box", (0.36, 0.8, 0.12), "white", (0, 1.7, 0.9), shadow=False),
        part("ArrowHead", "cone", (0.9, 0.6, 0.14), "white", (0, 2.4, 0.9), shadow=False),
        obj("Sparkle", pos=(0, 0.2, 0), comps=[particles(
            playOnAwake=False, loop=True, rate=40, burstCount=0, lifetime=0.9, speed=3.0, speedRandomness=0.4, spread=8,
            shape="Ring", radius=1.3, size=0.22, endSize=0.05, color=[0.6, 1.0, 0.7, 1], endColor=[1, 1, 1, 0], gravity=-1)]),
        obj("Spot", pos=(0, 0, 0), rot=(0, 180, 0)),
        part("PostL", "box", (0.14, 3.0, 0.14), "slate", (-1.6, 1.5, 0.9), shadow=False),
        part("PostR", "box", (0.14, 3.0, 0.14), "slate", (1.6, 1.5, 0.9), shadow=False),
        slider_canvas("Panel", (0, 1.6, -1.9), "STAND STILL", 48)])
    return upgrade, transfer


def junk_tower():
    """A column of old tyres on the paving: the stand-alone stack, fed from the object pool."""
    put("templates/deco/tyre.json", obj("Tyre", pos=(9.5, LOWER_Y, -21.0), comps=[{"type": "StackObject"}], children=[
        part("Tyre", "cylinder", (0.9, 0.3, 0.9), "tyre", (0, 0.15, 0), segments=14),
        part("Rim", "cylinder", (0.44, 0.32, 0.44), "metal", (0, 0.15, 0), segments=10, shadow=False)]))
    return [obj("ObjectPool", comps=[{"type": "ObjectPool", "poolPrefabs": [template("templates/deco/tyre.json")],
                                      "poolSizes": [14]}]),
            obj("TyreTower", pos=(9.5, LOWER_Y, -21.0), comps=[
                {"type": "Stack", "Pool_ID": 0, "stackPoint": ref("TyreTower"), "firstStackAmount": 6, "stackDistance": 0.3,
                 "oscillationHalfLife": 12, "turnSpeed": 100, "scaleRatio": 1.3, "scaleFrequency": 4, "scaleDamping": 14,
                 "StackAx": "Y"}])]


def upper_platform():
    hx, hz = UPPER_HALF
    edge = []
    for name, (x, z, w, d) in {"EdgeN": (0, hz + 0.3, 2 * hx + 1.2, 0.6), "EdgeS": (0, -hz - 0.3, 2 * hx + 1.2, 0.6),
                               "EdgeW": (-hx - 0.3, 0, 0.6, 2 * hz), "EdgeE": (hx + 0.3, 0, 0.6, 2 * hz)}.items():
        edge.append(part(name, "box", (w, 0.5, d), "edge", (x, 0.05, z), shadow=False))
        edge.append(part(name + "Side", "box", (w, 1.4, d), "edge_dark", (x, -0.9, z), shadow=False))
    return obj("UpperPlatform", children=[
        obj("Ground", comps=[renderer("ground", (2 * hx, 1, 2 * hz), "grass", shadow=False, segments=48, receive=True),
                             {"type": "MeshCollider"}])] + edge)


GROUND_DEPTH = 8.0


def lower_platform():
    x0, z0 = LOWER_MIN
    x1, z1 = LOWER_MAX
    w, d = x1 - x0, z1 - z0
    cx, cz = (x0 + x1) / 2, (z0 + z1) / 2
    # The collider's top is the walking surface at LOWER_Y. A landing piece of junk is put one unit above
    # the ground object's own height, so the object stands that unit (and the junk's lift) lower.
    oy = LOWER_Y - 1.0 - JUNK_LIFT
    top = LOWER_Y - oy
    kids = [part("Floor", "box", (w, 0.6, d), "yard", (0, top - 0.3, 0), receive=True, shadow=False),
            part("Base", "box", (w + 0.6, 2.4, d + 0.6), "edge_dark", (0, top - 1.8, 0), shadow=False),
            part("Field", "plane", (38, 1, 22), "field", (-cx, top + 0.004, -cz - 0.5), shadow=False, receive=True)]
    # yellow lines framing the junk field, a paved front where the pads stand, a low fence round the rim
    for i, (x, z, lw, ld) in enumerate([(0, 10.5, 38, 0.2), (0, -11.5, 38, 0.2), (-19.1, -0.5, 0.2, 22), (19.1, -0.5, 0.2, 22)]):
        kids.append(part("Line%d" % i, "plane", (lw, 1, ld), "yard_line", (x - cx, top + 0.006, z - cz), shadow=False))
    kids.append(part("Paving", "plane", (30, 1, 7.5), "sidewalk", (-cx, top + 0.004, -19.9 - cz), shadow=False, receive=True))
    for i, x in enumerate(range(-14, 15, 2)):
        kids.append(part("Tile%d" % i, "plane", (0.08, 1, 7.5), "concrete", (x - cx, top + 0.006, -19.9 - cz), shadow=False))
    rails = [("FenceFront", (0, z0 + 0.15), (w - 0.6, 0.3)), ("FenceBack", (0, z1 - 0.15), (w - 0.6, 0.3)),
             ("FenceLeft", (x0 + 0.15, cz), (0.3, d - 0.6)), ("FenceRight", (x1 - 0.15, cz), (0.3, d - 0.6))]
    for name, (x, z), (lw, ld) in rails:
        kids.append(part(name, "box", (lw, 0.12, ld), "white", (x - cx, top + 0.55, z - cz), shadow=False))
        kids.append(part(name + "Low", "box", (lw, 0.1, ld), "white", (x - cx, top + 0.25, z - cz), shadow=False))
    posts = [(x, z0 + 0.15) for x in range(int(x0) + 1, int(x1), 3)] + [(x, z1 - 0.15) for x in range(int(x0) + 1, int(x1), 3)]
    posts += [(x0 + 0.15, z) for z in range(int(z0) + 2, int(z1), 3)] + [(x1 - 0.15, z) for z in range(int(z0) + 2, int(z1), 3)]
    for i, (x, z) in enumerate(posts):
        kids.append(part("Post%d" % i, "box", (0.16, 0.75, 0.16), "white", (x - cx, top + 0.375, z - cz), shadow=False))
    # Things that fall through the hole land fast (over 40 units a second): the collider is deep enough
    # that no physics step carries them through it.
    return obj("LowerPlatform", tag="Ground", pos=(cx, oy, cz), comps=[
        box_collider((w, GROUND_DEPTH, d), (0, top - GROUND_DEPTH / 2, 0)),
        {"type": "NavMeshSurface", "agentRadius": 0.4, "agentHeight": 1.8, "agentClimb": 0.3, "cellSize": 0.25}],
        children=kids)


def hole():
    table = asset("assets/hole_upgrades.json")
    return obj("Hole", comps=[
        {"type": "HoleManager", "holeParticle": ref("Hole/Ring"), "holeController": ref("Hole/Opening"),
         "_holeTimer": ref("Hole"), "holeCylinder": ref("Hole/Opening"), "_holeUpgradeSettings": table,
         "meshFilter": ref("UpperPlatform/Ground"), "meshCollider": ref("UpperPlatform/Ground"), "standartDistance": 1.05},
        {"type": "BoingScale"},
        {"type": "HoleTimer", "_holeUpgradeSettings": table, "counterText": ref("Canvas/InGame/Timer/Text"),
         "targetColor": [1.0, 0.35, 0.35, 1]}], children=[
        obj("Opening", comps=[
            {"type": "HoleController", "_holeUpgradeSettings": table, "cameraFollowPoint": ref("HoleLook")},
            {"type": "SphereCollider", "isTrigger": True, "radius": 0.9, "enabled": False},
            {"type": "Dedector"},
            dict(renderer("cylinder", (2.0, 0.04, 2.0), "hole", shadow=False, segments=40), showThrough=True)], children=[
            show_through(part("Lip", "cylinder", (2.12, 0.03, 2.12), "lilac", (0, -0.004, 0), shadow=False, segments=40))]),
        obj("Ring", pos=(0, 0.05, 0), comps=[particles(
            loop=True, rate=90, burstCount=0, lifetime=0.6, speed=1.4, speedRandomness=0.5, spread=10, shape="Ring",
            radius=2.1, size=0.55, endSize=0.1, color=[0.78, 0.66, 1.0, 1.0], endColor=[1, 1, 1, 0], gravity=-1.0)])])


def main_scene():
    objects = [
        obj("ObserverManager", comps=[{"type": "ObserverManager"}]),
        obj("GameManager", comps=[{"type": "GameManager", "lvlManager": ref("LevelManager"), "ui": ref("Canvas")}]),
        obj("LevelManager", comps=[{"type": "LevelManager",
                                    "levelList": [asset(level_paths(l)["scriptable"]) for l in LEVELS],
                                    "requirementList": [asset(level_paths(l)["requirements"]) for l in LEVELS],
                                    "levelText": ref("Canvas/InGame/Level/Number")}]),
        obj("VibratoManager", comps=[{"type": "VibratoManager", "frequency": 0.2}]),
        obj("CollectableList", comps=[{"type": "CollectableList", "blomParticle": template("templates/fx/bloom.json")}]),
        obj("IndicatorManager", comps=[{"type": "IndicatorManager", "indicatorDistance": 4}]),
        obj("CameraManager", comps=[{"type": "CameraManager", "_holeUpgradeSettings": asset("assets/hole_upgrades.json"),
                                     "vCamHole": ref("HoleCam"), "UICamHole": ref("HoleCam/UICam"),
                                     "fovHoleFirst": 55, "fovHoleLast": 76, "vCamPlayer": ref("CharacterCam"),
                                     "fovPlayerFirst": FOV_PLAYER[0], "fovPlayerLast": FOV_PLAYER[1]}]),
        obj("PlatformSwitchManager", comps=[{"type": "PlatformSwitchManager", "holeCam": ref("HoleCam"),
                                             "characterCam": ref("CharacterCam"), "holeUpgradeGO": ref("Canvas/HoleUpgradePanel"),
                                             "joystickTutorialGO": ref("Canvas/StartScreen/SwipeHint"),
                                             "joystickTutorial2GO": ref("Canvas/WalkHint"), "firstFog": 44, "lastFog": 100}]),
        obj("DebugController", comps=[{"type": "Controller"}]),
        obj("RenderSettings", comps=[{"type": "SceneRenderSettings", "fog": False, "ambientColor": [0.62, 0.64, 0.72, 1],
                                      "shadowStrength": 0.3}]),
        obj("Sun", rot=(52, -35, 0), comps=[{"type": "Light", "color": [1.0, 0.97, 0.9, 1], "intensity": 1.05}]),
        obj("MainCamera", tag="MainCamera", pos=(0, 17, -19), rot=(45, 0, 0), comps=[
            {"type": "Camera", "fieldOfView": 55, "nearClipPlane": 0.3, "farClipPlane": 250,
             "backgroundColor": list(LEVELS[1]["sky"]["horizon"]) + [1]},
            {"type": "CameraBrain", "defaultBlendStyle": "EaseInOut", "defaultBlendTime": 1.2}]),
        obj("HoleCamRig", comps=[{"type": "CameraFollower", "firstPoint": ref("HoleCamRig/First"),
                                  "lastPoint": ref("HoleCamRig/Last"), "currentPoint": ref("HoleCamRig/Current")}], children=[
            obj("First", pos=(0, 17, -19)), obj("Last", pos=(0, 17, -12)), obj("Current", pos=(0, 17, -19))]),
        obj("HoleLook", pos=(0, 0, -1)),
        obj("HoleCam", pos=(0, 17, -19), rot=(45, 0, 0), comps=[
            {"type": "VirtualCamera", "priority": 10, "follow": ref("HoleCamRig/Current"), "followOffset": [0, 0, 0],
             "followDamping": 0.12, "fieldOfView": 55}], children=[
            obj("UICam", active=False, comps=[{"type": "Camera", "fieldOfView": 55}])]),
        # The character camera shows the character with room round it and stays over the lower platform.
        obj("CharacterCam", pos=(0, LOWER_Y + CHARACTER_CAM_OFFSET[1], CHARACTER_START[2] + CHARACTER_CAM_OFFSET[2]),
            rot=(55, 0, 0), comps=[
            {"type": "VirtualCamera", "priority": 0, "followOffset": list(CHARACTER_CAM_OFFSET), "followDamping": 0.15,
             "fieldOfView": FOV_PLAYER[0], "confine": True, "confineMin": list(LOWER_MIN), "confineMax": list(LOWER_MAX),
             "confineGroundY": LOWER_Y, "confineOverflow": 0.1, "frameTop": 0.6}]),
        upper_platform(),
        hole(),
        lower_platform(),
    ]
    upgrade, transfer = standing_pads()
    objects += [upgrade, transfer] + junk_tower()
    objects.append(sound_manager())
    objects.append(character())
    objects.append(obj("CharacterUpgrades", comps=[{"type": "CharacterUpgradeManager",
        "_characterUpgradeSettings": asset("assets/character_upgrades.json"),
        "button_MagnetRadiusLevel": ref("Canvas/CharacterUpgradePanel/MagnetButton"),
        "button_CharacterSpeedLevel": ref("Canvas/CharacterUpgradePanel/SpeedButton"),
        "button_StackCapacityLevel": ref("Canvas/CharacterUpgradePanel/CapacityButton"),
        "characterUpgradePanel": ref("Canvas/CharacterUpgradePanel")}]))
    objects.append(obj("HoleUpgrades", comps=[{"type": "HoleUpgradeManager",
        "_holeUpgradeSettings": asset("assets/hole_upgrades.json"),
        "button_HoleRadiusUpgrade": ref("Canvas/HoleUpgradePanel/RadiusButton"),
        "button_HoleSpeedUpgrade": ref("Canvas/HoleUpgradePanel/SpeedButton"),
        "button_HoleTimeUpgrade": ref("Canvas/HoleUpgradePanel/TimeButton")}]))
    objects.append(obj("Canvas", comps=[
        {"type": "Canvas", "renderMode": "ScreenSpaceOverlay", "referenceResolution": [1080, 1920], "screenMatchMode": "Expand",
         "clickSound": asset("assets/sounds/tap.json"), "refusedSound": asset("assets/sounds/refused.json")},
        {"type": "RectTransform"},
        {"type": "UIManager", "startCanvas": ref("Canvas/StartScreen"), "ingameCanvas": ref("Canvas/InGame"),
         "finishCanvas": ref("Canvas/FinishScreen"), "failCanvas": ref("Canvas/FailScreen"),
         "pauseMenu": ref("Canvas/PauseMenu"), "fullCapacityText": ref("Canvas/InGame/StackFull"),
         "inGameScoreText": ref("Canvas/InGame/Money/Amount")}], children=screens()))
    put("scenes/MainScene.json", {"objects": objects})


def start_scene():
    put("scenes/StartScene.json", {"objects": [
        obj("Startup", comps=[{"type": "Sceeneloadscript"}]),
        obj("Camera", comps=[{"type": "Camera", "backgroundColor": [0.42, 0.68, 0.98, 1]}])]})


def main():
    import sys
    write_materials()
    write_skies()
    write_tuning()
    write_icons()
    write_effects()
    write_junk()
    write_props()
    write_sounds()
    summary = {level: write_level(level) for level in LEVELS}
    main_scene()
    start_scene()
    if "--maps" in sys.argv:
        out = sys.argv[sys.argv.index("--maps") + 1]
        os.makedirs(out, exist_ok=True)
        for level in LEVELS:
            town_map(*build_town(level), os.path.join(out, "town_level%d.png" % level))
    written = write_all(dry_run="--dry-run" in sys.argv)
    print(("would write" if "--dry-run" in sys.argv else "wrote") + " %d new file(s)" % len(written))
    for path in written:
        print("  " + path)
    for level, s in summary.items():
        print("level %d: %d props %s, drops %d for %d asked, patterns %s, areas %s" % (
            level, s["objects"], s["tiers"], s["drops"], s["need"], s["patterns"], s["areas"]))


if __name__ == "__main__":
    main()
