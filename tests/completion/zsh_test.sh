#!/usr/bin/env bash
# The zsh completions of moriven and kovdump: each file parses, compinit
# finds them on fpath and binds each to its command, without a word on
# the error output; then zsh_drive.zsh completes the lines of the table
# below in an interactive zsh and compares the words offered, sorted
# ("moriven -" and "kovdump -" with the options each --help lists).
#   tests/completion/zsh_test.sh SOURCE_ROOT BUILD_DIR
# Without zsh the test is skipped (exit 77), except under CI, where that
# fails.
set -uo pipefail
root=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
if ! command -v zsh >/dev/null; then
  echo "zsh_test: no zsh" >&2
  [ "${CI:-}" = true ] && exit 1
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
for name in _moriven _kovdump; do
  zsh -n "$root/completions/zsh/$name" 2>"$work/errors" || failed=1
  [ -s "$work/errors" ] && { cat "$work/errors" >&2; failed=1; }
done
HOME=$work zsh -f -c '
  fpath=("$1" $fpath)
  autoload -Uz compinit && compinit -u -D || exit 1
  for command in moriven kovdump; do
    [[ $_comps[$command] == _$command ]] || {
      print -u2 "zsh_test: $command is bound to ${_comps[$command]:-nothing}"
      exit 1
    }
    autoload +X _$command || exit 1
    (( $+functions[_$command] )) || exit 1
  done
' zsh_test "$root/completions/zsh" 2>"$work/errors" || failed=1
[ -s "$work/errors" ] && { cat "$work/errors" >&2; failed=1; }
[ "$failed" -eq 0 ] || exit 1

# The long and short options each --help lists, without their values.
listed() {
  "$build/$1" --help --encoding=utf-8 |
    sed -n 's/^  \{1,6\}\(-[a-z], \)\{0,1\}\(--[a-z-]*\).*/\1\2/p' |
    tr -d ',' | tr ' ' '\n' | sed '/^$/d' | LC_ALL=C sort | paste -sd ' '
}
mkdir "$work/files" "$work/files/sub"
touch "$work/files/words.txt" "$work/files/words.csv" "$work/files/KOV\$\$\$.DIC"
cd "$work/files" || exit 1
# Bounded: a completion that never answers would leave zpty waiting.
HOME=$work timeout 60 zsh -f "$root/tests/completion/zsh_drive.zsh" \
  "$root/completions/zsh" "$work/matches" <<TABLE
moriven -|$(listed moriven)
kovdump -|$(listed kovdump)
$(cat <<'STATIC'
# line|the words offered, sorted (file names as zsh quotes them)
moriven --enc|--encoding
moriven --encoding=|shift_jis utf-8
moriven --input-encoding=|auto euc-jp shift_jis utf-16 utf-8
moriven --input-encoding=u|utf-16 utf-8
moriven --d|--dry-run
moriven --backup=|existing never nil none numbered off simple t
moriven --backup=s|simple
moriven --su|--suffix
moriven -b --b|
moriven --backup w|words.csv words.txt
moriven -l -|--backup --encoding --help --input-encoding --quiet --strict --suffix --verbose --version -b -h -q -v
moriven -a -|--backup --dry-run --encoding --help --input-encoding --output --quiet --strict --suffix --verbose --version -b -h -o -q -v
moriven -r --|--backup --dry-run --encoding --help --input-encoding --output --quiet --strict --suffix --verbose --version
moriven -o K|KOV\$\$\$.DIC
moriven --output=w|words.csv words.txt
moriven w|words.csv words.txt
moriven words.txt |/EXTRA
kovdump --check -|--encoding --help --input-encoding --version -h
kovdump --encoding=|shift_jis utf-8
kovdump --input-encoding=|auto shift_jis
kovdump K|KOV\$\$\$.DIC
kovdump --check w|words.csv words.txt
STATIC
)
TABLE
