# SPDX-License-Identifier: MIT
"""Prints the named arrays of a peer's .npz file, one value per line, each array flattened in
row-major order: usage: npz_text.py FILE.npz NAME..."""

import sys

import numpy as np


def main():
    arrays = np.load(sys.argv[1])
    for name in sys.argv[2:]:
        for value in np.ravel(arrays[name]):
            print(repr(float(value)))


if __name__ == "__main__":
    main()
