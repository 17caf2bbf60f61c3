#!/usr/bin/env bash
# SIGKILL in the emulated machine of the emulated-port test: when a death
# can be heard of, and lptctl's pulses killed with the lines watched by a
# spinning watcher and by one at SCHED_IDLE. Prints the figures ("bench:").
#   bench/lptctl/run_kills.sh [BUILD_DIR]    (default build/dev)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/dev}
cmake --build "$build" --target lptctl_guest_kill_bench lptctl portio >/dev/null
tests/emulated/run_in_qemu.sh "$build/bench/lptctl/lptctl_guest_kill_bench" \
  "$build/portio/libportio.so.1" "$build/tests/emulated/qemu" "$build/lptctl/lptctl" |
  grep -E '^(bench:|kernel:|PASS|FAIL|OK|[0-9]+ passed)'
