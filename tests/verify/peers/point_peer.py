# SPDX-License-Identifier: MIT
"""The tornado days of a point, from the database CSV: usage: point_peer.py TORNADO_CSV_OR_ZIP LAT
LON MILES FIRST_YEAR LAST_YEAR; prints for every CST date with a tornado segment whose straight
track (the great-circle arc from start to end) comes within MILES of the point a line
"DATE om:distance_km om:distance_km ...", in date order."""

import sys

import numpy as np

import spc_peer


def main():
    rows = spc_peer.read_tornadoes(sys.argv[1])
    lat, lon, miles = float(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4])
    first, last = int(sys.argv[5]), int(sys.argv[6])
    rows = [r for r in rows if first <= r["cst"].year <= last]
    here = spc_peer.unit(np.array(lat), np.array(lon))
    a = spc_peer.unit(np.array([r["start"][0] for r in rows]), np.array([r["start"][1] for r in rows]))
    b = spc_peer.unit(np.array([r["end"][0] for r in rows]), np.array([r["end"][1] for r in rows]))
    distances = spc_peer.point_to_arcs_km(here, a, b)
    days = {}
    for r, km in zip(rows, distances):
        if km <= miles * spc_peer.MILE_KM:
            days.setdefault(r["cst"].date(), []).append((r["cst"], r["om"], float(km)))
    for day in sorted(days):
        print(day.isoformat(), " ".join("%d:%.6f" % (om, km) for _, om, km in sorted(days[day])))


if __name__ == "__main__":
    main()
