# SPDX-License-Identifier: MIT
"""The probabilistic outlook of a product, closed independently with shapely, against the areas
an export gives: usage: probability_peer.py FIGMAP.DAT PRODUCT HAZARD EXPORT.geojson, HAZARD one
of TORNADO, HAIL, WIND, ANY SEVERE (the product's section heading). Prints a line per level of
the product's section: "LEVEL PEER_KM2 EXPORT_KM2 DIFFERENCE_KM2 POINTS DISAGREE POLYGONS
PIECES": the level's area on the judging plane as the peer closes it and as the export's
polygons of that level (their "level" property) cover it, the area of their symmetric
difference, how many sample points (every 20 km over the level's box, farther than 1 km from
every line of the level and from the national outline, and for a level of open lines inside the
territory) were judged and in how many the export and the peer disagree, how many polygons the
export has of the level and how many pieces the peer's area has.

Written from the product text: the level words (0.02 ... 0.90, SIGN, CIG1-CIG3) and their
points as outlook_peer reads the categorical ones; a level's area is its rings and, for its open
lines, the faces of the territory that closure_peer's Level holds."""

import json
import re
import sys

from shapely.geometry import LineString, Point, Polygon
from shapely.ops import unary_union
from shapely.prepared import prep

import closure_peer as cp
import outlook_peer as op

STEP = 20.0  # km between sample points
MARGIN = 1.0  # km: a sample point this near a line or the outline is left out


def section_areas(text, hazard):
    lines = [l.upper() for l in text.splitlines()]
    start = next(i for i, l in enumerate(lines) if "PROBABILISTIC OUTLOOK POINTS" in l)
    end = next((i for i, l in enumerate(lines) if i > start and "CATEGORICAL OUTLOOK POINTS" in l), len(lines))
    section = op.probability_section(lines, start + 1, end, hazard) or []

    def level(words):
        w = words[0]
        if w == "SIGN" or re.fullmatch(r"CIG[123]", w) or re.fullmatch(r"0\.\d\d", w) and w != "0.00":
            return w
        return None

    return op.areas_of(section, level)


def main():
    territory = cp.national_outline(sys.argv[1])
    text = next(p for p in op.products_of(sys.argv[2]) if "PROBABILISTIC OUTLOOK POINTS" in p.upper())
    areas = section_areas(text, sys.argv[3])
    exported = json.load(open(sys.argv[4]))["features"]
    levels = []
    for lv, _, _ in areas:
        if lv not in levels:
            levels.append(lv)
    for lv in levels:
        mine = [(0, pts, closed) for l, pts, closed in areas if l == lv]
        regions = cp.Regions(mine, territory)
        shapes = [Polygon(pts).buffer(0) for _, pts, _ in regions_rings(mine)]
        level = regions.levels.get(0)
        if level is not None:
            shapes += [face for face, _, verdict, _ in level.faces if verdict]
        peer = unary_union(shapes) if shapes else Polygon()
        polygons = []
        for f in exported:
            if f["properties"]["level"] != lv:
                continue
            ring = f["geometry"]["coordinates"][0]
            polygons.append(Polygon([cp.plane(lat, -lon) for lon, lat in ring]).buffer(0))
        export = unary_union(polygons) if polygons else Polygon()
        edges = [LineString(cp.plane(*q) for q in pts + (pts[:1] if closed else [])) for _, pts, closed in mine]
        edges.append(territory.exterior)
        near = prep(unary_union(edges).buffer(MARGIN))
        inside, covered = prep(territory), prep(export)
        # Open lines close nothing beyond the territory: off it only rings are judged.
        open_lines = any(not closed for _, _, closed in mine)
        judged = disagree = 0
        x0, y0, x1, y1 = unary_union([peer, export]).bounds
        y = y0
        while y <= y1:
            x = x0
            while x <= x1:
                q = Point(x, y)
                if not near.contains(q) and (not open_lines or inside.contains(q)):
                    judged += 1
                    held = regions.holds(0, (x, y))
                    if bool(held) != covered.contains(q):
                        disagree += 1
                x += STEP
            y += STEP
        pieces = len(getattr(peer, "geoms", [peer])) if not peer.is_empty else 0
        print("%s %.3f %.3f %.3f %d %d %d %d" % (lv, peer.area, export.area, peer.symmetric_difference(export).area,
                                                 judged, disagree, len(polygons), pieces))


def regions_rings(areas):
    return [(r, [cp.plane(*q) for q in pts], closed) for r, pts, closed in areas if closed and len(pts) >= 3]


if __name__ == "__main__":
    main()
