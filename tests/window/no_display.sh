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
    "$name: no hay ninguna pantalla en la que mostrar la ventana: no está definida DISPLAY (X11) ni WAYLAND_DISPLAY (Wayland). Ejecute $name dentro de una sesión gráfica" \
    "$program"
  check "$name, DISPLAY=:$silent" \
    "$name: no hay ninguna pantalla en la que mostrar la ventana: no se puede conectar con DISPLAY=«:$silent»." \
    DISPLAY=:$silent "$program"
  check "$name, WAYLAND_DISPLAY alone" \
    "no se puede conectar con WAYLAND_DISPLAY=«lpt-none». Ejecute $name dentro de una sesión gráfica, o indique una pantalla que funcione con DISPLAY o WAYLAND_DISPLAY (por ejemplo DISPLAY=:0). En una sesión Wayland sin X, Qt necesita su módulo de Wayland" \
    WAYLAND_DISPLAY=lpt-none "$program"
  check "$name, an unknown platform" \
    "$name: no se puede mostrar la ventana con la plataforma gráfica «ninguna» que pide QT_QPA_PLATFORM" \
    QT_QPA_PLATFORM=ninguna "$program"
done

((failures == 0)) && echo PASS
