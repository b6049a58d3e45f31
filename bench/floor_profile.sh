#!/usr/bin/env bash
# Where the time of floor_bench's runs goes: each run is sampled with perf (call graphs by frame
# pointer) and its plotting thread's samples are sorted into the phases of a run, then the
# leading functions of each phase, and the reading threads' functions, are listed.
#
# Usage: bench/floor_profile.sh [BUILD_DIR] [RUNS]
#   BUILD_DIR: a build tree configured with frame pointers (made when absent as build-fp:
#   cmake -S . -B build-fp -DCMAKE_BUILD_TYPE=RelWithDebInfo
#     -DCMAKE_CXX_FLAGS="-fno-omit-frame-pointer -mno-omit-leaf-frame-pointer").
#   RUNS: runs sampled of each line (default 20).
# Needs perf and the shared data (for the tornado record). Milliseconds are per run, at the
# sampling rate's resolution; perf's own cost makes them somewhat larger than a bare run.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build-fp}"
runs="${2:-20}"
command -v perf >/dev/null || { echo "floor_profile: perf is not installed (apt-get install linux-perf)" >&2; exit 2; }
if [ ! -x "$build/src/stormap/stormap" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS="-fno-omit-frame-pointer -mno-omit-leaf-frame-pointer" >/dev/null
  cmake --build "$build" -j"$(nproc)" --target stormap floor_bench installation >/dev/null
fi
cmake --build "$build" --target stormap floor_bench installation >/dev/null
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# floor_bench makes the installations; its scratch directory is kept and reused here.
FLOOR_BENCH_KEEP=1 "$build/bench/floor_bench" --repeats 1 --installation "$build/installation" >"$work/bench.txt"
scratch="$(sed -n 's/^scratch directory kept in //p' "$work/bench.txt")"
[ -d "$scratch" ] || { echo "floor_profile: floor_bench kept no scratch directory" >&2; exit 1; }
trap 'rm -rf "$work" "$scratch"' EXIT
stormap="$(cd "$build" && pwd)/src/stormap/stormap"
rate=10000

profile() {  # title, directory, command line
  local title="$1" dir="$2" line="$3"
  [ -d "$dir" ] || { echo "== $title: skipped (no installation)"; return; }
  (cd "$dir" && perf record -q -F "$rate" -g -o "$work/perf.data" -- bash -c \
    "for i in \$(seq $runs); do '$stormap' --no-window --png map.png --printer print.raw --keys x '$line' 2>/dev/null; done" \
    >/dev/null 2>&1)
  echo "== $title: \"$line\", $runs runs"
  perf script -i "$work/perf.data" -F comm,pid,tid,ip,sym,dso 2>/dev/null | awk -v per="$((runs * rate / 1000))" '
    /^stormap/ { split($2, ids, "/"); plotting = (ids[1] == ids[2]); inside = 1; n = 0; next }
    inside && NF == 0 {
      if (plotting) {
        phase = "start-up, exit and the kernel"
        for (i = n; i >= 1; i--) {
          if (stack[i] ~ /WriteScreenPng|libz\.so|libpng/) { phase = "PNG: filters and deflate"; break }
          if (stack[i] ~ /DrawBaseMap/) { phase = "base map"; break }
          if (stack[i] ~ /CurrentFileSet|FileSetReplacement/) { phase = "current files"; break }
          if (stack[i] ~ /Workers::Wait|AheadThreads::Finish/) { phase = "reports: waiting for the selection"; break }
          if (stack[i] ~ /PlotReport/) { phase = "reports: drawing, counting"; break }
          if (stack[i] ~ /PeriodReading|ReadReportPeriod/) phase = "reports: reading in order"
          else if (stack[i] ~ /RunStormap/ && phase ~ /^start-up/) phase = "run set-up and the rest"
        }
        total++; phases[phase]++; leaf[phase SUBSEP stack[1]]++
      } else {
        threads++; threadLeaf[stack[1]]++
      }
      inside = 0; next
    }
    inside { n++; $1 = ""; sub(/^ /, ""); stack[n] = $0; next }
    END {
      printf "  plotting thread %.1f ms a run; reading threads %.1f ms\n", total / per, threads / per
      for (p in phases) printf "  %7.2f ms  %s\n", phases[p] / per, p | "sort -rn"
      close("sort -rn")
      for (k in leaf) { split(k, parts, SUBSEP); if (leaf[k] / per >= 0.2) printf "    %6.2f ms  %-34s %s\n", leaf[k] / per, parts[1], parts[2] | "sort -rn | head -24" }
      close("sort -rn | head -24")
      print "  reading threads:"
      for (f in threadLeaf) if (threadLeaf[f] / per >= 0.2) printf "    %6.2f ms  %s\n", threadLeaf[f] / per, f | "sort -rn | head -10"
    }' | sed -E 's/ \((\/[^)]*\/)?([^/)]+)\)$/ [\2]/'
}

profile "the base map alone" "$build/installation" "010180 0000 123180 2359 OKC 1"
profile "the tornado record 1950-2022" "$scratch/record" "010150 0000 123122 2359 ICT 10"
profile "50 synthetic years" "$scratch/synthetic" "010160 0000 123109 2359 OKC 5"
