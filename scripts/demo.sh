#!/usr/bin/env bash
# The first run: builds the programs and the default installation (with its DEMONSTRATION
# database of made-up storms), then draws the demonstration day headless and prints the
# path of the PNG it leaves.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build_dir" -j "$jobs" --target stormap stormap-import mapshow >/dev/null
install_dir=$(bash scripts/make-installation.sh "$build_dir" "$build_dir/installation" | tail -n 1)
install_dir=$(cd "$install_dir" && pwd)
png="$install_dir/demo-map.png"
# 20 May 2049 12:00 to 21 May 06:00 CST around Wichita at scale 9 (most of the country): the
# 07:00 outlook,
# tornado and severe thunderstorm watches, and every report with its F-scale.
"$build_dir/src/stormap/stormap" --no-window --dir "$install_dir" --png "$png" -- \
  "052049 1200 052149 0600 ICT 9.0 OTLK=0700 WT WS FSCALE" </dev/null || {
  echo "demo: stormap failed (see the messages above)" >&2
  exit 1
}
echo "DEMONSTRATION map (made-up storms of 20 May 2049): $png"
