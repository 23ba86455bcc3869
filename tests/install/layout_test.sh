#!/usr/bin/env bash
# What cmake --install puts under a prefix: exactly the files below, and
# the completions where bash-completion finds them (PREFIX/share among
# XDG_DATA_DIRS, whose default holds /usr/local/share and /usr/share).
#   tests/install/layout_test.sh SOURCE_ROOT BUILD_DIR
set -uo pipefail
root=$1
build=$2
work=$(mktemp -d)
# cmake --install rewrites the build's install_manifest.txt, which may
# list a real install: it is put back as it was.
manifest=$build/install_manifest.txt
restore() {
  if [ -e "$work/manifest" ]; then
    mv -f "$work/manifest" "$manifest"
  else
    rm -f "$manifest"
  fi
  rm -rf "$work"
}
[ -e "$manifest" ] && cp -p "$manifest" "$work/manifest"
trap restore EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/log" 2>&1 || {
  cat "$work/log" >&2
  exit 1
}
failed=0
expected='bin/kovdump
bin/moriven
share/bash-completion/completions/kovdump
share/bash-completion/completions/moriven
share/doc/moriven/LICENSE
share/doc/moriven/README.md
share/doc/moriven/docs/HACKING.md
share/doc/moriven/docs/benchmark.md
share/doc/moriven/docs/reliability.md
share/doc/moriven/docs/windows.md
share/man/man1/kovdump.1
share/man/man1/moriven.1
share/zsh/site-functions/_kovdump
share/zsh/site-functions/_moriven'
got=$(cd "$prefix" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
if [ "$got" != "$expected" ]; then
  echo "layout_test: installed files differ:" >&2
  diff <(echo "$expected") <(echo "$got") >&2
  failed=1
fi
cmp -s "$prefix/share/doc/moriven/README.md" "$root/README.md" ||
  { echo "layout_test: README.md differs" >&2; failed=1; }
# Every page the installed README links is installed beside it.
for page in $(grep -o '](docs/[^)#]*' "$root/README.md" | cut -c3- | sort -u); do
  [ -f "$prefix/share/doc/moriven/$page" ] ||
    { echo "layout_test: README links $page, not installed" >&2; failed=1; }
done

helpers=${BASH_COMPLETION:-/usr/share/bash-completion/bash_completion}
if [ -r "$helpers" ]; then
  for command in moriven kovdump; do
    found=$(XDG_DATA_DIRS=$prefix/share XDG_DATA_HOME=$work/none bash -c '
      . "$1" && __load_completion "$2" &&
        complete -p "$2"' layout_test "$helpers" "$command" 2>&1)
    [ "$found" = "complete -F _$command $command" ] || {
      echo "layout_test: bash-completion finds for $command: $found" >&2
      failed=1
    }
  done
fi
[ "$failed" -eq 0 ] || exit 1
echo "layout_test: the install holds what it should" >&2
