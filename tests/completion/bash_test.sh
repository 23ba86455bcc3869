#!/usr/bin/env bash
# The bash completions of moriven and kovdump, called as bash calls them:
# COMP_LINE and COMP_POINT (the cursor at the line's end), COMP_WORDS split
# at blanks and at the word breaks "=" and ":" as bash splits them, and
# COMP_CWORD, then the function with the command, the word and the one
# before it; COMPREPLY, sorted, is compared with the table below.
# Then "moriven -" and "kovdump -" must offer exactly the options each
# program's --help lists, so that a new option is not forgotten here.
#   tests/completion/bash_test.sh SOURCE_ROOT BUILD_DIR
# Needs bash-completion (its helpers); without it the test is skipped
# (exit 77), except under CI, where that fails.
set -uo pipefail
root=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
helpers=${BASH_COMPLETION:-/usr/share/bash-completion/bash_completion}
if [ ! -r "$helpers" ]; then
  echo "bash_test: no bash-completion ($helpers)" >&2
  [ "${CI:-}" = true ] && exit 1
  exit 77
fi
# The helpers also turn on extglob, which the functions need.
. "$helpers" || exit 1
. "$root/completions/bash/moriven" || exit 1
. "$root/completions/bash/kovdump" || exit 1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir sub
touch words.txt words.csv 'KOV$$$.DIC' -- -x.txt

# compopt works only inside a completion bash runs: here it is recorded.
compopt() { options+=" $*"; }

# Splits a line as bash does for completion into the array split_words.
split_line() {
  local line=$1 rest word piece
  split_words=()
  read -r -a blanks <<<"$line"
  for word in "${blanks[@]}"; do
    rest=$word
    while [ -n "$rest" ]; do
      if [[ $rest =~ ^([=:]+)(.*)$ || $rest =~ ^([^=:]+)(.*)$ ]]; then
        piece=${BASH_REMATCH[1]}
        rest=${BASH_REMATCH[2]}
        split_words+=("$piece")
      fi
    done
  done
  [[ $line == *' ' ]] && split_words+=("")
}

# COMPREPLY, sorted, on one line, for a line with the cursor at its end;
# " +nospace" when the function asked for no blank after it.
complete_line() {
  local line=$1 cur prev
  split_line "$line"
  COMP_WORDS=("${split_words[@]}")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE=$line
  COMP_POINT=${#line}
  COMP_TYPE=9
  COMP_KEY=9
  COMPREPLY=()
  options=
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_WORDS[COMP_CWORD - 1]}
  "_${COMP_WORDS[0]}" "${COMP_WORDS[0]}" "$cur" "$prev"
  printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd ' ' |
    tr -d '\n'
  [[ $options == *nospace* ]] && printf ' +nospace'
  return 0
}

failed=0
cases=0
while IFS='|' read -r line expected; do
  [[ -z $line || $line == '#'* ]] && continue
  cases=$((cases + 1))
  got=$(complete_line "$line")
  if [ "$got" != "$expected" ]; then
    echo "bash_test: '$line': expected '$expected', got '$got'" >&2
    failed=1
  fi
done <<'TABLE'
# line|the completions, sorted (+nospace: no blank after a "--name=")
moriven -|--add --backup --dry-run --encoding= --help --input-encoding= --list --no-clobber --output= --quiet --remove --strict --suffix= --verbose --version --yes -a -b -h -l -n -o -q -r -v -y
moriven --|--add --backup --dry-run --encoding= --help --input-encoding= --list --no-clobber --output= --quiet --remove --strict --suffix= --verbose --version --yes
moriven --no|--no-clobber
moriven --d|--dry-run
moriven --st|--strict
moriven --en|--encoding= +nospace
moriven --in|--input-encoding= +nospace
moriven --ver|--verbose --version
moriven --backup=|existing never nil none numbered off simple t
moriven --backup=n|never nil none numbered
moriven --su|--suffix= +nospace
moriven --backup |-x.txt KOV$$$.DIC sub words.csv words.txt
moriven -b w|words.csv words.txt
moriven --suffix=|
moriven --suffix .b|
moriven --suffix .bak w|words.csv words.txt
moriven -bo K|KOV$$$.DIC
moriven --encoding=|shift_jis utf-8
moriven --encoding |shift_jis utf-8
moriven --encoding=u|utf-8
moriven --input-encoding=|auto euc-jp shift_jis utf-16 utf-8
moriven --input-encoding u|utf-16 utf-8
moriven words.txt --input-encoding=e|euc-jp
moriven |-x.txt KOV$$$.DIC sub words.csv words.txt
moriven w|words.csv words.txt
moriven -q words.t|words.txt
moriven -o |-x.txt KOV$$$.DIC sub words.csv words.txt
moriven --output=K|KOV$$$.DIC
moriven --output K|KOV$$$.DIC
moriven -ao |-x.txt KOV$$$.DIC sub words.csv words.txt
moriven -o -|-x.txt
moriven words.txt -|--add --backup --dry-run --encoding= --help --input-encoding= --list --no-clobber --output= --quiet --remove --strict --suffix= --verbose --version --yes -a -b -h -l -n -o -q -r -v -y
moriven -- -|-x.txt
moriven -- -x.txt -|-x.txt
moriven words.txt /E|/EXTRA
moriven words.txt /ex|/EXTRA
moriven -- words.txt /Ext|/EXTRA
moriven /EX|
moriven -o words.txt /EX|
moriven --encoding utf-8 /EX|
moriven words.txt /X|
kovdump -|--check --encoding= --find --help --input-encoding= --version -h
kovdump --c|--check
kovdump --encoding=|shift_jis utf-8
kovdump --input-encoding=|auto shift_jis
kovdump --input-encoding |auto shift_jis
kovdump --find |
kovdump --find -|
kovdump --find いく K|KOV$$$.DIC
kovdump --check |-x.txt KOV$$$.DIC sub words.csv words.txt
kovdump -- -|-x.txt
TABLE

# The options each --help lists ("  -o, --output=PATH", "      --strict",
# "  --find READING"), without their values.
for program in moriven kovdump; do
  listed=$("$build/$program" --help --encoding=utf-8 |
    sed -n 's/^  \{1,6\}\(-[a-z], \)\{0,1\}\(--[a-z-]*\).*/\1\2/p' |
    tr -d ',' | tr ' ' '\n' | sed '/^$/d' | LC_ALL=C sort | paste -sd ' ')
  offered=$(complete_line "$program -" | tr ' ' '\n' | sed 's/=$//' |
    LC_ALL=C sort | paste -sd ' ')
  if [ -z "$listed" ] || [ "$offered" != "$listed" ]; then
    echo "bash_test: $program --help lists '$listed'; '$program -' offers" \
      "'$offered'" >&2
    failed=1
  fi
done

[ "$failed" -eq 0 ] || exit 1
echo "bash_test: $cases completions as expected" >&2
