# SPDX-License-Identifier: MIT
"""The practically perfect hindcasts of every convective day of a year of tornadoes, from the
database CSV: usage: pph_year_peer.py TORNADO_CSV_OR_ZIP YEAR [OUT.npy]; prints the highest value
of the year, its date and its cell; OUT.npy receives the days x cells fields."""

import datetime as dt
import sys

import numpy as np

import spc_peer


def main():
    rows = spc_peer.read_tornadoes(sys.argv[1])
    year = int(sys.argv[2])
    first = dt.date(year, 1, 1)
    days = (dt.date(year + 1, 1, 1) - first).days
    cells = [[] for _ in range(days)]
    starts = np.array([r["start"] for r in rows])
    on_grid = spc_peer.cell_of(starts[:, 0], starts[:, 1])
    for r, cell in zip(rows, on_grid):
        index = (spc_peer.convective_day(r["cst"]) - first).days
        if 0 <= index < days and cell >= 0:
            cells[index].append(cell)
    fields = np.array([spc_peer.hindcast(c) if c else np.zeros(spc_peer.COLUMNS * spc_peer.ROWS) for c in cells])
    day, cell = np.unravel_index(np.argmax(fields), fields.shape)
    print("highest", repr(float(fields[day, cell])), (first + dt.timedelta(days=int(day))).isoformat(), int(cell))
    if len(sys.argv) > 3:
        np.save(sys.argv[3], fields)


if __name__ == "__main__":
    main()
