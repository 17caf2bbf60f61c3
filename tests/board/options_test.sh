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
  [[ $out == "Uso: lptboard [--position X,Y] [--loopback]"* ]] ||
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
  [[ $status == 2 && $err == *"lptboard: --position espera dos números"* ]] ||
    { echo "FAIL: $position abc: status $status, «$err»"; failures=$((failures + 1)); }
done

((failures == 0)) && echo PASS
