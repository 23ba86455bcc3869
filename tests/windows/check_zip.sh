#!/usr/bin/env bash
# What the Windows zip holds, as a Windows user meets it:
#   tests/windows/check_zip.sh ZIP SOURCE_ROOT
# - every file the table below names, in the zip's one folder;
# - the texts with CR LF line ends only (Notepad), none left in Markdown's
#   links to .md pages;
# - the README's pointer to its Windows section on its first screen;
# - the manual pages as plain text (no roff requests, no overstrikes);
# - the example word file byte for byte that of the source;
# - the programs stripped: no symbol table and no debugging sections.
set -euo pipefail
zip=$1
root=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unzip -q "$zip" -d "$work"
folder=$(find "$work" -mindepth 1 -maxdepth 1 -type d)
[ -n "$folder" ] || { echo "check_zip: the zip holds no folder" >&2; exit 1; }
failed=0
fail() {
  echo "check_zip: $*" >&2
  failed=1
}

texts=(README.txt LICENSE.txt moriven.txt kovdump.txt)
for page in "$root"/docs/*.md; do
  texts+=("docs/$(basename "$page" .md).txt")
done
for name in moriven.exe kovdump.exe examples/words.txt "${texts[@]}"; do
  [ -f "$folder/$name" ] || fail "lacks $name"
done

for name in "${texts[@]}"; do
  file=$folder/$name
  [ -f "$file" ] || continue
  # A line end that is a LF without its CR.
  if LC_ALL=C grep -q $'[^\r]$' "$file" || LC_ALL=C grep -q '^$' "$file"; then
    fail "$name has line ends other than CR LF"
  fi
  if grep -q '\.md)' "$file"; then
    fail "$name links a .md page"
  fi
done

# Outputs are read whole before grep -q looks at them: grep stopping early
# would end the writer by SIGPIPE, a failure under pipefail.
# The first screen of the README (25 lines) says where Windows is.
first_screen=$(head -n 25 "$folder/README.txt")
grep -q '"Windows"' <<<"$first_screen" ||
  fail "README.txt does not point to its Windows section at the top"
grep -q '^## Windows' "$folder/README.txt" ||
  fail "README.txt has no Windows section"

for name in moriven.txt kovdump.txt; do
  if LC_ALL=C grep -q -e $'\b' -e $'\e' -e '^\.[A-Z][A-Z]' "$folder/$name"; then
    fail "$name is not plain text"
  fi
done
grep -q 'MORIVEN_OPTIONS' "$folder/moriven.txt" ||
  fail "moriven.txt is not the manual page"

cmp -s "$folder/examples/words.txt" "$root/examples/words.txt" ||
  fail "examples/words.txt differs from the source's"

objdump=x86_64-w64-mingw32-objdump
for name in moriven.exe kovdump.exe; do
  [ -f "$folder/$name" ] || continue
  sections=$("$objdump" -h "$folder/$name")
  symbols=$("$objdump" -t "$folder/$name")
  if grep -q '\.debug_' <<<"$sections"; then
    fail "$name holds debugging sections"
  fi
  if grep -q '^\[' <<<"$symbols"; then
    fail "$name holds a symbol table"
  fi
done

[ "$failed" -eq 0 ] || exit 1
echo "check_zip: $(basename "$zip") holds what it should" >&2
