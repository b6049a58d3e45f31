# SPDX-License-Identifier: MIT
"""The scores of the day 1 outlooks of PTS products against the tornadoes of the database CSV,
from the products themselves: usage: outlook_peer.py TORNADO_CSV_OR_ZIP CNTYMAP.DAT FIGMAP.DAT
PRODUCT...; prints for every day 1 outlook with tornadoes on its convective day a line per
level "DATE HHMM LEVEL HITS MISSES FALSE_ALARMS CORRECT_NEGATIVES INSIDE" (HHMM the valid start in
UTC; categories TSTM ... HIGH, tornado probabilities as "5%", SIGN; INSIDE the segments whose
start lies in an area of the level or higher, -1 for SIGN).

Written from the definitions: the land cells are those whose centre lies in a county of the 48
states and DC (CNTYMAP.DAT's rings, in degrees); a cell is observed when a tornado segment of
the convective day (12 to 12 UTC) comes within 25 statute miles of its centre (great circles,
6371 km); forecast at a level when an area of that level or higher holds its centre. The
products' categorical points are taken to the whole minute, as the outlook files keep them; the
probabilities to the hundredth of a degree. Areas are judged on the polar stereographic plane
true at 45 N about 97.5 W (6371 km): a ring holds its inside; the open lines of a level together
bound its area: the side of the nearest of them decides, and where that nearest point is an end
of the line, the line's area closed along the national outline (the largest ring of the United
States in FIGMAP.DAT) does: the line carried on 20,000 km from each end along its end segment,
from its first meeting with the outline to its last, and back along the outline on the side
that keeps the area on the line's right."""

import datetime as dt
import math
import re
import sys

import numpy as np

import spc_peer

TOLERANCE = 1e-3  # km: a point this near an outline is on it
CATEGORIES = ["TSTM", "MRGL", "SLGT", "ENH", "MDT", "HIGH"]
MONTHS = ["JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"]
ZONES = {"CDT": -5, "EST": -5, "CST": -6, "MDT": -6, "EDT": -4, "MST": -7, "PDT": -7, "PST": -8}


def plane(lat, lon_west):
    rho = 6371.0 * (1 + math.sin(math.radians(45))) * math.tan(math.radians(45 - lat / 2))
    turn = math.radians(97.5 - lon_west)
    return (rho * math.sin(turn), rho * math.cos(turn))


# ---- geometry on the plane (x east, y south) ----

def seg_dist2(a, b, p):
    dx, dy = b[0] - a[0], b[1] - a[1]
    l2 = dx * dx + dy * dy
    t = 0.0 if l2 == 0 else min(1.0, max(0.0, ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / l2))
    nx, ny = a[0] + t * dx - p[0], a[1] + t * dy - p[1]
    return nx * nx + ny * ny, t


def ring_contains(ring, p, nonzero=False):
    inside, winding = False, 0
    n = len(ring)
    for i in range(n):
        a, b = ring[i - 1], ring[i]
        if seg_dist2(a, b, p)[0] <= TOLERANCE * TOLERANCE:
            return True
        if (a[1] > p[1]) != (b[1] > p[1]):
            x = a[0] + (p[1] - a[1]) * (b[0] - a[0]) / (b[1] - a[1])
            if x > p[0]:
                inside = not inside
                winding += 1 if b[1] > a[1] else -1
    return winding != 0 if nonzero else inside


def cross(a, b, p):
    return (b[0] - a[0]) * (p[1] - a[1]) - (b[1] - a[1]) * (p[0] - a[0])


def right_of_line(line, p):
    """True, False, or None (undecided: the nearest point is an end, or no segment)."""
    pts = [line[0]]
    for q in line[1:]:
        if q != pts[-1]:
            pts.append(q)
    if len(pts) < 2:
        return None
    best, seg, along = math.inf, 0, 0.0
    for i in range(len(pts) - 1):
        d, t = seg_dist2(pts[i], pts[i + 1], p)
        if d < best:
            best, seg, along = d, i, t
    if best <= TOLERANCE * TOLERANCE:
        return True
    if (seg == 0 and along <= 0) or (seg + 1 == len(pts) - 1 and along >= 1):
        return None
    if 0 < along < 1:
        return cross(pts[seg], pts[seg + 1], p) > 0
    v = seg if along <= 0 else seg + 1
    u, w = pts[v - 1], pts[v + 1]
    r_in, r_out = cross(u, pts[v], p) > 0, cross(pts[v], w, p) > 0
    return (r_in and r_out) if cross(u, pts[v], w) > 0 else (r_in or r_out)


def signed_area(ring):
    return sum(ring[i][0] * ring[(i + 1) % len(ring)][1] - ring[(i + 1) % len(ring)][0] * ring[i][1] for i in range(len(ring)))


