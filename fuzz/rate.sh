#!/usr/bin/env bash
# Executions a second of one fuzz target in one process, in steady state:
# grows a corpus from the seeds for GROW seconds, then fuzzes a copy of it
# for SECONDS with -seed=1, 2 and 3 in turn, and prints each run's rate and
# their median. Builds the targets as fuzz/run.sh does when they are missing.
#
#   fuzz/rate.sh [NAME [SECONDS [GROW]]]   defaults: fuzz_register, 30, 150
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
name=${1:-fuzz_register}
seconds=${2:-30}
grow=${3:-150}
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
bin=$build/fuzz/$name
if [ ! -x "$bin" ]; then
  CXX=${FUZZ_CXX:-clang++} cmake -S "$root" -B "$build" -G Ninja \
    -DMORIVEN_FUZZ=ON -DMORIVEN_TESTS=OFF >/dev/null
  cmake --build "$build" --target "$name" >/dev/null
fi
flags=()
[ -f "$root/fuzz/$name.options" ] && read -r -a flags <"$root/fuzz/$name.options"
[ -f "$root/fuzz/$name.dict" ] && flags+=("-dict=$root/fuzz/$name.dict")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export ASAN_OPTIONS=detect_leaks=1
mkdir "$scratch/grown"
"$bin" "${flags[@]}" -max_total_time="$grow" "$scratch/grown" \
  "$root/fuzz/corpus/$name" >"$scratch/grow.log" 2>&1
cp "$root/fuzz/corpus/$name"/* "$scratch/grown/"
echo "$name: corpus of $(ls "$scratch/grown" | wc -l) inputs after ${grow} s"
rates=()
for seed in 1 2 3; do
  rm -rf "$scratch/run"; cp -r "$scratch/grown" "$scratch/run"
  "$bin" "${flags[@]}" -seed="$seed" -max_total_time="$seconds" \
    -print_final_stats=1 "$scratch/run" >"$scratch/run.log" 2>&1
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$scratch/run.log")
  echo "$name: -seed=$seed: $rate executions a second"
  rates+=("$rate")
done
median=$(printf '%s\n' "${rates[@]}" | sort -n | sed -n 2p)
echo "$name: median $median executions a second"
