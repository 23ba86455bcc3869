#!/usr/bin/env bash
# The Windows programs on a console. Wine gives a program a real console
# when it runs on a pseudo-terminal (tests/windows/pty_run.py): Ctrl-C
# typed while the report scrolls on it ends the run as Ctrl-C ends a
# console program, with no run-time error, and the old dictionary stays.
# usage: tests/windows/console.sh WINDOWS_BUILD
# Wine must be set up (scripts/windows does that). KEEP_WORK=1 keeps the
# runs' folders.
set -euo pipefail
export LC_ALL=C.UTF-8
windows=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)
pty_run=$root/tests/windows/pty_run.py
work=$(mktemp -d)
trap '[ -n "${KEEP_WORK:-}" ] || rm -rf "$work"' EXIT

failed=0
cases=0
fail() {
  echo "FAILED $1: $2" >&2
  failed=$((failed + 1))
}

# on_console DIR ARGS...: moriven.exe in DIR on a console, no TMP, Ctrl-C
# typed once it showed $INTERRUPT_AFTER bytes (when set); what the console
# showed in DIR.shown, the exit code in DIR.code.
on_console() {
  local dir=$1 code=0 options=()
  shift
  [ -z "${INTERRUPT_AFTER:-}" ] || options=(--interrupt-after "$INTERRUPT_AFTER")
  (cd "$dir" && env -u TMP "$pty_run" "${options[@]}" wine \
    "$windows/moriven.exe" "$@" >"$dir.shown") || code=$?
  echo "$code" >"$dir.code"
  cases=$((cases + 1))
}

# The exit code 0xC000013A of a console program ended by Ctrl-C, as a
# Linux parent sees it (its low byte).
interrupted=$((0xC000013A & 0xFF))

# Ctrl-C while the report scrolls, five times over the same old
# dictionary: the console's writes that the handler cancels are written
# again, so the run ends at its next check.
dir=$work/interrupt
mkdir -p "$dir"
cp "$root/tests/data/words/seed3-shuffled.txt" "$dir/words.txt"
(cd "$dir" && env -u TMP wine "$windows/moriven.exe" words.txt \
  >/dev/null 2>&1 </dev/null)
old=$(md5sum <"$dir/KOV\$\$\$.DIC")
for try in 1 2 3 4 5; do
  INTERRUPT_AFTER=30000 on_console "$dir" -y words.txt
  label="interrupt, try $try"
  [ "$(cat "$dir.code")" = "$interrupted" ] ||
    fail "$label" "exit code $(cat "$dir.code")"
  ! grep -aq 'Runtime Error' "$dir.shown" ||
    fail "$label" "$(grep -a -A1 'Runtime Error' "$dir.shown" | tr -d '\033')"
  [ "$(md5sum <"$dir/KOV\$\$\$.DIC")" = "$old" ] ||
    fail "$label" "the old dictionary changed"
  leftover=$(cd "$dir" && ls -A | grep -v -x -e words.txt -e 'KOV$$$.DIC' || true)
  [ -z "$leftover" ] || fail "$label" "left beside it: $leftover"
done

if [ "$failed" -ne 0 ]; then
  echo "$failed checks failed in $cases runs on a console" >&2
  exit 1
fi
echo "$cases runs on a console end as they should" >&2
