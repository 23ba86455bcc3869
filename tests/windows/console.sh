#!/usr/bin/env bash
# The Windows programs where they answer as Windows programs, in cmd's
# words. Wine gives a program a real console when it runs on a
# pseudo-terminal (tests/windows/pty_run.py): Ctrl-C typed while the
# report scrolls on it ends the run as Ctrl-C ends a console program, with
# no run-time error, and the old dictionary stays; the note on a TMP
# without its final "\", with quotes or a blank at its end that cmd's set
# keeps, names the problem and the set command that mends it. kovdump /?
# is its help; --help's MORIVEN_OPTIONS example works when typed in cmd;
# a dictionary another program holds open is named so.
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

# in_cmd DIR LINES...: a batch file of LINES run by cmd in DIR (so that
# quotes reach cmd as typed), on a console; as on_console.
in_cmd() {
  local dir=$1 code=0
  shift
  printf '@echo off\r\n' >"$dir/run.bat"
  printf '%s\r\n' "$@" >>"$dir/run.bat"
  (cd "$dir" && env -u TMP "$pty_run" wine cmd /c run.bat >"$dir.shown") ||
    code=$?
  echo "$code" >"$dir.code"
  cases=$((cases + 1))
}

# The console's text as lines: the terminal's escapes out, a cursor step
# to the right a blank.
shown_text() {
  sed 's/\x1b\[1C/ /g; s/\x1b\[[0-9;?]*[A-Za-z]//g; s/\r*$//' "$1"
}

moriven_exe=$(winepath -w "$windows/moriven.exe" 2>/dev/null)
words=$root/tests/data/listing/mixed.txt

# The TMP note: the setting, the note's first line, its second line.
tmp_cases=(
  'set TMP=work'
  'TMP の最後に "\" がないので、辞書は "@workKOV$$$.DIC" に作られます.'
  'ディレクトリ "work" の中に作るには set TMP=work\ としてください.'
  'set TMP="work\"'
  'TMP の値に引用符 (") があるので、辞書の名前は ""work\"KOV$$$.DIC" になります.'
  'ディレクトリ "work\" の中に作るには set TMP=work\ としてください.'
  'set "TMP=work\ "'
  'TMP の最後に空白があるので、辞書は "@work\ KOV$$$.DIC" に作られます.'
  'ディレクトリ "work\" の中に作るには set TMP=work\ としてください.'
)
for ((at = 0; at < ${#tmp_cases[@]}; at += 3)); do
  dir=$work/tmp-$((at / 3))
  mkdir -p "$dir/work"
  cp "$words" "$dir/words.txt"
  in_cmd "$dir" "${tmp_cases[at]}" "\"$moriven_exe\" -y words.txt"
  folder=$(winepath -w "$dir" 2>/dev/null)
  expected=$(printf '%s\n%s' "${tmp_cases[at + 1]//@/$folder\\}" \
    "${tmp_cases[at + 2]}")
  shown_text "$dir.shown" | grep -A1 -F "TMP の" | head -2 >"$dir.note"
  [ "$(cat "$dir.note")" = "$expected" ] ||
    fail "${tmp_cases[at]}" "note: $(cat "$dir.note")"
done

# kovdump /? is --help; after "--" it is a name, which Windows names
# cannot hold.
dir=$work/kovdump
mkdir -p "$dir"
wine "$windows/kovdump.exe" --help >"$dir.help" 2>&1 </dev/null
code=0
wine "$windows/kovdump.exe" /? >"$dir.slash" 2>&1 </dev/null || code=$?
cases=$((cases + 1))
[ "$code" = 0 ] || fail "kovdump /?" "exit code $code"
cmp -s "$dir.help" "$dir.slash" || fail "kovdump /?" "$(head -3 "$dir.slash")"
code=0
wine "$windows/kovdump.exe" -- /? >"$dir.name" 2>&1 </dev/null || code=$?
cases=$((cases + 1))
[ "$code" = 2 ] || fail "kovdump -- /?" "exit code $code"
grep -q -F 'cannot read /?: a name with a character Shift_JIS lacks or Windows names cannot hold (?)' \
  "$dir.name" || fail "kovdump -- /?" "$(head -1 "$dir.name")"

# --help's example of MORIVEN_OPTIONS, typed in cmd, is taken.
dir=$work/options
mkdir -p "$dir"
cp "$words" "$dir/words.txt"
wine "$windows/moriven.exe" --help >"$dir.help" 2>/dev/null </dev/null
cases=$((cases + 1))
example=$(grep -o 'set MORIVEN_OPTIONS=[^(]*[^ (]' "$dir.help" || true)
[ -n "$example" ] || fail "--help" "no set MORIVEN_OPTIONS example"
! grep -q -e 'descriptor 2' -e '| head' "$dir.help" ||
  fail "--help" "$(grep -e 'descriptor 2' -e '| head' "$dir.help")"
in_cmd "$dir" "$example" "\"$moriven_exe\" -l words.txt >out.txt"
[ "$(cat "$dir.code")" = 0 ] || fail "$example" "exit code $(cat "$dir.code")"
cmp -s "$dir/out.txt" <(iconv -f CP932 -t UTF-8 "${words%.txt}.out" | tr -d '\r') ||
  fail "$example" "the listing is not the golden one in UTF-8"

# A dictionary another program has open (here cmd, for a redirection) and
# does not let be deleted: the run stops before a form is registered,
# says so, and the old dictionary stays.
dir=$work/held
mkdir -p "$dir"
cp "$words" "$dir/words.txt"
(cd "$dir" && wine "$windows/moriven.exe" words.txt >/dev/null 2>&1 </dev/null)
old=$(md5sum <"$dir/KOV\$\$\$.DIC")
printf '@echo off\r\n"%s" -y -v words.txt 3<KOV$$$.DIC\r\n' "$moriven_exe" \
  >"$dir/run.bat"
code=0
(cd "$dir" && wine cmd /c run.bat >"$dir.out" 2>"$dir.err" </dev/null) ||
  code=$?
cases=$((cases + 1))
[ "$code" = 1 ] || fail "held open" "exit code $code"
[ ! -s "$dir.out" ] || fail "held open" "forms were reported"
iconv -f CP932 -t UTF-8 "$dir.err" |
  grep -q -F '辞書ファイル "KOV$$$.DIC" の作成: ほかのプログラムが開いています' ||
  fail "held open" "$(iconv -f CP932 -t UTF-8 "$dir.err" | tr '\r\n' '  ')"
[ "$(md5sum <"$dir/KOV\$\$\$.DIC")" = "$old" ] ||
  fail "held open" "the old dictionary changed"

if [ "$failed" -ne 0 ]; then
  echo "$failed checks failed in $cases runs on a console" >&2
  exit 1
fi
echo "$cases runs on a console end as they should" >&2
