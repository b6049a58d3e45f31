# SPDX-License-Identifier: MIT
"""The tornado-day climatology of the 80 km grid, from the database CSV: usage:
climatology_peer.py TORNADO_CSV_OR_ZIP FIRST_YEAR LAST_YEAR MILES [OUT.npz]. For every cell, the
CST dates of the whole years FIRST to LAST with a tornado segment whose straight track (the
great-circle arc from start to end) comes within MILES of the cell's centre; prints the mean
days per year of each cell, row by row from the north-west, then the highest and its cell. With
OUT.npz also writes "annual" (that field), "smoothed" (it smoothed by the Gaussian of 1.5
cells over the whole grid) and "daily" (366 x cells: the share of the years whose calendar day
had such a date, smoothed over the circle of 366 days by the Gaussian of 15 days, normalised,
then in space by the Gaussian of 1.5 cells)."""

import datetime as dt
import sys

import numpy as np

import spc_peer

CELLS = spc_peer.COLUMNS * spc_peer.ROWS


def calendar_day(day):
    """1-366 in a leap year's calendar: 29 February is day 60 of every year."""
    return (dt.date(2000, day.month, day.day) - dt.date(2000, 1, 1)).days + 1


def smooth_space(field, sigma=1.5):
    column = np.arange(CELLS) % spc_peer.COLUMNS
    row = np.arange(CELLS) // spc_peer.COLUMNS
    d2 = (column[:, None] - column[None, :]) ** 2 + (row[:, None] - row[None, :]) ** 2
    weights = np.exp(-d2 / (2 * sigma * sigma)) / (2 * np.pi * sigma * sigma)
    return field @ weights.T


def smooth_time(series, sigma=15.0):
    k = np.arange(-183, 183)
    w = np.exp(-k * k / (2 * sigma * sigma))
    w /= w.sum()
    out = np.zeros_like(series)
    for offset, weight in zip(k, w):
        out += weight * np.roll(series, -offset, axis=0)
    return out


def main():
    rows = spc_peer.read_tornadoes(sys.argv[1])
    first, last, miles = int(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4])
    km = miles * spc_peer.MILE_KM
    lat, lon = spc_peer.cell_centres()
    centres = spc_peer.unit(lat, lon)
    pairs = set()
    for r in rows:
        if not first <= r["cst"].year <= last:
            continue
        a = spc_peer.unit(np.array(r["start"][0]), np.array(r["start"][1]))
        b = spc_peer.unit(np.array(r["end"][0]), np.array(r["end"][1]))
        # Only the cells within a few degrees can be near: the rest need not be measured.
        near = np.flatnonzero((np.abs(lat - r["start"][0]) < 6) & (np.abs(lon - r["start"][1]) < 8))
        for cell in near[spc_peer.arc_distance_km(centres[near], a, b) <= km]:
            pairs.add((int(cell), r["cst"].date()))
    years = last - first + 1
    annual = np.zeros(CELLS)
    daily = np.zeros((366, CELLS))
    for cell, day in pairs:
        annual[cell] += 1
        daily[calendar_day(day) - 1, cell] += 1
    annual /= years
    occurs = np.zeros(366)
    day = dt.date(first, 1, 1)
    while day.year <= last:
        occurs[calendar_day(day) - 1] += 1
        day += dt.timedelta(days=1)
    daily /= occurs[:, None]
    for value in annual:
        print(repr(float(value)))
    top = int(np.argmax(annual))
    print("highest", repr(float(annual[top])), top)
    if len(sys.argv) > 5:
        np.savez(sys.argv[5], annual=annual, smoothed=smooth_space(annual),
                 daily=smooth_space(smooth_time(daily)))


if __name__ == "__main__":
    main()
