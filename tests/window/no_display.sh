#!/usr/bin/env bash
# no_display.sh PROGRAM...
# Each windowed program, with no display to show its window on, says so in
# Spanish and ends with status 1: DISPLAY unset, DISPLAY naming a display
# where nothing listens, and a Qt platform that cannot start.
set -euo pipefail
(($# > 0)) || { echo "usage: no_display.sh PROGRAM..." >&2; exit 64; }
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM XAUTHORITY XDG_SESSION_TYPE
XDG_RUNTIME_DIR=$(mktemp -d "${TMPDIR:-/tmp}/lpt-no-display-XXXXXX")
export XDG_RUNTIME_DIR
trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT

# A display number no X server has taken here.
silent=99
while [[ -e /tmp/.X11-unix/X$silent ]]; do silent=$((silent + 1)); done

failures=0
check() {  # check NAME EXPECTED-PART ENV-ASSIGNMENT... -- PROGRAM
  local name=$1 expected=$2 status=0 err
  shift 2
  err=$(env "$@" 2>&1 >/dev/null) || status=$?
  if [[ $status != 1 || $err != *"$expected"* || $err == *Reinstalling* ]]; then
    echo "FAIL: $name: status $status, «$err»"
    failures=$((failures + 1))
  fi
}

for program in "$@"; do
  name=$(basename "$program")
  check "$name, DISPLAY unset" \
    "$name: there is no display to show the window on: neither DISPLAY (X11) nor WAYLAND_DISPLAY (Wayland) is set. Run $name inside a graphical session" \
    "$program"
  check "$name, DISPLAY=:$silent" \
    "$name: there is no display to show the window on: cannot connect to DISPLAY=':$silent'." \
    DISPLAY=:$silent "$program"
  check "$name, WAYLAND_DISPLAY alone" \
    "cannot connect to WAYLAND_DISPLAY='lpt-none'. Run $name inside a graphical session, or name a display that works with DISPLAY or WAYLAND_DISPLAY (for instance DISPLAY=:0). In a Wayland session without X, Qt needs its Wayland module" \
    WAYLAND_DISPLAY=lpt-none "$program"
  check "$name, an unknown platform" \
    "$name: cannot show the window on the graphical platform 'ninguna' that QT_QPA_PLATFORM asks for" \
    QT_QPA_PLATFORM=ninguna "$program"
done

((failures == 0)) && echo PASS
