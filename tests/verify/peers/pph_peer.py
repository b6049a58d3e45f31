# SPDX-License-Identifier: MIT
"""The practically perfect hindcast of one convective day of tornadoes, from the database CSV:
usage: pph_peer.py TORNADO_CSV_OR_ZIP YYYY-MM-DD; prints one value per cell, row by row from the
north-west cell, then the highest value and its cell."""

import datetime as dt
import sys

import numpy as np

import spc_peer


def main():
    rows = spc_peer.read_tornadoes(sys.argv[1])
    day = dt.date.fromisoformat(sys.argv[2])
    starts = np.array([r["start"] for r in rows if spc_peer.convective_day(r["cst"]) == day])
    cells = spc_peer.cell_of(starts[:, 0], starts[:, 1])
    field = spc_peer.hindcast(cells[cells >= 0])
    for value in field:
        print(repr(float(value)))
    top = int(np.argmax(field))
    print("highest", repr(float(field[top])), top, len(starts), len(np.unique(cells[cells >= 0])))


if __name__ == "__main__":
    main()
