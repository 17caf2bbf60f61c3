#!/usr/bin/env bash
# The interrupt watch in one boot of the emulated machine of the
# emulated-port test (tests/emulated/run_in_qemu.sh), on the port at 0x378
# (irq 7) through ppdev beside an idle lp. Prints the figures ("bench:"
# lines) and whether every interrupt was counted.
#   bench/edges/run_guest.sh [BUILD_DIR]    (default build/dev)
# Needs the packages of tools/deps/test.txt.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/dev}
cmake --build "$build" --target irq_guest_bench portio >/dev/null
tests/emulated/run_in_qemu.sh "$build/bench/edges/irq_guest_bench" \
  "$build/portio/libportio.so.1" "$build/bench/edges/qemu" |
  grep -E '^(bench:|kernel:|PASS|FAIL|OK|SKIPPED|[0-9]+ passed)'
