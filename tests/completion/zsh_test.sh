#!/usr/bin/env bash
# The zsh completions of moriven and kovdump load: each file parses, and
# compinit, finding them on fpath, binds each to its command, without a
# word on the error output.
#   tests/completion/zsh_test.sh SOURCE_ROOT
# Without zsh the test is skipped (exit 77), except under CI, where that
# fails.
set -uo pipefail
root=$1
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
echo "zsh_test: _moriven and _kovdump load" >&2
