#!/usr/bin/python3
"""The page's copy of the game font: only the characters the game draws (the ranges platform/render/Font.cpp
bakes into its atlas, read from there), without hinting, which the game's rasterizer does not use. Outlines,
advances and kerning of those characters stay as they are; a tenth of the download of the whole font.

    tools/web/font_subset.py FONT.ttf platform/render/Font.cpp OUT.ttf
"""
import re
import sys

from fontTools import subset

font, source, out = sys.argv[1:4]
text = open(source, encoding="utf-8").read()
m = re.search(r"kRanges\[\]\s*=\s*\{(.*?)\};", text, re.S)
if not m:
    sys.exit("font_subset: no kRanges table in %s: keep the web font's character ranges in step with it" % source)
ranges = []
for first, count in re.findall(r"\{\s*(0x[0-9A-Fa-f]+|\d+)\s*,\s*(\d+)\s*\}", m.group(1)):
    first = int(first, 0)
    ranges.append("U+%04X-%04X" % (first, first + int(count) - 1))
if not ranges:
    sys.exit("font_subset: the kRanges table in %s names no ranges" % source)
subset.main([font, "--unicodes=" + ",".join(ranges), "--layout-features=kern", "--no-hinting",
             "--output-file=" + out])
