#!/usr/bin/env bash
# Run by install_in_clean_root.sh inside the clean root, as a user, under
# with_xvfb.sh, beside a copy of wait_until.sh: the installed programs on the
# simulated port.
set -euo pipefail

fail() {
  echo "FAIL: $*" >&2
  for log in "$work"/*.log; do
    [[ -s $log ]] && { echo "--- ${log##*/}"; cat "$log"; } >&2
  done
  exit 1
}
work=$(mktemp -d /tmp/checks-XXXXXX)
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 0700 "$XDG_RUNTIME_DIR"
export PORTIO_BACKEND=sim PORTIO_SIM_FILE=$work/sim PORTIO_TRACE=$work/trace

for program in lptpanel lptboard lptctl; do
  [[ $(command -v "$program") == /usr/bin/$program ]] || fail "$program is not /usr/bin/$program"
done

echo "== lptctl"
lptctl list || fail "lptctl list"
lptctl --backend sim set 0x55 || fail "lptctl --backend sim set 0x55"
got=$(lptctl --backend sim get) || fail "lptctl --backend sim get"
[[ $got == $'data=0x55\nstatus=0x00\ncontrol=0x00' ]] || fail "lptctl get printed: $got"
[[ $(cat "$PORTIO_TRACE") == $'out 0x378 0x55\nin 0x378 0x55\nin 0x379 0x00\nin 0x37a 0x00' ]] ||
  fail "lptctl's trace: $(cat "$PORTIO_TRACE")"
rm "$PORTIO_TRACE"

source "$(dirname "$0")/wait_until.sh"
window=
find_window() { window=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1) && [[ -n $window ]]; }
trace_is() { [[ -f $PORTIO_TRACE && $(cat "$PORTIO_TRACE") == "$1" ]]; }

echo "== lptpanel: a click on OUT 0 (2)"
lptpanel >"$work/lptpanel.log" 2>&1 &
panel=$!
wait_until 30 find_window '^Form1$' || fail "Form1 did not appear"
eval "$(xdotool getwindowgeometry --shell "$window")"
# Until its first frame Qt may not place the boxes yet.
sleep 1
# OUT 0 (2): the first box of the frame "Salidas" at (8, 48), 16 pixels in.
xdotool mousemove --sync $((X + 8 + 16 + 8)) $((Y + 48 + 16 + 8)) click 1
wait_until 10 trace_is 'out 0x378 0x01' ||
  fail "the click did not write 0x01 to 0x378; trace: $(cat "$PORTIO_TRACE" 2>/dev/null)"
xdotool key alt+s
wait "$panel" || fail "lptpanel ended with status $? after Salir"
trace_is 'out 0x378 0x01' || fail "lptpanel wrote at its end: $(cat "$PORTIO_TRACE")"

echo "== lptboard on the same simulated port"
lptboard >"$work/lptboard.log" 2>&1 &
board=$!
wait_until 30 find_window '^Placa virtual' || fail "the board's window did not appear"
kill "$board"
wait "$board" 2>/dev/null || true

echo "PASS: the installed programs work"
