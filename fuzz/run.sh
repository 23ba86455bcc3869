#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each one: a replay of
# its corpus (fuzz/corpus/NAME: seeds and every kept crash input), then
# fuzzing for SECONDS with JOBS processes. New inputs go to a scratch
# folder; a crash stops the script and names the input to keep.
#
#   fuzz/run.sh [SECONDS [JOBS]]     defaults: 60 seconds, 1 job
#
# FUZZ_BUILD_DIR picks the build folder (default build-fuzz), FUZZ_CXX the
# compiler (default clang++, installed with its fuzzer runtime when missing
# and apt-get is at hand).
# fuzz/NAME.options may hold extra libFuzzer flags for one target.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
jobs=${2:-1}
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}

cxx=${FUZZ_CXX:-clang++}
if ! command -v "$cxx" >/dev/null && command -v apt-get >/dev/null &&
   [ "$(id -u)" = 0 ]; then
  (apt-get install -y -q clang libclang-rt-dev >/dev/null 2>&1 ||
   { apt-get update -q >/dev/null 2>&1 &&
     apt-get install -y -q clang libclang-rt-dev >/dev/null 2>&1; }) || true
fi
command -v "$cxx" >/dev/null || cxx=
[ -n "$cxx" ] || { echo "fuzz: no clang++ found" >&2; exit 1; }

CXX=$cxx cmake -S "$root" -B "$build" -G Ninja -DMORIVEN_FUZZ=ON \
  -DMORIVEN_TESTS=OFF >/dev/null
cmake --build "$build" >/dev/null

targets=$(sed -n 's/^moriven_add_fuzz_target(\([a-z0-9_]*\).*/\1/p' \
  "$root/fuzz/CMakeLists.txt")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
passed=0
for name in $targets; do
  bin=$build/fuzz/$name
  corpus=$root/fuzz/corpus/$name
  flags=()
  [ -f "$root/fuzz/$name.options" ] && read -r -a flags <"$root/fuzz/$name.options"
  [ -f "$root/fuzz/$name.dict" ] && flags+=("-dict=$root/fuzz/$name.dict")
  mkdir -p "$scratch/$name" "$scratch/$name.crash"
  "$bin" "${flags[@]}" -runs=0 "$corpus" >"$scratch/$name.replay.log" 2>&1 ||
    { cat "$scratch/$name.replay.log"; echo "fuzz: $name fails its corpus"; exit 1; }
  if ! "$bin" "${flags[@]}" -max_total_time="$seconds" -fork="$jobs" \
      -artifact_prefix="$scratch/$name.crash/" "$scratch/$name" "$corpus" \
      >"$scratch/$name.log" 2>&1; then
    tail -40 "$scratch/$name.log"
    mkdir -p "$root/fuzz/findings/$name"
    cp "$scratch/$name.crash/"* "$root/fuzz/findings/$name/" 2>/dev/null || true
    echo "fuzz: $name found a fault; input kept in fuzz/findings/$name:" \
         "fix it and move the input into fuzz/corpus/$name"
    exit 1
  fi
  runs=$(grep -Eo '^#[0-9]+' "$scratch/$name.log" | tail -1 | tr -d '#')
  echo "fuzz: $name: ${runs:-0} executions in ${seconds} s, no finding"
  passed=$((passed + 1))
done
echo "fuzz: $passed passed, 0 failed"
