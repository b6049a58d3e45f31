# SPDX-License-Identifier: MIT
"""The tornadoes inside watches, from SAW products and the database CSV: usage: watch_peer.py
TORNADO_CSV_OR_ZIP YYYY-MM SAW_FILE...; prints a line per watch "NUMBER TYPE SEGMENTS TORNADOES"
(the tornado segments whose start lies in the watch's LAT...LON polygon while it is in force,
and the tornadoes whose first segment's start does), then "total TORNADOES IN_TORNADO_WATCH
IN_ANY_WATCH" over the tornadoes of the month. The products give day and time only: year and
month are those given (a valid day well before the issue day lies in the next month); a valid
start before the issue is the issue; a cancellation ends its watch at its own issue time, a
replacement ends the watch it replaces at its own start. Times UTC, taken to CST (6 hours
back); a polygon is judged on the polar stereographic plane true at 45 N about 97.5 W."""

import datetime as dt
import math
import re
import sys

import spc_peer


def plane(lat, lon):
    rho = math.tan(math.pi / 4 - math.radians(lat) / 2)
    d = math.radians(lon + 97.5)
    return rho * math.sin(d), rho * math.cos(d)


def inside(ring, p):
    x, y = p
    hit = False
    for i in range(len(ring)):
        ax, ay = ring[i - 1]
        bx, by = ring[i]
        if (ay > y) != (by > y) and ax + (y - ay) * (bx - ax) / (by - ay) > x:
            hit = not hit
    return hit


def moment(year, month, ddhhmm, after=None):
    day, hour, minute = int(ddhhmm[:2]), int(ddhhmm[2:4]), int(ddhhmm[4:6])
    if after is not None and day < after.day - 15:
        month += 1
        if month > 12:
            year, month = year + 1, 1
    return dt.datetime(year, month, day, hour, minute)


def main():
    rows = spc_peer.read_tornadoes(sys.argv[1])
    year, month = (int(v) for v in sys.argv[2].split("-"))
    watches = []
    cancellations = []
    for path in sys.argv[3:]:
        text = open(path, encoding="latin-1").read()
        issued = re.search(r"SPC AWW (\d{6})", text)
        if not issued:
            continue
        issue = moment(year, month, issued.group(1))
        cancel = re.search(r"WW (\d+) (TORNADO|SEVERE TSTM) CANCELLED", text)
        if cancel:
            cancellations.append((int(cancel.group(1)), issue))
            continue
        head = re.search(r"WW (\d+) (TORNADO|SEVERE TSTM) .*?(\d{6})Z - (\d{6})Z", text)
        corners = re.search(r"LAT\.\.\.LON((?: \d{8})+)", text)
        start = max(moment(year, month, head.group(3), issue), issue)
        ring = []
        for point in corners.group(1).split():
            lat, lon = int(point[:4]) / 100, int(point[4:]) / 100
            ring.append(plane(lat, -(lon + 100 if lon < 50 else lon)))
        replaces = re.search(r"REPLACES WW (\d+)", text)
        watches.append({"number": int(head.group(1)), "type": head.group(2), "start": start,
                         "end": moment(year, month, head.group(4), issue), "ring": ring,
                         "replaces": int(replaces.group(1)) if replaces else None})
    for number, when in cancellations:
        for w in watches:
            if w["number"] == number and w["start"] <= when:
                w["end"] = min(w["end"], when)
    for w in watches:
        if w["replaces"] is not None:
            for old in watches:
                if old["number"] == w["replaces"]:
                    old["end"] = min(old["end"], w["start"])
    # UTC to CST.
    for w in watches:
        w["start"] -= dt.timedelta(hours=6)
        w["end"] -= dt.timedelta(hours=6)
    tornadoes = {}
    for r in rows:
        key = (r["cst"].year, r["om"])
        if key not in tornadoes or r["cst"] < tornadoes[key]["cst"]:
            tornadoes[key] = r
    for w in watches:
        def holds(r, w=w):
            return w["start"] <= r["cst"] <= w["end"] and inside(w["ring"], plane(*r["start"]))
        segments = sum(1 for r in rows if holds(r))
        whole = sum(1 for r in tornadoes.values() if holds(r))
        print(w["number"], w["type"].replace(" ", "_"), segments, whole)
    month_tornadoes = [r for r in tornadoes.values() if r["cst"].year == year and r["cst"].month == month]
    in_tornado = sum(1 for r in month_tornadoes if any(
        w["type"] == "TORNADO" and w["start"] <= r["cst"] <= w["end"] and inside(w["ring"], plane(*r["start"]))
        for w in watches))
    in_any = sum(1 for r in month_tornadoes if any(
        w["start"] <= r["cst"] <= w["end"] and inside(w["ring"], plane(*r["start"])) for w in watches))
    print("total", len(month_tornadoes), in_tornado, in_any)


if __name__ == "__main__":
    main()
