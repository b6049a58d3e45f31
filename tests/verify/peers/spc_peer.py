# SPDX-License-Identifier: MIT
"""An independent reading of the SPC tornado database CSV and of the 80 km EPSG:5070 grid,
written from their published definitions, for checking stormap-verify against: the CSV rows
the importer keeps (docs/IMPORT.md), the Albers equal-area projection of EPSG:5070 on GRS80
(Snyder, Map Projections - A Working Manual, 1987, eqs. 14-1 to 14-4 and 3-12, 3-16) and
great-circle distances on a sphere of 6371 km."""

import csv
import datetime as dt
import io
import math
import zipfile

import numpy as np

EARTH_KM = 6371.0
MILE_KM = 1.609344

# EPSG:5070: NAD83 / Conus Albers.
A = 6378137.0
F = 1 / 298.257222101
E2 = F * (2 - F)
E = math.sqrt(E2)
LAT0, LAT1, LAT2, LON0 = 23.0, 29.5, 45.5, -96.0

# The grid: 80 km cells, west edge x -2,560 km, north edge y 3,360 km, 63 x 41 cells.
CELL = 80000.0
WEST_CELL, NORTH_CELL, COLUMNS, ROWS = -32, 42, 63, 41


def _q(phi):
    s = np.sin(phi)
    return (1 - E2) * (s / (1 - E2 * s * s) - (1 / (2 * E)) * np.log((1 - E * s) / (1 + E * s)))


def _m(phi):
    s = np.sin(phi)
    return np.cos(phi) / np.sqrt(1 - E2 * s * s)


_P0, _P1, _P2 = (math.radians(v) for v in (LAT0, LAT1, LAT2))
_N = (_m(_P1) ** 2 - _m(_P2) ** 2) / (_q(_P2) - _q(_P1))
_C = _m(_P1) ** 2 + _N * _q(_P1)
_RHO0 = A * np.sqrt(_C - _N * _q(_P0)) / _N


def albers(lat, lon):
    """EPSG:5070 x, y in metres of latitudes and longitudes (degrees, east positive)."""
    phi = np.radians(np.asarray(lat, dtype=float))
    theta = _N * np.radians(np.asarray(lon, dtype=float) - LON0)
    rho = A * np.sqrt(_C - _N * _q(phi)) / _N
    return rho * np.sin(theta), _RHO0 - rho * np.cos(theta)


def albers_inverse(x, y):
    """Latitudes and longitudes (degrees) of EPSG:5070 positions."""
    x = np.asarray(x, dtype=float)
    y = np.asarray(y, dtype=float)
    rho = np.hypot(x, _RHO0 - y)
    theta = np.arctan2(x, _RHO0 - y)
    q = (_C - rho * rho * _N * _N / (A * A)) / _N
    phi = np.arcsin(q / 2)
    for _ in range(20):
        s = np.sin(phi)
        phi = phi + (1 - E2 * s * s) ** 2 / (2 * np.cos(phi)) * (
            q / (1 - E2) - s / (1 - E2 * s * s) + (1 / (2 * E)) * np.log((1 - E * s) / (1 + E * s)))
    return np.degrees(phi), LON0 + np.degrees(theta / _N)


def cell_of(lat, lon):
    """Cell numbers (row-major from the north-west; -1 off the grid) of points."""
    x, y = albers(lat, lon)
    column = np.floor(x / CELL).astype(int) - WEST_CELL
    row = NORTH_CELL - 1 - np.floor(y / CELL).astype(int)
    inside = (column >= 0) & (column < COLUMNS) & (row >= 0) & (row < ROWS)
    return np.where(inside, row * COLUMNS + column, -1)


def cell_centres():
    """Latitudes and longitudes of every cell's centre, row-major from the north-west."""
    column = np.arange(COLUMNS * ROWS) % COLUMNS
    row = np.arange(COLUMNS * ROWS) // COLUMNS
    return albers_inverse((WEST_CELL + column + 0.5) * CELL, (NORTH_CELL - row - 0.5) * CELL)


def unit(lat, lon):
    phi, lam = np.radians(lat), np.radians(lon)
    return np.stack([np.cos(phi) * np.cos(lam), np.cos(phi) * np.sin(lam), np.sin(phi)], axis=-1)


