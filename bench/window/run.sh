#!/usr/bin/env bash
# bench/window/run.sh [BUILD_DIR]
# Builds and runs lptpanel's benchmarks, side by side with their yardsticks,
# on a private Xvfb display (no window manager):
#   - time to the first shown frame and peak RSS: lptpanel against a bare
#     Qt 6 window of the same size (first_frame, 20 starts each, in turn),
#     and, for the share of Qt's font system, the bare window with one label;
#   - click to PortOut against a bare QCheckBox, and the demo's cost per
#     step with Sleep replaced (window_bench), on the X display and offscreen.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/dev}
cmake --build "$build" --target lptpanel bare_window bare_text_window first_frame window_bench
bench=$build/bench/window
tests/support/with_xvfb.sh bash -c '
  set -euo pipefail
  export XDG_RUNTIME_DIR=$(mktemp -d)
  echo "== time to the first shown frame and peak RSS"
  "$1/first_frame" 20 "$1/bare_window" "$2/window/lptpanel" "$1/bare_text_window"
  echo "== clicks and the demo, on the X display"
  "$1/window_bench"
' bash "$bench" "$build"
echo "== clicks and the demo, offscreen"
QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$(mktemp -d) "$bench/window_bench"
