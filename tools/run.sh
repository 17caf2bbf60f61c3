#!/usr/bin/env bash
# Installs what is missing to build and run, builds the programs and starts
# lptpanel.
# On a machine without a parallel port it starts it on the simulated port,
# with the virtual board lptboard beside it, and says so.
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
  echo "No display to show the window on (neither DISPLAY nor WAYLAND_DISPLAY is set)." >&2
  echo "Run this from a desktop session, or under a virtual one: xvfb-run -a tools/run.sh" >&2
  exit 1
fi

tools/install-deps.sh build run
# A build of its own, without the tests and benchmarks (and what they need).
build_dir=build/run
cmake --preset dev -B "$build_dir" -DLPT_BUILD_TESTS=OFF -DLPT_BUILD_BENCH=OFF >/dev/null
cmake --build "$build_dir" --parallel "$(nproc)" --target lptpanel lptboard
board="$build_dir/board/lptboard"

if [[ -z ${PORTIO_BACKEND:-} ]] && ! compgen -G '/dev/parport*' >/dev/null; then
  echo "No parallel port on this machine (no /dev/parport*): starting lptpanel on the simulated port (PORTIO_BACKEND=sim)."
  export PORTIO_BACKEND=sim
fi

if [[ ${PORTIO_BACKEND:-} == sim ]]; then
  echo "Starting the virtual board lptboard beside it, on the same simulated port."
  # Without XDG_RUNTIME_DIR (root outside a desktop login) Qt warns in each
  # program that it uses a folder of its own instead: lptpanel says it once.
  "$board" 2> >(grep -v --line-buffered '^QStandardPaths: XDG_RUNTIME_DIR not set' >&2) &
  board_pid=$!
  trap 'kill "$board_pid" 2>/dev/null || true' EXIT
fi
"$build_dir/window/lptpanel"