def meet(a, b, c, d):
    rx, ry, qx, qy = b[0] - a[0], b[1] - a[1], d[0] - c[0], d[1] - c[1]
    den = rx * qy - ry * qx
    if den == 0:
        return None
    wx, wy = c[0] - a[0], c[1] - a[1]
    s, u = (wx * qy - wy * qx) / den, (wx * ry - wy * rx) / den
    slack = 1e-9
    if not (-slack <= s <= 1 + slack and -slack <= u <= 1 + slack):
        return None
    return min(1.0, max(0.0, s)), min(1.0, max(0.0, u))


def close_along_border(line, border):
    pts = [line[0]]
    for q in line[1:]:
        if q != pts[-1]:
            pts.append(q)
    if len(pts) < 2:
        return []

    def carried(frm, end):
        dx, dy = end[0] - frm[0], end[1] - frm[1]
        length = math.hypot(dx, dy)
        return (end[0] + dx / length * 20000.0, end[1] + dy / length * 20000.0)

    path = [carried(pts[1], pts[0])] + pts + [carried(pts[-2], pts[-1])]
    hits = []
    n = len(border)
    for i in range(len(path) - 1):
        a, b = path[i], path[i + 1]
        for j in range(n):
            m = meet(a, b, border[j], border[(j + 1) % n])
            if m:
                s, u = m
                hits.append((i + s, j, u, (a[0] + s * (b[0] - a[0]), a[1] + s * (b[1] - a[1]))))
    if len(hits) < 2:
        return []
    hits.sort(key=lambda h: h[0])
    first, last = hits[0], hits[-1]
    if math.hypot(first[3][0] - last[3][0], first[3][1] - last[3][1]) < 1e-6:
        return []
    along = [first[3]] + [path[k] for k in range(int(first[0]) + 1, min(int(last[0]), len(path) - 1) + 1)] + [last[3]]

    def walk(forward):
        out = list(along)
        frm, to = last, first
        if forward:
            if to[1] == frm[1] and to[2] >= frm[2]:
                return out
            k = (frm[1] + 1) % n
            for _ in range(n):
                out.append(border[k])
                if k == to[1]:
                    break
                k = (k + 1) % n
        else:
            if to[1] == frm[1] and to[2] <= frm[2]:
                return out
            k = frm[1]
            for _ in range(n):
                out.append(border[k])
                if k == (to[1] + 1) % n:
                    break
                k = (k + n - 1) % n
        return out

    region = walk(True)
    return region if signed_area(region) > 0 else walk(False)


class Regions:
    def __init__(self, areas, border):
        self.areas = []
        for rank, points, closed in areas:
            pts = [plane(lat, lon) for lat, lon in points]
            if len(pts) < 2:
                continue
            region = [] if closed else close_along_border(pts, border)
            self.areas.append((rank, pts, closed, region))
        self.ranks = sorted({a[0] for a in self.areas})

    def holds(self, rank, p):
        nearest, best = None, math.inf
        for r, pts, closed, region in self.areas:
            if r != rank:
                continue
            if closed:
                if ring_contains(pts, p):
                    return True
                continue
            d = min(seg_dist2(pts[i], pts[i + 1], p)[0] for i in range(len(pts) - 1)) if len(pts) > 1 else math.inf
            if d < best:
                best, nearest = d, (pts, region)
        if nearest is None:
            return False
        side = right_of_line(nearest[0], p)
        if side is None and nearest[1]:
            side = ring_contains(nearest[1], p, nonzero=True)
        return side is True

    def highest(self, p, limit=1000):
        for r in reversed(self.ranks):
            if r < limit and self.holds(r, p):
                return r
        return -1


# ---- the products ----

def minute_degrees(value):
    whole = math.floor(value)
    minutes = round((value - whole) * 60.0)
    if minutes >= 60:
        minutes, whole = minutes - 60, whole + 1
    return round(whole + minutes / 60.0, 6)


def point(token):
    if len(token) != 8 or not token.isdigit():
        return None
    lat, lon = int(token[:4]) / 100, int(token[4:]) / 100
    if lon < 50:
        lon += 100
    return (lat, lon) if 0 < lat < 90 else None


def areas_of(lines, levels_of):
    """Areas (level, points, closed) of a section's lines: a level word and points, continued
    on lines that start with a blank; 99999999 breaks."""
    groups = []
    for line in lines:
        if not line.strip() or "..." in line:
            continue
        if line[0] != " ":
            words = line.split()
            level = levels_of(words)
            groups.append([level, []])
            tokens = words[len(level.split()):] if level else []
        elif groups:
            tokens = line.split()
        else:
            continue
        groups[-1][1].extend(tokens)
    out = []
    for level, tokens in groups:
        if level is None:
            continue
        pts, bad = [], False
        for t in tokens + ["99999999"]:
            if t == "99999999":
                if not bad and len(pts) >= 2:
                    closed = pts[0] == pts[-1]
                    out.append((level, pts[:-1] if closed else pts, closed))
                pts, bad = [], False
                continue
            p = point(t)
            if p is None:
                bad = True
            else:
                pts.append(p)
    return out


