#!/usr/bin/env bash
# The Python module beside the old parallel module (pyparallel) in one boot
# of the emulated machine of the emulated-port test
# (tests/emulated/run_in_qemu.sh), on the port at 0x378, in a guest set up
# as an installed system is (below). Prints the checks and the figures
# ("bench:" lines).
#   bench/python/run_guest.sh [BUILD_DIR]    (default build/dev)
# Needs the packages of tools/deps/test.txt.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/dev}

for file in /usr/bin/python3.11 /usr/lib/python3/dist-packages/parallel/__init__.py /sbin/ldconfig; do
  [[ -e $file ]] || { echo "$file is missing: install the packages of tools/deps/test.txt" >&2; exit 1; }
done
cmake --build "$build" --target python_guest_bench portio_python portio >/dev/null

# The guest's Python: the interpreter with python3 -S needs only these of
# its standard library (the rest it has built in or frozen), pyparallel and
# the package portio.
work=$(mktemp -d "${TMPDIR:-/tmp}/python-guest-XXXXXX")
trap 'rm -rf "$work"' EXIT
files=$work/root
mkdir -m 0755 "$files"  # it becomes the guest's root directory
stdlib=/usr/lib/python3.11
packages=$files/usr/lib/python3/dist-packages
mkdir -p "$files$stdlib/encodings" "$packages/portio"
cp "$stdlib"/encodings/{__init__,aliases,utf_8}.py "$files$stdlib/encodings/"
cp "$stdlib/struct.py" "$files$stdlib/"
cp -r /usr/lib/python3/dist-packages/parallel "$packages/"
cp "$build"/python/portio/*.py "$build"/python/portio/*.so "$packages/portio/"
# The port library and the compiled module as the packages install them:
# stripped, as dh_strip does, and without the build tree's RUNPATH, so that
# the loader looks for libportio.so.1 where it looks on an installed system.
cp -L "$build/portio/libportio.so.1" "$work/libportio.so.1"
module=$(echo "$packages"/portio/_portio.*.so)
printf 'file(RPATH_REMOVE FILE "%s")\n' "$module" >"$work/runpath.cmake"
cmake -P "$work/runpath.cmake" >/dev/null
strip --remove-section=.comment --remove-section=.note --strip-unneeded \
  "$work/libportio.so.1" "$module"
# The loader's cache, which ldconfig makes on an installed system when a
# package with a library is installed: the guest program runs it at its
# start. Without it every library of every process is looked for in each
# of the loader's folders in turn.
mkdir -p "$files/sbin" "$files/etc"
cp /sbin/ldconfig "$files/sbin/"
: >"$files/etc/ld.so.conf"
cp /usr/bin/python3.11 "$files/python3"
# Byte-compiled, as Debian installs every module (both packages alike).
/usr/bin/python3.11 -m compileall -q "$files/usr" >/dev/null
chmod -R a+rX "$files"

GUEST_FILES=$files tests/emulated/run_in_qemu.sh "$build/bench/python/python_guest_bench" \
  "$work/libportio.so.1" "$build/bench/python/qemu" "$files/python3" |
  grep -E '^(bench:|measured:|kernel:|PASS|FAIL|OK|SKIPPED|[0-9]+ passed)'
