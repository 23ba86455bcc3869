#!/usr/bin/env bash
# The Windows programs against the Linux ones, run by run. Each case runs
# both programs on the same input, each in a fresh folder of its own with
# no TMP (the dictionary is made in the current folder), and compares
# byte for byte: standard output, the exit code, the dictionary, and the
# console (handle 2) with the dictionary's quoted path put aside, as the
# two systems write it differently.
# usage: tests/windows/compare.sh LINUX_BUILD WINDOWS_BUILD
# Wine must be set up (scripts/windows does that). KEEP_WORK=1 keeps the
# runs' folders.
set -euo pipefail
export LC_ALL=C
linux=$(cd "$1" && pwd)
windows=$(cd "$2" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)
data=$root/tests/data
work=$(mktemp -d)
full_disk=$work/full-disk
cleanup() {
  mountpoint -q "$full_disk" 2>/dev/null && umount "$full_disk"
  if [ -n "${KEEP_WORK:-}" ]; then
    echo "runs kept in $work" >&2
  else
    rm -rf "$work"
  fi
}
trap cleanup EXIT

failed=0
cases=0

# The console with "...KOV$$$.DIC" in quotes made one text.
console_text() {
  sed 's/"[^"]*KOV\$\$\$\.DIC"/"KOV$$$.DIC"/g' "$1"
}

# run SIDE DIR PROGRAM ARGS...: one run in DIR; standard input from
# $INPUT (default none), standard output to $OUTPUT (default a file).
run() {
  local side=$1 dir=$2 program=$3
  shift 3
  local input=${INPUT:-/dev/null} output=${OUTPUT:-$dir.out} code=0
  if [ "$side" = linux ]; then
    (cd "$dir" && env -u TMP "$linux/$program" "$@" <"$input" >"$output" \
      2>"$dir.err") || code=$?
  else
    (cd "$dir" && env -u TMP wine "$windows/$program.exe" "$@" <"$input" \
      >"$output" 2>"$dir.err") || code=$?
  fi
  [ -e "$dir.out" ] || : >"$dir.out"
  echo "$code" >"$dir.code"
}

differ() {
  echo "FAILED $1: $2 differs" >&2
  failed=$((failed + 1))
}

# check NAME [GOLDEN]: the two sides of the case agree (and standard
# output is the golden file when one is named).
check() {
  local name=$1 golden=${2:-} l=$work/$1/linux w=$work/$1/windows
  cmp -s "$l.code" "$w.code" ||
    differ "$name" "exit code ($(cat "$l.code") / $(cat "$w.code"))"
  cmp -s "$l.out" "$w.out" || differ "$name" "standard output"
  cmp -s <(console_text "$l.err") <(console_text "$w.err") ||
    differ "$name" console
  if [ -e "$l/KOV\$\$\$.DIC" ] || [ -e "$w/KOV\$\$\$.DIC" ]; then
    cmp -s "$l/KOV\$\$\$.DIC" "$w/KOV\$\$\$.DIC" 2>/dev/null ||
      differ "$name" dictionary
  fi
  if [ -n "$golden" ]; then
    cmp -s "$golden" "$w.out" || differ "$name" "output against $golden"
  fi
}

# compare NAME SETUP PROGRAM ARGS...: SETUP (a command given the folder)
# lays out each side's folder; then both run and are checked.
compare() {
  local name=$1 setup=$2 program=$3
  shift 3
  cases=$((cases + 1))
  for side in linux windows; do
    local dir=$work/$name/$side
    mkdir -p "$dir"
    $setup "$dir"
    run "$side" "$dir" "$program" "$@"
  done
  check "$name" "${GOLDEN:-}"
}

