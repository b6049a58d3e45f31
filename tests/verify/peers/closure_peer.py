# SPDX-License-Identifier: MIT
"""An independent closure of the outlook areas that the products give as open lines, with
shapely (GEOS): usage: closure_peer.py FIGMAP.DAT TORNADO_CSV_OR_ZIP PRODUCT...; prints a line
per database position (every segment's start and end), "LAT LON" (degrees north and west) and for each product's day 1
categorical outlook "CATEGORY DISTANCE", the highest category holding the position (NONE, or
UNKNOWN where the lines cannot tell) and its distance in km to the nearest line of the outlook
or to the national outline, whichever is nearer.

Written from the definitions: positions on the polar stereographic plane true at 45 N about
97.5 W (sphere of 6371 km; x east, y south); the territory the largest ring of the United States
in FIGMAP.DAT. A ring holds its inside. The open lines of a level stand for what lies to their
right as they are followed: an end inside the territory is carried on straight along its end
segment to the outline, where the ray first meets it. The lines so carried on and the outline
are noded and polygonized; a face of the territory is inside when the lines along its edges all
have it on their right (the face's ring turned so that the face lies on its right runs along
them as they run), outside when all have it on their left. Where they disagree, or none runs
along it, the side of the nearest of its lines (of all lines) decides, read from one-sided
buffers of the line: right when the point lies in the buffer on the line's right (distance
just over the point's); neither buffer (past an end) leaves it to the face's side of that line,
else unknown. Lines that cross each other or themselves inside the territory are each taken
alone: the nearest line decides by its own faces (a line that crosses itself, by its side). A
position off the territory: the side of the nearest line, past its ends the nearest face's
verdict."""

import math
import sys

from shapely.geometry import LineString, MultiLineString, Point, Polygon
from shapely.ops import nearest_points, polygonize, unary_union
from shapely.prepared import prep

import spc_peer

CATEGORIES = ["TSTM", "MRGL", "SLGT", "ENH", "MDT", "HIGH"]
TOLERANCE = 1e-3  # km: a point this near a line is on it
BEYOND = 1e-3  # km: a line carried on to the outline ends this far beyond it, so that it crosses


def plane(lat, lon_west):
    """The judging plane's position (km) of degrees north and west."""
    rho = 6371.0 * (1 + math.sin(math.radians(45))) * math.tan(math.radians(45 - lat / 2))
    turn = math.radians(97.5 - lon_west)
    return (rho * math.sin(turn), rho * math.cos(turn))


def national_outline(path):
    """The largest ring of COUNTRY USA in a FIGMAP.DAT, in the plane."""
    lines = open(path, encoding="latin-1").read().splitlines()
    best, best_area, i = None, 0.0, 0
    while i < len(lines):
        words = lines[i].split()
        i += 1
        if len(words) == 3 and words[2].isdigit():
            count = int(words[2])
            if words[:2] == ["COUNTRY", "USA"]:
                ring = []
                for text in lines[i:i + count]:
                    lat, lon = text.split(",")[:2]
                    ring.append(plane(float(lat), float(lon)))
                if len(ring) >= 3 and Polygon(ring).area > best_area:
                    best, best_area = ring, Polygon(ring).area
            i += count
    return Polygon(best)


def side_of(line, p):
    """True right of the line, False left, None past its ends: from one-sided buffers. In the
    plane's y-south frame a line's right is shapely's left, its positive one-sided buffer."""
    ls = LineString(line)
    q = Point(p)
    # Just over the point's distance: round joins are drawn with 256 chords to the quarter circle,
    # which fall short of the circle by under 5 parts in a million.
    d = ls.distance(q) * (1 + 1e-5) + 1e-6
    right = ls.buffer(d, resolution=256, single_sided=True).intersects(q)
    left = ls.buffer(-d, resolution=256, single_sided=True).intersects(q)
    return None if right == left else right


