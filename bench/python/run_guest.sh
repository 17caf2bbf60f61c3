#!/usr/bin/env bash
# The Python module beside the old parallel module (pyparallel) in one boot
# of the emulated machine of the emulated-port test
# (tests/emulated/run_in_qemu.sh), on the port at 0x378. Prints the checks
# and the figures ("bench:" lines).
#   bench/python/run_guest.sh [BUILD_DIR]    (default build/dev)
# Needs the packages of tools/deps/test.txt.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/dev}

for file in /usr/bin/python3.11 /usr/lib/python3/dist-packages/parallel/__init__.py; do
  [[ -e $file ]] || { echo "$file is missing: install the packages of tools/deps/test.txt" >&2; exit 1; }
done
cmake --build "$build" --target python_guest_bench portio_python portio >/dev/null

# The guest's Python: the interpreter with python3 -S needs only these of
# its standard library (the rest it has built in or frozen), pyparallel and
# the package portio as the build tree has it.
files=$(mktemp -d "${TMPDIR:-/tmp}/python-guest-XXXXXX")
chmod 0755 "$files"  # it becomes the guest's root directory
trap 'rm -rf "$files"' EXIT
stdlib=/usr/lib/python3.11
packages=$files/usr/lib/python3/dist-packages
mkdir -p "$files$stdlib/encodings" "$packages/portio"
cp "$stdlib"/encodings/{__init__,aliases,utf_8}.py "$files$stdlib/encodings/"
cp "$stdlib/struct.py" "$files$stdlib/"
cp -r /usr/lib/python3/dist-packages/parallel "$packages/"
cp "$build"/python/portio/*.py "$build"/python/portio/*.so "$packages/portio/"
cp /usr/bin/python3.11 "$files/python3"
# Byte-compiled, as Debian installs every module (both packages alike).
/usr/bin/python3.11 -m compileall -q "$files/usr" >/dev/null
chmod -R a+rX "$files"

GUEST_FILES=$files tests/emulated/run_in_qemu.sh "$build/bench/python/python_guest_bench" \
  "$build/portio/libportio.so.1" "$build/bench/python/qemu" "$files/python3" |
  grep -E '^(bench:|measured:|kernel:|PASS|FAIL|OK|SKIPPED|[0-9]+ passed)'
