#!/usr/bin/env bash
# The real lptpanel on an X display without a window manager (run it through
# with_xvfb.sh), on the simulated port, driven by a real X client: xdotool
# moves the pointer to the boxes' places on the screen and clicks, and types
# the accelerators. PORTIO_TRACE shows every access that reached the port.
# Screenshots are kept in E2E_ARTIFACTS.
source "$(dirname "$0")/../support/e2e.sh"

step() { echo "== $*"; }

expect_trace() {
  local expected=$1 actual
  actual=$(cat "$work_dir/trace" 2>/dev/null || true)
  [[ $actual == "$expected" ]] || fail "$(printf 'trace differs.\nexpected:\n%s\nactual:\n%s' "$expected" "$actual")"
}
# Checks that the boxes check1|check2 in screenshot $1 show the value $3.
expect_boxes() {
  local shown
  shot=$artifacts/$1
  shown=$(panel_boxes "$2")
  ((shown == $3)) || fail "$(printf '%s: the %s boxes show 0x%02x, not 0x%02x' "$1" "$2" "$shown" "$3")"
}
portio_loaded() { grep -q 'libportio' "/proc/$panel_pid/maps"; }
# Starts lptpanel on a fresh simulated port and trace.
restart_panel() {
  rm -f "$PORTIO_SIM_FILE" "$work_dir/trace"
  register 0x378 >/dev/null  # creates the simulated port
  start_panel "$@"
}

step "start: the window where the program puts it, nothing touched"
restart_panel
read -r form_x form_y form_width form_height < <("$FORM1_POINTS" form)
geometry=$(xdotool getwindowgeometry "$form1")
grep -q "Position: $form_x,$form_y " <<<"$geometry" || fail "Form1 is not at ($form_x,$form_y): $geometry"
grep -q "Geometry: ${form_width}x$form_height" <<<"$geometry" ||
  fail "Form1 is not ${form_width}x$form_height: $geometry"
portio_loaded && fail "the port library is loaded before the first access"
[[ $(trace_lines) == 0 ]] || fail "the port was accessed at start"
screenshot start.png
expect_boxes start.png check1 0x00

step "clicks on output boxes write the byte of all eight lines"
click_panel check1 3
wait_for_trace 1
portio_loaded || fail "the port library is not loaded after the first write"
click_panel check1 7
wait_for_trace 2
click_panel check1 3
wait_for_trace 3
expect_trace $'out 0x378 0x08\nout 0x378 0x88\nout 0x378 0x80'

step "a click on an input box writes nothing"
click_panel check2 1

step "choosing 0x278 from the list switches the port, and the next write goes there"
click_panel combo1
sleep 0.6  # let the list open; it takes the keyboard
xdotool key Down Return
sleep 0.2
click_panel check1 0
wait_for_trace 4
expect_trace $'out 0x378 0x08\nout 0x378 0x88\nout 0x378 0x80\nout 0x278 0x81'
[[ $(register 0x378) == 0x80 ]] || fail "0x378 lost its last byte"
[[ $(register 0x278) == 0x81 ]] || fail "0x278 does not hold 0x81"

step "Alt+L reads the status lines of 0x278 into the input boxes"
"$SIM_REGISTERS" "$PORTIO_SIM_FILE" set 0x279 0x48
xdotool key alt+l
wait_for_trace 5
sleep 0.2
screenshot after-clicks.png
expect_boxes after-clicks.png check1 0x81
expect_boxes after-clicks.png check2 9  # INP 0 (15) and INP 3 (10); INP 1's click overwritten

step "Alt+S ends the program, and nothing follows the last click"
xdotool key alt+s
wait_for_end "$panel_pid" 5
((end_status == 0)) || fail "Salir ended with status $end_status"
expect_trace $'out 0x378 0x08\nout 0x378 0x88\nout 0x378 0x80\nout 0x278 0x81\nin 0x279 0x48'
[[ $(register 0x278) == 0x81 ]] || fail "0x278 changed at the end"

step "the demo: the boxes show each value as it is written, and nothing else is handled"
restart_panel
xdotool key alt+e
wait_for_trace 3  # step 2 has begun: 0x01, 0x00, 0x02
# The count's first sixteen steps on lines that start clear, one write for
# each line that changes, from line 0 up; and the step each length of the
# trace ends.
demo_start=$(printf 'out 0x378 0x%s\n' 01 00 02 03 02 00 04 05 04 06 07 06 04 00 08 09 08 0a 0b \
  0a 08 0c 0d 0c 0e 0f 0e 0c 08 00 10)
declare -A value_at_length=([1]=1 [3]=2 [4]=3 [7]=4 [8]=5 [10]=6 [11]=7 [15]=8 [16]=9 [18]=10
  [19]=11 [22]=12 [23]=13 [25]=14 [26]=15 [31]=16)
# The trace so far must be the start of the count.
expect_demo_so_far() {
  local lines
  lines=$(wc -l <<<"$1")
  ((lines <= 31)) || fail "the demo is past step 16 before the test looked: the machine is too slow"
  [[ $1 == "$(head -n "$lines" <<<"$demo_start")" ]] || fail "the demo's trace is not the count: $1"
}
# A screenshot shows one value if no write came while it was taken and the
# writes so far end a step.
shot_value=
for attempt in 1 2 3 4 5; do
  before=$(trace_lines)
  screenshot demo.png
  so_far=$(cat "$work_dir/trace")
  after=$(wc -l <<<"$so_far")
  if ((before == after)) && [[ -n ${value_at_length[$after]:-} ]]; then
    expect_demo_so_far "$so_far"
    shot_value=${value_at_length[$after]}
    break
  fi
  sleep 0.3
done
[[ -n $shot_value ]] || fail "no screenshot between two writes"
echo "screenshot demo.png shows the value $shot_value"
((shot_value >= 2 && shot_value <= 5)) || fail "the demo is at $shot_value, not in its first seconds"
expect_boxes demo.png check1 "$shot_value"
# Neither Salir nor a box is handled while the demo holds the thread.
xdotool key alt+s
click_panel check1 7
sleep 1.5
kill -0 "$panel_pid" 2>/dev/null || fail "lptpanel ended during the demo"
# The demo goes on writing the count.
so_far=$(cat "$work_dir/trace")
(($(wc -l <<<"$so_far") >= 4)) || fail "the demo stopped writing"
expect_demo_so_far "$so_far"
kill -TERM "$panel_pid"
wait_for_end "$panel_pid" 5

step "a port error: one message box, then the end with a non-zero status"
restart_panel nonsense
click_panel check1 0
timeout 10 xdotool search --sync --onlyvisible --name 'Run-time error' >/dev/null ||
  fail "no message box"
sleep 0.3
screenshot error.png
kill -0 "$panel_pid" 2>/dev/null || fail "lptpanel ended before the box was closed"
xdotool key Return
wait_for_end "$panel_pid" 5
((end_status != 0)) || fail "a port error ended with status 0"
echo "lptpanel ended with status $end_status"
[[ $(trace_lines) == 0 ]] || fail "the failing access reached the port"

echo "PASS: lptpanel end to end; screenshots in $artifacts"
