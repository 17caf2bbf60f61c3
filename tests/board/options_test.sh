#!/usr/bin/env bash
# lptboard's options in both spellings, English and Spanish: the usage and
# the version, which need no display, and a bad position refused with
# status 2 before any window opens.
#   LPTBOARD names the program, LPT_VERSION the project's version (set by CTest).
set -euo pipefail
: "${LPTBOARD:?}" "${LPT_VERSION:?}"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
XDG_RUNTIME_DIR=$(mktemp -d "${TMPDIR:-/tmp}/lptboard-options-XXXXXX")
export XDG_RUNTIME_DIR
trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
failures=0

for help in --help -h --ayuda; do
  out=$("$LPTBOARD" "$help") || { echo "FAIL: $help ended with $?"; failures=$((failures + 1)); }
  [[ $out == "Usage: lptboard [--position X,Y] [--loopback]"* ]] ||
    { echo "FAIL: $help printed «$out»"; failures=$((failures + 1)); }
done

out=$("$LPTBOARD" --version) || { echo "FAIL: --version ended with $?"; failures=$((failures + 1)); }
[[ $out == "lptboard $LPT_VERSION" ]] ||
  { echo "FAIL: --version printed «$out»"; failures=$((failures + 1)); }

for information in --help --version; do
  status=0
  "$LPTBOARD" "$information" >/dev/full 2>/dev/null || status=$?
  [[ $status == 1 ]] || { echo "FAIL: $information >/dev/full ended with $status"; failures=$((failures + 1)); }
done

for position in --position --posicion; do
  status=0
  err=$(QT_QPA_PLATFORM=offscreen "$LPTBOARD" "$position" abc 2>&1 >/dev/null) || status=$?
  [[ $status == 2 && $err == *"lptboard: --position takes two numbers"* ]] ||
    { echo "FAIL: $position abc: status $status, «$err»"; failures=$((failures + 1)); }
done

# The same in Spanish, through the build tree's catalogue (PORTIO_LOCALEDIR,
# set by CTest); LANGUAGE picks it without a Spanish locale installed.
spanish=(env LC_ALL=C.UTF-8 LANGUAGE=es "$LPTBOARD")
out=$("${spanish[@]}" --help) || { echo "FAIL: --help in Spanish ended with $?"; failures=$((failures + 1)); }
[[ $out == "Uso: lptboard [--position X,Y] [--loopback]"$'\n'"Placa virtual sobre el puerto paralelo simulado"* ]] ||
  { echo "FAIL: --help in Spanish printed «$out»"; failures=$((failures + 1)); }
status=0
err=$(QT_QPA_PLATFORM=offscreen "${spanish[@]}" --position abc 2>&1 >/dev/null) || status=$?
[[ $status == 2 && $err == "lptboard: --position espera dos números separados por una coma, como 420,101; se recibió «abc»." ]] ||
  { echo "FAIL: --position abc in Spanish: status $status, «$err»"; failures=$((failures + 1)); }

((failures == 0)) && echo PASS
