#!/usr/bin/env bash
# Times stormap-verify beside a short numpy implementation of the same computation (the peers
# of tests/verify/peers, which read the database CSV themselves), on the whole tornado database:
#   bash bench/verify_bench.sh BUILD_DIR [RUNS]      (default 5)
# Two computations: the 1950-2022 tornado climatology (days per year within 25 miles of every
# cell, and the smoothed probability of each day of the year) and a year of daily practically
# perfect hindcasts (2011). Each is run RUNS times, the program and the peer in turn; the
# median wall-clock seconds of each and their ratio are printed. Needs ../shared/data and a
# python3 with numpy (Debian's python3-numpy).
set -euo pipefail
build=$(cd "${1:?usage: verify_bench.sh BUILD_DIR [RUNS]}" && pwd)
runs=${2:-5}
here=$(cd "$(dirname "$0")/.." && pwd)
data="$here/../shared/data/spc/database/1950-2022_torn.csv.zip"
peers="$here/tests/verify/peers"
verify="$build/src/verify/stormap-verify"
python=/usr/bin/python3
[ -x "$python" ] && "$python" -c "import numpy" 2>/dev/null || python=python3
[ -f "$data" ] || { echo "verify_bench: $data is absent" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/inst/data"
printf 'data/\ngrids/\nimages/\n' >"$work/inst/stormap.cfg"
"$build/tools/import/stormap-import" --quiet reports --data "$work/inst/data" "$data"

seconds() {  # the wall-clock seconds of a command, its output thrown away
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s%N)
  awk -v a="$start" -v b="$end" 'BEGIN {printf "%.4f\n", (b - a) / 1e9}'
}

median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

compare() {  # name, then the program's command and the peer's command separated by --
  local name=$1
  shift
  local program=() peer=()
  while [ "$1" != "--" ]; do program+=("$1"); shift; done
  shift
  peer=("$@")
  local a=() b=()
  for _ in $(seq "$runs"); do
    a+=("$(seconds "${program[@]}")")
    b+=("$(seconds "${peer[@]}")")
  done
  local ma mb
  ma=$(printf '%s\n' "${a[@]}" | median)
  mb=$(printf '%s\n' "${b[@]}" | median)
  printf '%-44s stormap-verify %6.3f s   numpy %7.3f s   ratio %.1f x\n' "$name" "$ma" "$mb" "$(awk -v a="$ma" -v b="$mb" 'BEGIN {print b / a}')"
}

cd "$peers"
compare "climatology 1950-2022, daily and smoothed" \
  "$verify" climatology --dir "$work/inst" --from 1950-01-01 --to 2022-12-31 --daily --smooth --output "$work/c.tif" -- \
  "$python" climatology_peer.py "$data" 1950 2022 25 "$work/c.npz"
compare "daily hindcasts of 2011 (365 days)" \
  "$verify" pph --dir "$work/inst" --from 2011-01-01 --to 2011-12-31 --output "$work/p.tif" -- \
  "$python" pph_year_peer.py "$data" 2011 "$work/p.npy"
