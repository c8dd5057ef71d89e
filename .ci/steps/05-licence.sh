#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Every file that takes comments names its licence near the top, in an SPDX
# line like the one above (after a #! line or an XML declaration). Lists the files that lack it and fails; with --add, writes
# the line into each of them instead, in the file's own comment style.
# A file of a kind this script does not know fails too: give its kind a
# comment style or an exemption below.
set -euo pipefail
cd "$(dirname "$0")/../.."

identifier='SPDX-License-Identifier: BSD-2-Clause'

# The comment line for a file, or "exempt" for one that takes no comments
# (data, JSON, pictures, the licence itself), or "" for an unknown kind.
comment_line() {
  case $1 in
    LICENSE | *.json | *.png | tests/fuzz/corpus/*) echo exempt ;;
    *.c | include/*.h | *.map) echo "/* $identifier */" ;;
    *.cpp | *.h | *.rc.in) echo "// $identifier" ;;
    CMakeLists.txt | */CMakeLists.txt | *.cmake | *.sh | .ci/run | .ci/packages | .gitignore | *.pc.in | cmake/debian/*)
      echo "# $identifier"
      ;;
    *.1) echo ".\\\" $identifier" ;;
    *.md | *.manifest.in) echo "<!-- $identifier -->" ;;
    *) echo "" ;;
  esac
}

# Line 1, or line 2 after a #! line or an XML declaration.
add_line() {
  local file=$1 line=$2 first
  first=$(head -n 1 "$file")
  if [[ $first == '#!'* || $first == '<?xml'* ]]; then
    { echo "$first"; echo "$line"; tail -n +2 "$file"; } >"$file.licence"
  else
    { echo "$line"; cat "$file"; } >"$file.licence"
  fi
  chmod --reference="$file" "$file.licence"
  mv "$file.licence" "$file"
}

add=false
[ "${1:-}" = --add ] && add=true
missing=0
unknown=0
while IFS= read -r file; do
  [ -f "$file" ] || continue
  line=$(comment_line "$file")
  if [ "$line" = exempt ]; then continue; fi
  if [ -z "$line" ]; then
    echo "05-licence: $file: no comment style known for this kind of file; add one or exempt it in $0"
    unknown=$((unknown + 1))
    continue
  fi
  head -n 5 "$file" | grep -qxF "$line" && continue
  if $add; then
    add_line "$file" "$line"
    echo "05-licence: added the licence line to $file"
  else
    echo "05-licence: $file has no line \"$identifier\" near its top"
    missing=$((missing + 1))
  fi
done < <(git ls-files --cached --others --exclude-standard)

[ "$unknown" -eq 0 ] || exit 1
[ "$missing" -eq 0 ] || { echo "05-licence: $missing files lack the licence line; bash $0 --add adds it"; exit 1; }
echo "05-licence: every file that takes comments names its licence"
