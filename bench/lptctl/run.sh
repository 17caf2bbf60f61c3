#!/usr/bin/env bash
# lptctl beside ioport's outb and pyparallel, in one boot of the emulated
# machine of the emulated-port test (tests/emulated/run_in_qemu.sh), on the
# port at 0x378. Prints the figures ("bench:" lines).
#   bench/lptctl/run.sh [BUILD_DIR]    (default build/dev)
# Needs the packages of tools/deps/test.txt.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/dev}

for file in /usr/bin/outb /usr/bin/python3.11 /usr/lib/python3/dist-packages/parallel/__init__.py; do
  [[ -e $file ]] || { echo "$file is missing: install the packages of tools/deps/test.txt" >&2; exit 1; }
done
cmake --build "$build" --target lptctl_guest_bench lptctl portio >/dev/null

# The guest's Python: the interpreter with python3 -S needs only these of
# its standard library (the rest it has built in or frozen), and pyparallel.
files=$(mktemp -d "${TMPDIR:-/tmp}/lptctl-bench-XXXXXX")
chmod 0755 "$files"  # it becomes the guest's root directory
trap 'rm -rf "$files"' EXIT
stdlib=/usr/lib/python3.11
mkdir -p "$files$stdlib/encodings" "$files/usr/lib/python3/dist-packages"
cp "$stdlib"/encodings/{__init__,aliases,utf_8}.py "$files$stdlib/encodings/"
cp "$stdlib/struct.py" "$files$stdlib/"
cp -r /usr/lib/python3/dist-packages/parallel "$files/usr/lib/python3/dist-packages/"
cp /usr/bin/python3.11 "$files/python3"

GUEST_FILES=$files tests/emulated/run_in_qemu.sh "$build/bench/lptctl/lptctl_guest_bench" \
  "$build/portio/libportio.so.1" "$build/tests/emulated/qemu" \
  "$build/lptctl/lptctl" /usr/bin/outb "$files/python3" | grep -E '^(bench:|kernel:|PASS|FAIL|OK|[0-9]+ passed)'
