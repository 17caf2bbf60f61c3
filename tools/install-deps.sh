#!/usr/bin/env bash
# Installs the Debian packages of the named lists in tools/deps/ that are
# missing, with apt-get (through sudo when not run as root).
#   tools/install-deps.sh build run             to build and run the programs
#   tools/install-deps.sh build run package test  to build, package and test
#   tools/install-deps.sh --print build         only print the lists' packages
set -euo pipefail
cd "$(dirname "$0")/.."

usage="usage: tools/install-deps.sh [--print] LIST... (lists: $(cd tools/deps && ls -- *.txt | sed 's/\.txt$//' | paste -sd ' '))"
print_only=false
if [[ ${1:-} == --print ]]; then
  print_only=true
  shift
fi
(($# > 0)) || { echo "$usage" >&2; exit 2; }
files=()
for list in "$@"; do
  [[ -f tools/deps/$list.txt ]] || { echo "no dependency list named '$list'; $usage" >&2; exit 2; }
  files+=("tools/deps/$list.txt")
done

mapfile -t wanted < <(sed -e 's/#.*//' -e 's/[[:space:]]//g' "${files[@]}" | grep -v '^$' | sort -u)
if $print_only; then
  printf '%s\n' "${wanted[@]}"
  exit 0
fi

missing=()
for package in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
# No questions: sudo would drop an exported DEBIAN_FRONTEND, env passes it on.
as_root=(env DEBIAN_FRONTEND=noninteractive)
if [[ $(id -u) -ne 0 ]]; then
  command -v sudo >/dev/null || { echo "Need root (or sudo) to install: ${missing[*]}" >&2; exit 1; }
  as_root=(sudo "${as_root[@]}")
fi
"${as_root[@]}" apt-get update -q
"${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}" </dev/null
