#!/usr/bin/env bash
# What the Windows zip holds, as a Windows user meets it:
#   tests/windows/check_zip.sh ZIP SOURCE_ROOT
# - every file the table below names, in the zip's one folder;
# - the texts with CR LF line ends only (Notepad), none left in Markdown's
#   links to .md pages;
# - the README beginning with the Windows quick start (the example's
#   command, TMP with its final "\\") before anything about building, and
#   its pointer to its Windows section;
# - the manual pages as plain text (no roff requests, no overstrikes);
# - the example word file byte for byte that of the source;
# - the programs stripped: no symbol table and no debugging sections;
# - each program's version resource: the product, the project's version,
#   the licence's copyright line, its own file name and description.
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
# The README starts with the quick start: its title first, then the
# example's command and TMP with its final "\\" (as Command Prompt lines)
# before any line about building (scripts/, cmake, sudo, apt), and its
# pointer to the Windows section on the first screen (60 lines).
readme=$(tr -d '\r' <"$folder/README.txt")
[ "$(head -n 1 <<<"$readme")" = "MORIVEN for Windows: quick start" ] ||
  fail "README.txt does not begin with the Windows quick start"
first_line() {  # the number of the first line matching the pattern, or 0
  grep -n -m 1 -e "$1" <<<"$readme" | cut -d: -f1 || echo 0
}
building=$(first_line 'scripts/\|cmake\|sudo\|apt')
for pattern in '^ *moriven\.exe examples\\words\.txt$' \
    '^ *set TMP=.*\\$'; do
  line=$(first_line "$pattern")
  if [ "$line" -eq 0 ] || { [ "$building" -ne 0 ] && [ "$line" -gt "$building" ]; }; then
    fail "README.txt's quick start lacks a line $pattern before building"
  fi
done
grep -q '"Windows"' <<<"$(head -n 60 <<<"$readme")" ||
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

# The version resources, as windres reads them back from the programs.
version=$(sed -n 's/^project(moriven VERSION \([0-9.]*\).*/\1/p' \
  "$root/CMakeLists.txt")
copyright=$(grep -m 1 '^Copyright ' "$root/LICENSE")
windres=x86_64-w64-mingw32-windres
for name in moriven kovdump; do
  [ -f "$folder/$name.exe" ] || continue
  resource=$("$windres" -i "$folder/$name.exe" -O rc 2>/dev/null) || {
    fail "$name.exe has no resources"
    continue
  }
  value() {  # the text of one StringFileInfo value, as windres writes it
    sed -n "s/^ *VALUE \"$1\", L\{0,1\}\"\(.*\)\"\$/\1/p" <<<"$resource"
  }
  IFS=. read -r major minor patch <<<"$version"
  grep -q "^ FILEVERSION $major, $minor, $patch, 0\$" <<<"$resource" ||
    fail "$name.exe's FILEVERSION is not $version"
  grep -q "^ PRODUCTVERSION $major, $minor, $patch, 0\$" <<<"$resource" ||
    fail "$name.exe's PRODUCTVERSION is not $version"
  for pair in "ProductName=MORIVEN" "ProductVersion=$version" \
      "FileVersion=$version" "OriginalFilename=$name.exe" \
      "LegalCopyright=$copyright"; do
    [ "$(value "${pair%%=*}")" = "${pair#*=}" ] ||
      fail "$name.exe's ${pair%%=*} is not \"${pair#*=}\": \"$(value "${pair%%=*}")\""
  done
  case $(value FileDescription) in
    "${name^^}:"* | "$name:"*) ;;
    *) fail "$name.exe's FileDescription does not name it" ;;
  esac
done

[ "$failed" -eq 0 ] || exit 1
echo "check_zip: $(basename "$zip") holds what it should" >&2