nothing() { :; }
mixed() { cp "$data/listing/mixed.txt" "$1/words.txt"; }
seed3() { cp "$data/words/seed3-shuffled.txt" "$1/words.txt"; }
seed4() { cp "$data/words/seed4-sorted.txt" "$1/words.txt"; }
with_folder() { mixed "$1"; mkdir "$1/folder"; }
# An existing dictionary for the question: not one the run would make.
existing() { mixed "$1"; printf 'old dictionary' >"$1/KOV\$\$\$.DIC"; }
dictionaries() { cp "$data"/kovdump/example_*.dic "$1/"; }
# A UTF-8 word file with every character that the systems' own CP932
# converters take differently (the JIS forms, Windows' one-byte codes, a
# tag character) and ones a best fit would give look-alikes for.
differing() {
  {
    printf '\xEF\xBB\xBF'
    local n=0 char
    for char in 〜 − ‖ — ¢ £ ¬ ¥ ‾ é Å ¦ À 𠮷 '\xC2\x80' '\xEF\xA3\xB0' \
        'a\xF3\xA0\x81\x81'; do
      n=$((n + 1))
      printf "$(printf '%*s' "$n" '' | sed 's/ /か/g')する\t\"${char}する\":する\n"
    done
  } >"$1/words.txt"
}

# euc_jp_lines PREFIX FIRST LAST: a line for each code PREFIX followed by
# one byte from FIRST to LAST (decimal).
euc_jp_lines() {
  local suru='\xA4\xB9\xA4\xEB' byte hex
  for byte in $(seq "$2" "$3"); do
    printf -v hex '\\x%X' "$byte"
    printf "\xA4\xAB$suru\t\"$1$hex$suru\":$suru\n"
  done
}
# EUC-JP word files, a line for each code: every two-byte code (the
# half-width katakana, JIS X 0208 and the user-defined rows 0xF5-0xFE),
# and every three-byte code of JIS X 0212 (281 of them have a code page
# 932 character).
euc_jp_two_byte() {
  local lead
  {
    euc_jp_lines '\x8E' 161 223
    for lead in $(seq 161 254); do
      euc_jp_lines "$(printf '\\x%X' "$lead")" 161 254
    done
  } >"$1/words.txt"
}
euc_jp_three_byte() {
  local second
  for second in $(seq 161 254); do
    euc_jp_lines "$(printf '\\x8F\\x%X' "$second")" 161 254
  done >"$1/words.txt"
}

# Run control: every failure of the command line, and options that pass.
compare no-argument nothing moriven
compare usage nothing moriven /?
compare usage-help nothing moriven /HELP
compare slash-x nothing moriven /x
compare lone-slash nothing moriven /
compare missing-word-file nothing moriven absent.txt /x
compare word-file-is-folder with_folder moriven folder
compare bad-option mixed moriven words.txt /EXTRAS
compare short-option mixed moriven words.txt /EX
compare not-an-option mixed moriven words.txt extra
compare usage-after-file mixed moriven words.txt /?
GOLDEN=$data/listing/mixed.out compare listing-golden mixed moriven \
  words.txt /?? /extra /EXTRA

# Both modes on the golden and the seeded word files.
compare registration-golden mixed moriven words.txt
compare listing-seed3 seed3 moriven words.txt /eXtRa
compare registration-seed3 seed3 moriven words.txt
compare registration-seed4 seed4 moriven words.txt
compare listing-differing differing moriven words.txt /EXTRA
compare registration-differing differing moriven words.txt

compare listing-euc-jp-two-byte euc_jp_two_byte moriven -v \
  --input-encoding=euc-jp words.txt /EXTRA
compare listing-euc-jp-three-byte euc_jp_three_byte moriven -v \
  --input-encoding=euc-jp words.txt /EXTRA

# The overwrite question answered from standard input: keys that are no
# answer are passed over; y, the katakana yes key and n; input that ends
# is No.
printf 'q?y' >"$work/keys-y"
printf '\327' >"$work/keys-katakana"
printf 'xN' >"$work/keys-n"
INPUT=$work/keys-y compare question-yes existing moriven words.txt
INPUT=$work/keys-katakana compare question-katakana existing moriven words.txt
INPUT=$work/keys-n compare question-no existing moriven words.txt
compare question-no-input existing moriven words.txt