def products_of(path):
    text = open(path, encoding="latin-1").read()
    parts = re.split(r"(?m)^(?=\s*WUUS\d\d\s+KWNS)", text)
    return [p for p in parts if p.strip()]


def read_product(text):
    lines = [l.upper() for l in text.splitlines()]
    day = re.search(r"(?m)^\s*DAY (\d)(-\d)? CONVECTIVE OUTLOOK", "\n".join(lines))
    issue = re.search(r"(?m)^\s*(\d{3,4}) (AM|PM) ([A-Z]{3}) [A-Z]{3} ([A-Z]{3}) +(\d{1,2}) (\d{4})", "\n".join(lines))
    valid = re.search(r"VALID TIME (\d{6})Z\s*-\s*\d{6}Z", "\n".join(lines))
    if not day or day.group(2) or not issue or not valid or issue.group(4) not in MONTHS:
        return None
    hhmm = int(issue.group(1))
    hour = hhmm // 100 % 12 + (12 if issue.group(2) == "PM" else 0)
    local = dt.datetime(int(issue.group(6)), MONTHS.index(issue.group(4)) + 1, int(issue.group(5)), hour, hhmm % 100)
    issued_utc = local - dt.timedelta(hours=ZONES.get(issue.group(3), 0))
    vd, vh, vm = int(valid.group(1)[:2]), int(valid.group(1)[2:4]), int(valid.group(1)[4:])
    year, month = issued_utc.year, issued_utc.month
    if vd < issued_utc.day - 15:
        month += 1
        if month > 12:
            year, month = year + 1, 1
    valid_utc = dt.datetime(year, month, vd, vh, vm)
    joined = lines
    cat_at = next((i for i, l in enumerate(joined) if "CATEGORICAL OUTLOOK POINTS" in l), None)
    prob_at = next((i for i, l in enumerate(joined) if "PROBABILISTIC OUTLOOK POINTS" in l), None)
    categorical, tornado = [], None
    if cat_at is not None:
        section = []
        for l in joined[cat_at + 1:]:
            if l.startswith("&&"):
                break
            if l.strip() and "..." not in l and l[0] != " " and not re.match(r"^[A-Z ]+ +\d", l):
                break
            section.append(l)

        def category(words):
            for n in (2, 1):
                w = " ".join(words[:n])
                if w in CATEGORIES or w == "SEE TEXT":
                    return w
            return None
        for level, pts, closed in areas_of(section, category):
            rank = 1 if level == "SEE TEXT" else CATEGORIES.index(level)
            categorical.append((rank, [(minute_degrees(a), minute_degrees(b)) for a, b in pts], closed))
    if prob_at is not None:
        end = cat_at if cat_at is not None and cat_at > prob_at else len(joined)
        section, inside = [], False
        for l in joined[prob_at + 1:end]:
            heading = re.match(r"^\s*\.\.\.\s*(.*?)\s*\.\.\.\s*$", l)
            if heading:
                inside = heading.group(1) == "TORNADO"
                if inside:
                    tornado = []
                continue
            if l.startswith("&&"):
                inside = False
                continue
            if inside:
                section.append(l)

        def level(words):
            w = words[0]
            if w == "SIGN" or re.fullmatch(r"0\.\d\d", w) and w != "0.00":
                return w
            return None
        if tornado is not None:
            for lv, pts, closed in areas_of(section, level):
                rank = 100 if lv == "SIGN" else int(lv[2:])
                tornado.append((rank, pts, closed))
        synthetic = "SYNTHETIC PRODUCT" in "\n".join(joined)
        if synthetic and not tornado:
            tornado = None
    return {"day": int(day.group(1)), "valid": valid_utc, "categorical": categorical if categorical else None,
            "tornado": tornado}


