#!/usr/bin/env bash
# check_exported_symbols.sh LIBRARY SYMBOLS_FILE VERSION_SCRIPT HEADER...
# The symbols libportio.so.1 exports are its contract with the programs built
# against it: each one must be in the Debian symbols file (or dpkg-shlibs
# gives those programs a too weak dependency), in the version script, and
# declared in a public header; and each one those list must be exported.
set -euo pipefail

library=${1:?the shared library}
symbols_file=${2:?debian/libportio1.symbols}
version_script=${3:?the version script}
shift 3
(($# > 0)) || { echo "usage: $0 LIBRARY SYMBOLS_FILE VERSION_SCRIPT HEADER..." >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/lpt-symbols-XXXXXX")
trap 'rm -rf "$work"' EXIT

# Defined dynamic symbols, without a version suffix.
nm -D --defined-only "$library" | awk 'NF == 3 { sub(/@.*/, "", $3); print $3 }' |
  sort -u >"$work/exported"
[[ -s $work/exported ]] || { echo "FAIL: $library exports nothing" >&2; exit 1; }
# " NAME@Base VERSION" lines; the header line and "* Field:" lines are not symbols.
awk '/^ [^ ]+@/ { sub(/@.*/, "", $1); print $1 }' "$symbols_file" | sort -u >"$work/symbols file"
# The names under "global:", each "NAME;".
awk '/global:/ { on = 1; next } /local:/ { on = 0 } on && /;/ { gsub(/[ \t;]/, ""); print }' \
  "$version_script" | sort -u >"$work/version script"
# Every function a public header marks for export: MACRO type name(, outside
# the preprocessor's lines (where the macros are defined).
perl -0777 -ne 's/^[ \t]*#.*$//mg;
  while (/\bPORTIO_(?:PUBLIC|API)\s+[^;{}()]*?\b(\w+)\s*\(/g) { print "$1\n" }' \
  "$@" | sort -u >"$work/public headers"

status=0
for list in "symbols file" "version script" "public headers"; do
  missing=$(comm -23 "$work/exported" "$work/$list")
  extra=$(comm -13 "$work/exported" "$work/$list")
  if [[ -n $missing ]]; then
    echo "FAIL: exported by $(basename "$library") but not in the $list:" $missing >&2
    status=1
  fi
  if [[ -n $extra ]]; then
    echo "FAIL: in the $list but not exported by $(basename "$library"):" $extra >&2
    status=1
  fi
done
((status == 0)) && echo "PASS: $(wc -l <"$work/exported") exported symbols, each in the symbols file, the version script and a public header"
exit "$status"
