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
probabilities to the hundredth of a degree. Areas are judged as closure_peer judges them (the
open lines' areas found by splitting the national outline of FIGMAP.DAT with shapely)."""

import datetime as dt
import math
import re
import sys

import numpy as np

import spc_peer
from closure_peer import Regions, national_outline, plane

CATEGORIES = ["TSTM", "MRGL", "SLGT", "ENH", "MDT", "HIGH"]
MONTHS = ["JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"]
ZONES = {"CDT": -5, "EST": -5, "CST": -6, "MDT": -6, "EDT": -4, "MST": -7, "PDT": -7, "PST": -8}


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


def probability_section(lines, start, end, hazard):
    """The lines of a hazard's section (its heading, "TORNADO") among lines[start:end] of the
    probabilistic points; None when the product has no such section."""
    section, inside = None, False
    for l in lines[start:end]:
        heading = re.match(r"^\s*\.\.\.\s*(.*?)\s*\.\.\.\s*$", l)
        if heading:
            inside = heading.group(1) == hazard
            if inside:
                section = []
            continue
        if l.startswith("&&"):
            inside = False
            continue
        if inside:
            section.append(l)
    return section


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
        section = probability_section(joined, prob_at + 1, end, "TORNADO")
        if section is not None:
            tornado = []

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
    territory = national_outline(sys.argv[3])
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
            regions = Regions(areas, territory)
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
                f = np.array([regions.holds(100, q) is True for q in planes])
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