def main():
    rows = spc_peer.read_tornadoes(sys.argv[1])
    counties = []
    for line in open(sys.argv[2], encoding="latin-1"):
        line = line.rstrip("\r\n")
        if len(line) < 58:
            continue
        fips = int(line[:5])
        state = fips // 1000
        if not (1 <= state <= 56) or state in (2, 3, 7, 14, 15, 43, 52):
            continue
        pts = []
        for at in range(57, len(line) - 8, 9):
            la, lo = float(line[at:at + 4]), float(line[at + 4:at + 9])
            pts.append((math.floor(la / 100) + (la - math.floor(la / 100) * 100) / 60,
                        -(math.floor(lo / 100) + (lo - math.floor(lo / 100) * 100) / 60)))
        if len(pts) >= 3:
            counties.append(pts)
    border, best = None, 0
    lines = open(sys.argv[3], encoding="latin-1").read().splitlines()
    i = 0
    while i < len(lines):
        words = lines[i].split()
        i += 1
        if len(words) == 3 and words[2].isdigit():
            count = int(words[2])
            ring = [plane(*map(float, l.split(",")[:2])) for l in lines[i:i + count]] if words[:2] == ["COUNTRY", "USA"] else []
            i += count
            if len(ring) >= 3 and abs(signed_area(ring)) > best:
                border, best = ring, abs(signed_area(ring))
    lat, lon = spc_peer.cell_centres()
    inside = np.zeros(len(lat), dtype=bool)
    for ring in counties:
        r = np.array(ring)
        near = (lat >= r[:, 0].min()) & (lat <= r[:, 0].max()) & (lon >= r[:, 1].min()) & (lon <= r[:, 1].max())
        cells = np.flatnonzero(near & ~inside)
        if len(cells) == 0:
            continue
        hit = np.zeros(len(cells), dtype=bool)
        for k in range(len(r)):
            (alat, alon), (blat, blon) = r[k - 1], r[k]
            crosses = (alat > lat[cells]) != (blat > lat[cells])
            with np.errstate(divide="ignore", invalid="ignore"):
                x = alon + (lat[cells] - alat) * (blon - alon) / (blat - alat)
            hit ^= crosses & (x > lon[cells])
        inside[cells[hit]] = True
    land = list(np.flatnonzero(inside))
    centres = spc_peer.unit(lat[land], lon[land])
    planes = [plane(lat[c], -lon[c]) for c in land]
    outlooks = {}
    for path in sys.argv[4:]:
        for text in products_of(path):
            p = read_product(text)
            if p is None or p["day"] != 1 or not 1950 <= (p["valid"] - dt.timedelta(hours=6)).year <= 2049:
                continue
            cst = p["valid"] - dt.timedelta(hours=6)
            key = (cst.date(), cst.hour * 100 + cst.minute)
            old = outlooks.get(key, {})
            outlooks[key] = {"categorical": p["categorical"] if p["categorical"] is not None else old.get("categorical"),
                             "tornado": p["tornado"] if p["tornado"] is not None else old.get("tornado")}
    for (date, time), o in sorted(outlooks.items()):
        day_rows = [r for r in rows if spc_peer.convective_day(r["cst"]) == date]
        if not day_rows:
            continue
        observed = np.zeros(len(land), dtype=bool)
        for r in day_rows:
            a = spc_peer.unit(np.array(r["start"][0]), np.array(r["start"][1]))
            b = spc_peer.unit(np.array(r["end"][0]), np.array(r["end"][1]))
            observed |= spc_peer.arc_distance_km(centres, a, b) <= 25 * spc_peer.MILE_KM
        utc = "%04d" % ((time + 600) % 2400)
        sections = []
        if o["categorical"]:
            sections.append(("categorical", o["categorical"]))
        if o["tornado"] is not None:
            sections.append(("tornado", o["tornado"]))
        for kind, areas in sections:
            regions = Regions(areas, border)
            limit = 100 if kind == "tornado" else 1000
            ranks = list(range(6)) if kind == "categorical" else sorted({a[0] for a in areas if a[0] < 100})
            at_cells = [regions.highest(q, limit) for q in planes]
            starts = [regions.highest(plane(r["start"][0], -r["start"][1]), limit) for r in day_rows]
            for rank in ranks:
                f = np.array([h >= rank for h in at_cells])
                name = CATEGORIES[rank] if kind == "categorical" else "%d%%" % rank
                print(date.isoformat(), utc, name, int((f & observed).sum()), int((~f & observed).sum()),
                      int((f & ~observed).sum()), int((~f & ~observed).sum()), sum(1 for h in starts if h >= rank))
            if kind == "tornado" and any(a[0] == 100 for a in areas):
                f = np.array([regions.holds(100, q) for q in planes])
                significant = np.zeros(len(land), dtype=bool)
                for r in day_rows:
                    if r["mag"] >= 2:
                        a = spc_peer.unit(np.array(r["start"][0]), np.array(r["start"][1]))
                        b = spc_peer.unit(np.array(r["end"][0]), np.array(r["end"][1]))
                        significant |= spc_peer.arc_distance_km(centres, a, b) <= 25 * spc_peer.MILE_KM
                print(date.isoformat(), utc, "SIGN", int((f & significant).sum()), int((~f & significant).sum()),
                      int((f & ~significant).sum()), int((~f & ~significant).sum()), -1)


if __name__ == "__main__":
    main()
