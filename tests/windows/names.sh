#!/usr/bin/env bash
# Names that Shift_JIS cannot write, given to the Windows program: a word
# file, a dictionary (-o) or a TMP folder whose name holds é, ¥, À or 𠮷
# is refused ("### 単語ファイルがありません", "### ファイルが作成できません")
# with a detail line that says it cannot be named, and the file a best fit
# would name (cafe.txt for café.txt, sub\x.dic for sub¥x.dic) is neither
# read nor written. Names Shift_JIS can write (表, ソ: a "\" as their
# second byte) work in the same three places.
# usage: tests/windows/names.sh WINDOWS_BUILD
# Wine must be set up (scripts/windows does that).
set -euo pipefail
# Wine takes the command line and the folder's names as UTF-8.
export LC_ALL=C.UTF-8
windows=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failed=0
cases=0
fail() {
  echo "FAILED $1: $2" >&2
  failed=$((failed + 1))
}

# sjis TEXT: TEXT (UTF-8, \r\n as printf takes it) in Shift_JIS.
sjis() { printf "$1" | iconv -f UTF-8 -t CP932; }

# expect_refusal NAME MESSAGE DETAIL: the run in $work/NAME ended with
# exit code 1, nothing on standard output, and the console showed the
# banner, MESSAGE, DETAIL and the usage line.
expect_refusal() {
  local dir=$work/$1
  [ "$(cat "$dir.code")" = 1 ] || fail "$1" "exit code $(cat "$dir.code")"
  [ ! -s "$dir.out" ] || fail "$1" "standard output: $(head -c 300 "$dir.out")"
  cmp -s "$dir.err" <(sjis "\r\nＭＯＲＩＶＥｎ ver. 1.00\r\n\r\n$2\r\n$3\r\n\r\nusage : MORIVEN ファイル名\r\n") ||
    fail "$1" "console: $(iconv -f CP932 -t UTF-8 "$dir.err" | tr '\r\n' '  ')"
}

# Every file under a folder, with its bytes' checksum.
files() { (cd "$1" && find . -type f -exec md5sum {} + | sort); }

# run NAME [SETTING]: the program in $work/NAME with -v (the detail line)
# and $MORIVEN_ARGS, through cmd.exe, which sets TMP first when SETTING
# is "set TMP=...&&" (Wine does not take TMP from Linux).
run() {
  local dir=$work/$1 code=0
  shift
  files "$dir" >"$dir.before"
  (cd "$dir" && wine cmd /c "$* $windows/moriven.exe -v $MORIVEN_ARGS" \
    </dev/null >"$dir.out" 2>"$dir.err") || code=$?
  echo "$code" >"$dir.code"
  cases=$((cases + 1))
}

# unchanged NAME: the run in $work/NAME made, changed and removed nothing.
unchanged() {
  cmp -s "$work/$1.before" <(files "$work/$1") ||
    fail "$1" "files changed: $(diff "$work/$1.before" <(files "$work/$1") | tr '\n' ' ')"
}

words=$root/tests/data/listing/mixed.txt
no_word_file='### 単語ファイルがありません'
cannot_create='### ファイルが作成できません'
unnamable='Shift_JIS にない文字か Windows の名前に使えない文字 (?) があって名指しできません'

# The Linux path of a Windows name: "\" is a folder.
alike_path() { printf '%s' "$1" | sed 's|\\|/|'; }

# Each character, with the look-alike a best fit gives for it ("" for
# none: 𠮷 becomes "?" by the system too).
for pair in 'é:e' '¥:\' 'À:A' '𠮷:'; do
  char=${pair%%:*}
  alike=${pair#*:}
  label=$(printf '%s' "$char" | od -An -tx1 | tr -d ' \n')

  # The word file.
  case=word-file-$label
  mkdir -p "$work/$case"
  cp "$words" "$work/$case/d${char}w.txt"
  if [ -n "$alike" ]; then
    mkdir -p "$(dirname "$work/$case/$(alike_path "d${alike}w.txt")")"
    printf 'x\t"x":x\r\n' >"$work/$case/$(alike_path "d${alike}w.txt")"
  fi
  MORIVEN_ARGS="-l d${char}w.txt" run "$case"
  expect_refusal "$case" "$no_word_file" "単語ファイル \"d?w.txt\": $unnamable"
  unchanged "$case"

  # The dictionary named with -o.
  case=output-$label
  mkdir -p "$work/$case"
  cp "$words" "$work/$case/words.txt"
  if [ -n "$alike" ]; then
    mkdir -p "$(dirname "$work/$case/$(alike_path "d${alike}w.dic")")"
    printf 'old' >"$work/$case/$(alike_path "d${alike}w.dic")"
  fi
  MORIVEN_ARGS="-y words.txt -o d${char}w.dic" run "$case"
  expect_refusal "$case" "$cannot_create" \
    "辞書ファイル \"d?w.dic\" の作成: $unnamable"
  unchanged "$case"

  # The folder named by TMP.
  case=tmp-$label
  mkdir -p "$work/$case"
  cp "$words" "$work/$case/words.txt"
  if [ -n "$alike" ]; then
    mkdir -p "$(dirname "$work/$case/$(alike_path "d${alike}KOV\$\$\$.DIC")")"
    printf 'old' >"$work/$case/$(alike_path "d${alike}KOV\$\$\$.DIC")"
  fi
  MORIVEN_ARGS="-y words.txt" run "$case" "set TMP=d${char}&&"
  expect_refusal "$case" "$cannot_create" \
    "辞書ファイル \"d?KOV\$\$\$.DIC\" の作成: $unnamable"
  unchanged "$case"
done

# Names that Shift_JIS writes: 表 and ソ end in the byte of "\".
case=sjis-names
mkdir -p "$work/$case/ソ"
cp "$words" "$work/$case/表.txt"
MORIVEN_ARGS="-y 表.txt -o 表ソ.dic" run "$case"
[ "$(cat "$work/$case.code")" = 0 ] || fail "$case" "-o: exit code $(cat "$work/$case.code")"
[ -s "$work/$case/表ソ.dic" ] || fail "$case" "no 表ソ.dic"
MORIVEN_ARGS="-y 表.txt" run "$case" "set TMP=ソ\\&&"
[ "$(cat "$work/$case.code")" = 0 ] || fail "$case" "TMP: exit code $(cat "$work/$case.code")"
cmp -s "$work/$case/表ソ.dic" "$work/$case/ソ/KOV\$\$\$.DIC" ||
  fail "$case" "ソ\\KOV\$\$\$.DIC is not 表ソ.dic"

if [ "$failed" -ne 0 ]; then
  echo "$failed checks failed in $cases runs with names" >&2
  exit 1
fi
echo "$cases runs: names Shift_JIS cannot write are refused, others work" >&2
