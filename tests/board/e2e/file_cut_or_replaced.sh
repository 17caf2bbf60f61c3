#!/usr/bin/env bash
# The simulated port's file changed under lptboard and lptpanel while they
# run. Emptied: each reports the lost port in its message box and ends with
# status 1 once it is closed, neither dies by SIGBUS. Deleted: the board says
# so, the panel started afterwards makes a new file, and the board follows it
# when told to.
source "$(dirname "$0")/lib.sh"

register_is() {
  [[ $(register "$1") == "$2" ]]
}
box_gone() { ! find_window_now "$1"; }
# close_box TITLE_REGEX: Return in the message box of that title; the key
# counts once the box has the focus, so until the box goes, again.
close_box() {
  find_window_now "$1" || return 0
  xdotool windowfocus --sync "$found_window" 2>/dev/null && xdotool key Return 2>/dev/null
  wait_until 1 box_gone "$1"
}

echo "case emptied"
start_board
board_pid=${started_pids[-1]}
start_panel
click_panel_output 0
wait_until 30 board_shows 0x01 || fail "the board never showed the panel's first write"

truncate -s 0 "$PORTIO_SIM_FILE"
wait_until 30 find_window_now '^Virtual board: error$' || fail "the board showed no message"
grep -q "lptboard: The virtual board has lost the simulated port" "$work_dir/board.log" ||
  fail "the board's message is not on its error output"
grep -q "was cut short while in use" "$work_dir/board.log" ||
  fail "the board's message does not say the file was cut short"
wait_until 30 close_box '^Virtual board: error$' || fail "the board's box did not close"
wait_for_end "$board_pid" 30
((end_status == 1)) || fail "the board ended with status $end_status, expected 1 (135 is SIGBUS)"

click_panel_output 1
wait_until 30 find_window_now 'Run-time error' || fail "the panel showed no message"
wait_until 30 close_box 'Run-time error' || fail "the panel's box did not close"
wait_for_end "$panel_pid" 30
((end_status == 1)) || fail "the panel ended with status $end_status, expected 1 (135 is SIGBUS)"
[[ $(stat -c %s "$PORTIO_SIM_FILE") -eq 0 ]] || fail "the emptied file was written again"

echo "case deleted"
export PORTIO_SIM_FILE=$work_dir/sim-deleted
rm -f "$work_dir/trace"
start_board
rm "$PORTIO_SIM_FILE"
wait_until 30 find_window_now '^Virtual board: file changed$' ||
  fail "the board did not say its file was deleted"
start_panel
click_panel_output 0
wait_until 30 register_is 0x378 0x01 || fail "the panel's write is not in the new file"
board_shows 0x00 || fail "the board left the old file before it was told to"
wait_until 30 close_box '^Virtual board: file changed$' || fail "the board's box did not close"
wait_until 30 board_shows 0x01 || fail "the board did not follow the new file"
echo "PASS"
