#!/usr/bin/env bash
# Installs the Debian package on this machine, uses it as a user would and
# removes it again, leaving nothing behind:
#   tests/package/install_check.sh moriven_VERSION_ARCH.deb
# dpkg -i; moriven --version names the program; man -w finds both manual
# pages; the example word file, from /usr/share/doc, is registered into a
# dictionary kovdump --check finds sound; bash-completion and zsh (when
# there) find the completions where they look; dpkg -r; then none of the
# package's files and no directory it made is left.
# Runs as root or through sudo (without a password). Refuses when moriven
# is already on the system: a package of that name, or a program or file
# of the package already under /usr (/usr/local included). A failure or a
# signal midway still removes what it installed (the trap).
set -euo pipefail
exec </dev/null
deb=$(realpath "$1")

if [ "$(id -u)" -eq 0 ]; then
  sudo=()
elif command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
  sudo=(sudo -n)
else
  echo "install_check: needs root, or sudo without a password" >&2
  exit 1
fi

# One check at a time on a machine (two CI runs at once would remove each
# other's package): a lock on dpkg's directory, which leaves no file
# behind (dpkg itself locks files inside it, never the directory).
exec 9</var/lib/dpkg
flock -w 900 9 || {
  echo "install_check: another check held the lock for 15 minutes" >&2
  exit 1
}

# The package's paths, /usr/... ("dir/" for a directory).
paths=$(dpkg-deb --fsys-tarfile "$deb" | tar -t | sed -n 's|^\./\(..*\)|/\1|p')
status=$(dpkg-query -W -f='${db:Status-Status}' moriven 2>/dev/null || true)
if [ -n "$status" ] && [ "$status" != not-installed ]; then
  echo "install_check: refused: the package moriven is $status here" >&2
  exit 1
fi
present=()
while read -r path; do
  if [[ $path != */ ]] && { [ -e "$path" ] || [ -L "$path" ]; }; then
    present+=("$path")
  fi
done <<<"$paths"
for path in /usr/local/bin/moriven /usr/local/bin/kovdump \
    /usr/local/share/man/man1/moriven.1 /usr/local/share/doc/moriven; do
  if [ -e "$path" ]; then present+=("$path"); fi
done
if [ ${#present[@]} -gt 0 ]; then
  echo "install_check: refused: moriven is installed already:" \
    "${present[*]}" >&2
  exit 1
fi
made_dirs=()  # the package's directories that are not there before
while read -r path; do
  if [[ $path == */ ]] && [ ! -d "$path" ]; then made_dirs+=("$path"); fi
done <<<"$paths"

work=$(mktemp -d)
# dpkg, waiting (up to ten minutes) while apt or another dpkg holds its
# lock; its output is in $work/dpkg.log.
run_dpkg() {
  local tries=0
  until "${sudo[@]}" dpkg "$@" >"$work/dpkg.log" 2>&1; do
    grep -q 'lock was locked\|is locked by another' "$work/dpkg.log" &&
      [ $((tries += 1)) -le 120 ] || return 1
    sleep 5
  done
}
installed=false
cleanup() {
  local code=$?
  if $installed; then
    echo "install_check: stopped midway; removing the package" >&2
    run_dpkg -r moriven || { cat "$work/dpkg.log" >&2; code=1; }
  fi
  rm -rf "$work"
  exit "$code"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

failed=0
fail() {
  echo "install_check: $*" >&2
  failed=1
}

installed=true
# A system that leaves manual pages and docs out (--path-exclude in
# /etc/dpkg/dpkg.cfg.d) takes this package's in.
run_dpkg -i --path-include='/usr/share/man/man1/*.1.gz' \
  --path-include='/usr/share/doc/moriven/*' "$deb" || {
  cat "$work/dpkg.log" >&2
  fail "dpkg -i failed"
  exit 1
}

version=$(/usr/bin/moriven --version) || fail "moriven --version failed"
case ${version,,} in
  moriven*) ;;
  *) fail "moriven --version says: $version" ;;
esac
for page in moriven kovdump; do
  [ "$(man -w "$page" 2>&1)" = "/usr/share/man/man1/$page.1.gz" ] ||
    fail "man -w $page: $(man -w "$page" 2>&1)"
done

# The README's example run, with the installed program and word file.
TMP=$work/ /usr/bin/moriven /usr/share/doc/moriven/examples/words.txt \
  >"$work/report.txt" 2>"$work/console.txt" ||
  fail "the example's registration ended with exit code $?"
dictionary=$work/KOV\$\$\$.DIC
if [ -s "$dictionary" ]; then
  /usr/bin/kovdump --check "$dictionary" >"$work/check.txt" 2>&1 ||
    fail "kovdump --check finds the example's dictionary damaged"
else
  fail "the example's registration made no dictionary"
fi
[ -s "$work/report.txt" ] || fail "the example's registration reported nothing"

if [ -r /usr/share/bash-completion/bash_completion ]; then
  for command in moriven kovdump; do
    found=$(bash -c '. /usr/share/bash-completion/bash_completion &&
      __load_completion "$1" && complete -p "$1"' check "$command" 2>&1) ||
      true
    [ "$found" = "complete -F _$command $command" ] ||
      fail "bash-completion does not find $command's completion: $found"
  done
fi
if command -v zsh >/dev/null; then
  for command in moriven kovdump; do
    found=$(HOME=$work zsh -f -c 'autoload -Uz compinit && compinit -u -D &&
      print -r -- $_comps[$1]' check "$command" 2>&1) || true
    [ "$found" = "_$command" ] ||
      fail "zsh does not find $command's completion: $found"
  done
fi

installed=false
run_dpkg -r moriven || {
  cat "$work/dpkg.log" >&2
  fail "dpkg -r failed"
}
status=$(dpkg-query -W -f='${db:Status-Status}' moriven 2>/dev/null || true)
[ -z "$status" ] || [ "$status" = not-installed ] ||
  fail "after dpkg -r the package is $status"
while read -r path; do
  if [[ $path != */ ]] && { [ -e "$path" ] || [ -L "$path" ]; }; then
    fail "dpkg -r left $path"
  fi
done <<<"$paths"
for dir in "${made_dirs[@]}"; do
  if [ -d "$dir" ]; then fail "dpkg -r left the directory $dir"; fi
done

[ "$failed" -eq 0 ] || exit 1
echo "install_check: $(basename "$deb") installs, runs and removes cleanly" >&2
