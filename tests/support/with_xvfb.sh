#!/usr/bin/env bash
# with_xvfb.sh COMMAND [ARGUMENT...]
# Runs COMMAND with DISPLAY set to a private Xvfb server (1024x768, 24 bits,
# no window manager) that picks its own free display number (-displayfd), so
# any number of these can run side by side. Clients need the server's cookie,
# kept in a private XAUTHORITY file. The server goes with COMMAND. -noreset:
# without it the server resets whenever its last client leaves, and a program
# starting at that moment cannot connect.
set -euo pipefail

for tool in Xvfb xauth mcookie; do
  command -v "$tool" >/dev/null || {
    echo "with_xvfb.sh: $tool is missing: tools/install-deps.sh test installs it" >&2
    exit 1
  }
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/lpt-xvfb-XXXXXX")
xvfb_pid=
cleanup() {
  if [[ -n $xvfb_pid ]]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT

cookie=$(mcookie)
touch "$scratch/server-auth" "$scratch/client-auth"
# The server takes every cookie in its file, whatever display it names.
xauth -q -f "$scratch/server-auth" add :0 . "$cookie"
mkfifo "$scratch/display"
Xvfb -displayfd 3 -auth "$scratch/server-auth" -nolisten tcp -noreset -screen 0 1024x768x24 \
  3>"$scratch/display" >"$scratch/xvfb.log" 2>&1 &
xvfb_pid=$!
if ! read -r -t 20 number <"$scratch/display"; then
  echo "with_xvfb.sh: Xvfb did not start:" >&2
  cat "$scratch/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$number"
export XAUTHORITY="$scratch/client-auth"
xauth -q -f "$XAUTHORITY" add "$DISPLAY" . "$cookie"

status=0
"$@" || status=$?
exit "$status"
