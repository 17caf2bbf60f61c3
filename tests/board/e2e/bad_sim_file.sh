#!/usr/bin/env bash
# A simulated-port file the board cannot use: it says what is wrong on its
# error output and in a message box, and ends with status 1 once the box is
# closed. It never crashes, never opens its window, and never changes the file.
source "$(dirname "$0")/lib.sh"

# Each case: how the file is made, and words its message must hold.
prepare_missing_directory() { PORTIO_SIM_FILE=$work_dir/no-such-dir/sim; }
prepare_foreign_file() { head -c 512 /dev/urandom >"$PORTIO_SIM_FILE"; }
prepare_short_file() { printf 'LPTS' >"$PORTIO_SIM_FILE"; }
prepare_symbolic_link() {
  "$SIM_REGISTERS" "$work_dir/real-sim" get 0x378 >/dev/null
  ln -s "$work_dir/real-sim" "$PORTIO_SIM_FILE"
}
cases=(
  "missing_directory|Cannot make the simulated port's file"
  "foreign_file|is no simulated port's file"
  "short_file|it is 4 bytes long and must be 512"
  "symbolic_link|it is a symbolic link"
)

digest() { if [[ -e $1 ]]; then md5sum <"$1"; else echo none; fi; }
message_box_shown() { find_window_now '^Virtual board: error$'; }
# Ended, even if not yet collected by wait.
board_ended() {
  local state
  state=$(ps -o stat= -p "$board_pid") || return 0
  [[ $state == Z* ]]
}
# The box takes the key once it has the focus; until the board ends, try again.
accept_message_box() {
  xdotool windowfocus --sync "$message_box" 2>/dev/null && xdotool key Return 2>/dev/null
  wait_until 1 board_ended
}

for case in "${cases[@]}"; do
  name=${case%%|*}
  expected=${case#*|}
  echo "case $name"
  export PORTIO_SIM_FILE=$work_dir/sim-$name
  "prepare_$name"
  before=$(digest "$PORTIO_SIM_FILE")

  "$LPTBOARD" >"$work_dir/board.log" 2>&1 &
  board_pid=$!
  started_pids+=("$board_pid")
  wait_until 30 message_box_shown || fail "$name: no message box"
  message_box=$found_window
  grep -q "lptboard: The virtual board cannot join the simulated port" \
    "$work_dir/board.log" || fail "$name: no message on the error output"
  grep -qF "$expected" "$work_dir/board.log" || fail "$name: the message does not say «$expected»"
  ! find_window_now '^Virtual board \(simulated port\)$' || fail "$name: the board's window opened"

  wait_until 30 accept_message_box || fail "$name: the board did not end after the message box"
  status=0
  wait "$board_pid" || status=$?
  [[ $status -eq 1 ]] || fail "$name: exit status $status, expected 1"
  [[ $(digest "$PORTIO_SIM_FILE") == "$before" ]] ||
    fail "$name: the file was changed"
done
echo "PASS"