def arc_distance_km(p, a, b):
    """Distances (km) from the points p (n x 3 unit vectors) to the great-circle arc a-b."""
    def gc(u, v):
        return EARTH_KM * np.arctan2(np.linalg.norm(np.cross(u, v), axis=-1), np.sum(u * v, axis=-1))
    ends = np.minimum(gc(p, a), gc(p, b))
    normal = np.cross(a, b)
    length = np.linalg.norm(normal)
    if length == 0:
        return gc(p, a)
    n = normal / length
    across = p @ n
    foot = p - np.outer(across, n)
    within = (np.cross(a, foot) @ n >= 0) & (np.cross(foot, b) @ n >= 0)
    cross_track = EARTH_KM * np.arctan2(np.abs(across), np.linalg.norm(foot, axis=-1))
    return np.where(within, cross_track, ends)


def point_to_arcs_km(p, a, b):
    """Distances (km) from one point p (a unit vector) to each great-circle arc a[i]-b[i]."""
    def gc(u, v):
        return EARTH_KM * np.arctan2(np.linalg.norm(np.cross(u, v), axis=-1), np.sum(u * v, axis=-1))
    ends = np.minimum(gc(p[None, :], a), gc(p[None, :], b))
    normal = np.cross(a, b)
    length = np.linalg.norm(normal, axis=-1)
    single = length == 0
    n = normal / np.where(single, 1, length)[:, None]
    across = n @ p
    foot = p[None, :] - across[:, None] * n
    within = (np.sum(np.cross(a, foot) * n, axis=-1) >= 0) & (np.sum(np.cross(foot, b) * n, axis=-1) >= 0)
    cross_track = EARTH_KM * np.arctan2(np.abs(across), np.linalg.norm(foot, axis=-1))
    return np.where(single, gc(p[None, :], a), np.where(within, cross_track, ends))


def read_tornadoes(path):
    """The tornado segments the importer keeps, as a list of dicts: every row but the whole-
    track rows of multi-state tornadoes (sn 0, sg 1) and rows without a start; times in CST
    (tz 9 is GMT, six hours later; every other zone is taken as CST); positions as the CSV
    gives them, west negative; no end point when elat or elon is 0."""
    if str(path).endswith(".zip"):
        with zipfile.ZipFile(path) as z:
            text = z.read(z.namelist()[0]).decode("latin-1")
    else:
        with open(path, encoding="latin-1") as f:
            text = f.read()
    rows = []
    for r in csv.DictReader(io.StringIO(text)):
        if r["sn"] == "0" and r["sg"] == "1":
            continue
        slat, slon = float(r["slat"]), float(r["slon"])
        if slat <= 0 or slon >= 0:
            continue
        moment = dt.datetime.strptime(r["date"] + " " + r["time"][:5], "%Y-%m-%d %H:%M")
        if r["tz"] == "9":
            moment -= dt.timedelta(hours=6)
        elat, elon = float(r["elat"]), float(r["elon"])
        start = (slat, slon)
        end = (elat, elon) if elat > 0 and elon < 0 else start
        rows.append({"om": int(r["om"]), "cst": moment, "mag": int(r["mag"]), "start": start, "end": end,
                     "stf": int(r["stf"]), "counties": [int(r[k]) for k in ("f1", "f2", "f3", "f4")]})
    return rows


def convective_day(moment):
    """The date of the 12 UTC (06:00 CST) that begins the convective day of a CST moment."""
    return (moment - dt.timedelta(hours=6)).date()


def hindcast(report_cells, sigma=1.5):
    """The practically perfect hindcast of a set of cells: for every cell, the sum over the
    report cells of exp(-d^2 / (2 sigma^2)) / (2 pi sigma^2), d in cells."""
    cells = np.unique(np.asarray(report_cells, dtype=int))
    column = np.arange(COLUMNS * ROWS) % COLUMNS
    row = np.arange(COLUMNS * ROWS) // COLUMNS
    dc = column[:, None] - (cells % COLUMNS)[None, :]
    dr = row[:, None] - (cells // COLUMNS)[None, :]
    return (np.exp(-(dc * dc + dr * dr) / (2 * sigma * sigma)) / (2 * np.pi * sigma * sigma)).sum(axis=1)