# A full disk: standard output that takes nothing in both modes, and a
# dictionary on a file system with room for the empty dictionary only
# (when this machine lets a small one be mounted).
OUTPUT=/dev/full compare full-output-listing mixed moriven words.txt /EXTRA
OUTPUT=/dev/full compare full-output-registration mixed moriven words.txt
mkdir -p "$full_disk"
if mount -t tmpfs -o size=4k tmpfs "$full_disk" 2>/dev/null; then
  cases=$((cases + 1))
  seed3 "$work"
  for side in linux windows; do
    rm -f "$full_disk"/*
    dir=$work/full-dictionary/$side
    mkdir -p "$dir"
    run "$side" "$full_disk" moriven ../words.txt
    for ext in out err code; do mv "$full_disk.$ext" "$dir.$ext"; done
    mv "$full_disk/KOV\$\$\$.DIC" "$dir/" 2>/dev/null || true
  done
  check full-dictionary
else
  echo "note: no small file system could be mounted; full dictionary skipped" >&2
fi

# kovdump --check during a run: the run holds its lock while its report
# waits on a pipe not yet read; the check finds the lock held, so the new
# file beside the dictionary is the live run's, no interrupted change.
cases=$((cases + 1))
for side in linux windows; do
  dir=$work/check-during-run/$side
  mkdir -p "$dir"
  seed3 "$dir"
  if [ "$side" = linux ]; then
    moriven=("$linux/moriven") kovdump=("$linux/kovdump")
  else
    moriven=(wine "$windows/moriven.exe") kovdump=(wine "$windows/kovdump.exe")
  fi
  (cd "$dir" && env -u TMP "${moriven[@]}" words.txt >/dev/null 2>&1)
  (cd "$dir" && env -u TMP "${moriven[@]}" -y words.txt 2>/dev/null |
    { until [ -e "$dir.go" ]; do sleep 0.1; done; cat >/dev/null; }) &
  waits=0
  until ls "$dir"/KOV*.new* >/dev/null 2>&1 || [ $waits -ge 300 ]; do
    sleep 0.1
    waits=$((waits + 1))
  done
  code=0
  (cd "$dir" && "${kovdump[@]}" --check "KOV\$\$\$.DIC" >"$dir.out" \
    2>"$dir.err") || code=$?
  echo "$code" >"$dir.code"
  touch "$dir.go"
  wait
done
check check-during-run

# A reader that goes away: the listing into a pipe that closes after 100
# bytes ends quietly with 141, as SIGPIPE ends it on Linux.
cases=$((cases + 1))
for side in linux windows; do
  dir=$work/closed-pipe/$side
  mkdir -p "$dir"
  seed3 "$dir"
  if [ "$side" = linux ]; then
    program=("$linux/moriven")
  else
    program=(wine "$windows/moriven.exe")
  fi
  (cd "$dir" && env -u TMP "${program[@]}" -l words.txt 2>"$dir.err" |
    head -c 100 >"$dir.out"; echo "${PIPESTATUS[0]}" >"$dir.code") || true
done
check closed-pipe
[ "$(cat "$work/closed-pipe/windows.code")" = 141 ] ||
  differ closed-pipe "exit code (not 141)"

# kovdump on the example dictionaries, both block sizes.
compare kovdump-2048 dictionaries kovdump example_2048.dic
compare kovdump-1024 dictionaries kovdump example_1024.dic
compare kovdump-check dictionaries kovdump --check example_1024.dic

if [ "$failed" -ne 0 ]; then
  echo "$failed of the checks in $cases Windows cases failed" >&2
  exit 1
fi
echo "$cases Windows cases give the Linux bytes" >&2