class Level:
    """The open lines of one level of an outlook, closed along the territory's outline."""

    def __init__(self, lines, territory, single=False):
        self.territory = territory
        self.inside = prep(territory)
        self.lines = []
        for line in lines:
            pts = []
            for q in line:
                if not pts or q != pts[-1]:
                    pts.append(q)
            if len(pts) >= 2:
                self.lines.append(self.carried_on(pts))
        self.shapes = [LineString(l) for l in self.lines]
        self.faces, self.single, self.tangled = [], [], False
        if not self.lines:
            return
        chords = [s.intersection(territory) for s in self.shapes]
        self.tangled = any(not c.is_simple for c in chords) or any(
            chords[i].intersects(chords[j]) for i in range(len(chords)) for j in range(i + 1, len(chords)))
        if self.tangled:
            if not single:
                self.single = [Level([l], territory, True) for l in self.lines]
            return
        noded = unary_union([territory.exterior] + self.shapes)
        for face in polygonize(noded):
            if not self.inside.contains(face.representative_point()):
                continue
            ring = list(face.exterior.coords)
            # Shapely's counter-clockwise (y up) is the y-south plane's clockwise: the face on the right.
            if not Polygon(ring).exterior.is_ccw:
                ring = ring[::-1]
            sides = {}
            for a, b in zip(ring, ring[1:]):
                mid = Point((a[0] + b[0]) / 2, (a[1] + b[1]) / 2)
                for k, s in enumerate(self.shapes):
                    if s.distance(mid) < 1e-7:
                        along = s.project(Point(b)) > s.project(Point(a))
                        sides.setdefault(k, set()).add(along)
                        break
            verdicts = set().union(*sides.values()) if sides else set()
            verdict = verdicts.pop() if len(verdicts) == 1 else None
            self.faces.append((face, prep(face), verdict, sides))

    def carried_on(self, pts):
        out = list(pts)
        for at, end, before in ((0, pts[0], pts[1]), (-1, pts[-1], pts[-2])):
            if not self.inside.contains(Point(end)):
                continue
            dx, dy = end[0] - before[0], end[1] - before[1]
            length = math.hypot(dx, dy)
            ray = LineString([end, (end[0] + dx / length * 20000, end[1] + dy / length * 20000)])
            hit = nearest_points(Point(end), ray.intersection(self.territory.exterior))[1]
            reach = math.hypot(hit.x - end[0], hit.y - end[1]) + BEYOND
            carried = (end[0] + dx / length * reach, end[1] + dy / length * reach)
            if at == 0:
                out.insert(0, carried)
            else:
                out.append(carried)
        return out

    def nearest(self, q, among=None):
        ks = sorted(among) if among else range(len(self.lines))
        return min(ks, key=lambda k: self.shapes[k].distance(q))

    def holds(self, p):
        """True, False or None (unknown)."""
        if not self.lines:
            return None
        q = Point(p)
        if any(s.distance(q) <= TOLERANCE for s in self.shapes):
            return True
        if self.tangled:
            k = self.nearest(q)
            return self.single[k].holds(p) if self.single else side_of(self.lines[k], p)
        for face, prepared, verdict, sides in self.faces:
            if prepared.contains(q):
                if verdict is not None:
                    return verdict
                k = self.nearest(q, sides.keys())
                s = side_of(self.lines[k], p)
                if s is None and len(sides.get(k, ())) == 1:
                    s = next(iter(sides[k]))
                return s
        s = side_of(self.lines[self.nearest(q)], p)
        if s is not None or not self.faces:
            return s
        return min(self.faces, key=lambda f: f[0].distance(q))[2]


class Regions:
    """The areas of one outlook: (rank, points in degrees, closed) as the products give them."""

    def __init__(self, areas, territory):
        self.rings, self.levels, lines = [], {}, {}
        for rank, points, closed in areas:
            pts = [plane(lat, lon) for lat, lon in points]
            if len(pts) < 2:
                continue
            if closed:
                self.rings.append((rank, prep(Polygon(pts).buffer(0)), LineString(pts + [pts[0]])))
            else:
                lines.setdefault(rank, []).append(pts)
        self.levels = {rank: Level(ls, territory) for rank, ls in lines.items()}
        self.ranks = sorted({r for r, _, _ in self.rings} | set(self.levels))

    def holds(self, rank, p):
        q = Point(p)
        for r, prepared, outline in self.rings:
            if r == rank and (prepared.contains(q) or outline.distance(q) <= TOLERANCE):
                return True
        level = self.levels.get(rank)
        return level.holds(p) if level else False

    def highest(self, p, limit=1000, open_unknown=False):
        """The highest rank below limit holding p; -1 for none. A level that cannot tell holds
        nothing, or with open_unknown leaves the answer open (None) when above the highest that
        holds p."""
        for r in reversed(self.ranks):
            if r >= limit:
                continue
            h = self.holds(r, p)
            if h is None and open_unknown:
                return None
            if h:
                return r
        return -1


def main():
    import outlook_peer as op  # the products' reading

    territory = national_outline(sys.argv[1])
    rows = spc_peer.read_tornadoes(sys.argv[2])
    positions = []
    for r in rows:
        positions.append(r["start"])
        if r["end"] != r["start"]:
            positions.append(r["end"])
    outlooks = []
    for path in sys.argv[3:]:
        for text in op.products_of(path):
            p = op.read_product(text)
            if p is not None and p["day"] == 1 and p["categorical"]:
                lines = [LineString([plane(*q) for q in pts] + ([plane(*pts[0])] if closed else []))
                         for _, pts, closed in p["categorical"]]
                outlooks.append((Regions(p["categorical"], territory), MultiLineString(lines)))
    for lat, lon in positions:
        p = plane(lat, -lon)
        q = Point(p)
        out = ["%.6f %.6f" % (lat, -lon)]
        for regions, lines in outlooks:
            h = regions.highest(p, open_unknown=True)
            name = "UNKNOWN" if h is None else "NONE" if h < 0 else CATEGORIES[h]
            near = min(lines.distance(q), territory.exterior.distance(q))
            out.append("%s %.4f" % (name, near))
        print(" ".join(out))


if __name__ == "__main__":
    main()
