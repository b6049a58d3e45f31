#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for SECONDS seconds on its seed corpus.
# A crash, a hang (an input that takes over 10 s), a leak or memory beyond 2 GB fails the run;
# the input that did it is left in build-fuzz/findings/<target>/.
#   usage: [JOBS=n] bash scripts/fuzz.sh [SECONDS]   (default 60 seconds, one job per processor)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
jobs=${JOBS:-$(nproc)}
build="$PWD/build-fuzz"   # absolute: the targets change their working directory

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DSTORMAP_FUZZ=ON -DSTORMAP_TESTS=OFF -DSTORMAP_BENCH=OFF
cmake --build "$build" -j "$jobs" --target sm_fuzz_all

mapfile -t targets < "$build/fuzz_targets.txt"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

failed=()
run_one() {
  local target=$1
  local corpus="$PWD/fuzz/corpus/$target"
  local work="$build/corpus/$target"      # what the run adds: kept out of the repository
  local findings="$build/findings/$target"
  mkdir -p "$work" "$findings"
  [ -d "$corpus" ] || { echo "$target: no seed corpus in $corpus" >&2; return 1; }
  # The importer reads whole files of any size: its targets get inputs of up to 1 MB.
  local maxlen=65536
  case "$target" in import_*) maxlen=1048576 ;; esac
  "$build/fuzz/$target" "$work" "$corpus" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len="$maxlen" -artifact_prefix="$findings/" -print_final_stats=1 >"$build/$target.log" 2>&1
}

# Run the targets side by side, at most one per processor. Each leaves its exit status in a
# file: the shell may have forgotten a job that ended early by the time it is waited for
# ("wait: pid N is not a child of this shell"), which would count a clean run as a failure.
names=()
for target in "${targets[@]}"; do
  [ -n "$target" ] || continue
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do sleep 1; done
  rm -f "$build/$target.status"
  (if run_one "$target"; then echo 0; else echo $?; fi >"$build/$target.status") &
  names+=("$target")
done
wait
for i in "${!names[@]}"; do
  if [ "$(cat "$build/${names[$i]}.status" 2>/dev/null)" = 0 ]; then
    echo "fuzz ${names[$i]}: ok ($(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$build/${names[$i]}.log" | grep -o '[0-9]*$') runs)"
  else
    echo "fuzz ${names[$i]}: FAILED, see $build/${names[$i]}.log and $build/findings/${names[$i]}/" >&2
    tail -n 40 "$build/${names[$i]}.log" >&2 || true
    failed+=("${names[$i]}")
  fi
done
if [ "${#failed[@]}" -gt 0 ]; then
  echo "fuzzing found faults in: ${failed[*]}" >&2
  exit 1
fi
