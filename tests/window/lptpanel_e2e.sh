#!/usr/bin/env bash
# lptpanel_e2e.sh LPTPANEL SIM_PORT_REGISTER ARTIFACT_DIR
# The real lptpanel on an X display without a window manager (run it through
# with_xvfb.sh), on the simulated port, driven by a real X client: xdotool
# moves the pointer to the boxes' places on the screen and clicks, and types
# the accelerators. PORTIO_TRACE shows every access that reached the port.
# Screenshots are kept in ARTIFACT_DIR.
set -euo pipefail

lptpanel=${1:?path of lptpanel}
sim_registers=${2:?path of sim_registers}
artifacts=${3:?directory for the screenshots}
[[ -n ${DISPLAY:-} ]] || { echo "no DISPLAY: run me through with_xvfb.sh" >&2; exit 2; }
mkdir -p "$artifacts"
work=$(mktemp -d "${TMPDIR:-/tmp}/lptpanel-e2e-XXXXXX")
panel_pid=
cleanup() {
  if [[ -n $panel_pid ]] && kill -0 "$panel_pid" 2>/dev/null; then
    kill -KILL "$panel_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  if [[ -s $work/trace ]]; then
    echo "--- trace:" >&2
    cat "$work/trace" >&2
  fi
  if [[ -s $work/panel.err ]]; then
    echo "--- lptpanel's standard error:" >&2
    cat "$work/panel.err" >&2
  fi
  exit 1
}
step() { echo "== $*"; }

# Where things are on the screen: Form1's client area is at (76, 101); the
# controls' places come from their twips, at 15 twips a pixel.
px() { echo $(($1 / 15)); }
form_x=$(px 1140) form_y=$(px 1515)
frame1_x=$((form_x + $(px 120))) frame1_y=$((form_y + $(px 720)))
frame2_x=$((form_x + $(px 2040))) frame2_y=$((form_y + $(px 720)))
# Top-left corner of Check1(i) / Check2(k): 73x17 and 81x17 pixels.
check1_x=$((frame1_x + $(px 240)))
check1_y() { echo $((frame1_y + $(px $((240 + 360 * $1))))); }
check2_x=$((frame2_x + $(px 240)))
check2_y() { echo $((frame2_y + $(px $((240 + 360 * $1))))); }
combo1_centre="$((form_x + $(px 240) + $(px 3375) / 2)) $((form_y + $(px 240) + $(px 315) / 2))"

click_at() { xdotool mousemove --sync "$1" "$2" click 1; }
click_check1() { click_at $((check1_x + 36)) $(($(check1_y "$1") + 8)); }
click_check2() { click_at $((check2_x + 40)) $(($(check2_y "$1") + 8)); }

trace_lines() { if [[ -f $work/trace ]]; then wc -l <"$work/trace"; else echo 0; fi; }
# Waits until the trace holds at least $1 lines.
wait_for_trace() {
  local deadline=$((SECONDS + 10))
  while (($(trace_lines) < $1)); do
    ((SECONDS < deadline)) || fail "the trace has $(trace_lines) lines, not $1"
    sleep 0.02
  done
}
expect_trace() {
  local expected=$1 actual
  actual=$(cat "$work/trace" 2>/dev/null || true)
  [[ $actual == "$expected" ]] || fail "$(printf 'trace differs.\nexpected:\n%s\nactual:\n%s' "$expected" "$actual")"
}

# Starts lptpanel on a fresh simulated port and trace, and waits for Form1.
start_panel() {
  local backend=$1
  rm -f "$work/sim" "$work/trace"
  "$sim_registers" "$work/sim" get 0x378 >/dev/null  # creates the simulated port
  mkdir -p -m 700 "$work/runtime"
  env -u PORTIO_BACKEND PORTIO_BACKEND="$backend" PORTIO_SIM_FILE="$work/sim" \
    PORTIO_TRACE="$work/trace" XDG_RUNTIME_DIR="$work/runtime" \
    "$lptpanel" >"$work/panel.out" 2>"$work/panel.err" &
  panel_pid=$!
  form1=$(timeout 20 xdotool search --sync --onlyvisible --name '^Form1$' | head -n 1) ||
    fail "Form1 did not appear"
  # A window manager gives a new window the keyboard; without one, we do.
  xdotool windowfocus --sync "$form1"
  # Until its first frame the window shows the black screen behind it.
  local deadline=$((SECONDS + 20)) mean
  while :; do
    mean=$(import -window root -crop "249x260+$form_x+$form_y" +repage -colorspace Gray \
      -format '%[fx:mean]' info:)
    awk -v mean="$mean" 'BEGIN { exit !(mean > 0.5) }' && break
    ((SECONDS < deadline)) || fail "Form1 drew nothing"
    sleep 0.05
  done
}

# Waits up to $1 seconds for lptpanel to end; sets panel_status.
wait_for_end() {
  local deadline=$((SECONDS + $1))
  while kill -0 "$panel_pid" 2>/dev/null; do
    ((SECONDS < deadline)) || fail "lptpanel still runs after $1 s"
    sleep 0.02
  done
  panel_status=0
  wait "$panel_pid" || panel_status=$?
  panel_pid=
}

portio_loaded() { grep -q 'libportio' "/proc/$panel_pid/maps"; }

screenshot() { import -window root "$artifacts/$1"; }

# Whether the box whose top-left corner is at ($2, $3) shows checked in
# screenshot $1: its check mark darkens the middle of its indicator.
shows_checked() {
  local mean
  mean=$(convert "$artifacts/$1" -crop "6x6+$(($2 + 4))+$(($3 + 5))" +repage -colorspace Gray \
    -format '%[fx:mean]' info:)
  awk -v mean="$mean" 'BEGIN { exit !(mean < 0.8) }'
}
# Checks that the output boxes in screenshot $1 show byte $2.
expect_output_boxes() {
  local index shown=0
  for index in 0 1 2 3 4 5 6 7; do
    if shows_checked "$1" "$check1_x" "$(check1_y $index)"; then
      shown=$((shown | 1 << index))
    fi
  done
  ((shown == $2)) || fail "$(printf '%s shows the output byte 0x%02x, not 0x%02x' "$1" "$shown" "$2")"
}
expect_input_boxes() {
  local index shown=0
  for index in 0 1 2 3; do
    if shows_checked "$1" "$check2_x" "$(check2_y $index)"; then
      shown=$((shown | 1 << index))
    fi
  done
  ((shown == $2)) || fail "$1 shows the input boxes $shown, not $2"
}

# The writes of the count 0..255 from all lines clear, one line each.
counting_trace() {
  local value bit lines=0
  for ((value = 0; value <= 255; value++)); do
    for ((bit = 0; bit < 8; bit++)); do
      if (((lines ^ value) & 1 << bit)); then
        lines=$((lines ^ 1 << bit))
        printf 'out 0x378 0x%02x\n' "$lines"
      fi
    done
  done
}

step "start: the window where the program puts it, nothing touched"
start_panel sim
geometry=$(xdotool getwindowgeometry "$form1")
grep -q "Position: $form_x,$form_y " <<<"$geometry" || fail "Form1 is not at ($form_x,$form_y): $geometry"
grep -q "Geometry: 249x260" <<<"$geometry" || fail "Form1 is not 249x260: $geometry"
portio_loaded && fail "the port library is loaded before the first access"
[[ $(trace_lines) == 0 ]] || fail "the port was accessed at start"
screenshot start.png
expect_output_boxes start.png 0x00

step "clicks on output boxes write the byte of all eight lines"
click_check1 3
wait_for_trace 1
portio_loaded || fail "the port library is not loaded after the first write"
click_check1 7
wait_for_trace 2
click_check1 3
wait_for_trace 3
expect_trace $'out 0x378 0x08\nout 0x378 0x88\nout 0x378 0x80'

step "a click on an input box writes nothing"
click_check2 1

step "choosing 0x278 from the list switches the port, and the next write goes there"
# shellcheck disable=SC2086
click_at $combo1_centre
sleep 0.6  # let the list open; it takes the keyboard
xdotool key Down Return
sleep 0.2
click_check1 0
wait_for_trace 4
expect_trace $'out 0x378 0x08\nout 0x378 0x88\nout 0x378 0x80\nout 0x278 0x81'
[[ $("$sim_registers" "$work/sim" get 0x378) == 0x80 ]] || fail "0x378 lost its last byte"
[[ $("$sim_registers" "$work/sim" get 0x278) == 0x81 ]] || fail "0x278 does not hold 0x81"

step "Alt+L reads the status lines of 0x278 into the input boxes"
"$sim_registers" "$work/sim" set 0x279 0x48
xdotool key alt+l
wait_for_trace 5
sleep 0.2
screenshot after-clicks.png
expect_output_boxes after-clicks.png 0x81
expect_input_boxes after-clicks.png 9  # INP 0 (15) and INP 3 (10); INP 1's click overwritten

step "Alt+S ends the program, and nothing follows the last click"
xdotool key alt+s
wait_for_end 5
((panel_status == 0)) || fail "Salir ended with status $panel_status"
expect_trace $'out 0x378 0x08\nout 0x378 0x88\nout 0x378 0x80\nout 0x278 0x81\nin 0x279 0x48'
[[ $("$sim_registers" "$work/sim" get 0x278) == 0x81 ]] || fail "0x278 changed at the end"

step "the demo: the boxes show each value as it is written, and nothing else is handled"
start_panel sim
xdotool key alt+e
wait_for_trace 3  # step 2 has begun: 0x01, 0x00, 0x02
# The trace's length at the end of each step, and the value that step shows.
declare -A value_at_length
length=0
for ((value = 1; value <= 255; value++)); do
  changed=$((value ^ (value - 1)))
  while ((changed)); do
    length=$((length + (changed & 1)))
    changed=$((changed >> 1))
  done
  value_at_length[$length]=$value
done
# A screenshot shows one value if no write came while it was taken and the
# writes so far end a step.
shot_value=
for attempt in 1 2 3 4 5; do
  before=$(trace_lines)
  screenshot demo.png
  so_far=$(cat "$work/trace")
  after=$(wc -l <<<"$so_far")
  if ((before == after)) && [[ -n ${value_at_length[$after]:-} ]]; then
    [[ $so_far == "$(counting_trace | head -n "$after")" ]] ||
      fail "the demo's trace is not the count: $so_far"
    shot_value=${value_at_length[$after]}
    break
  fi
  sleep 0.3
done
[[ -n $shot_value ]] || fail "no screenshot between two writes"
echo "screenshot demo.png shows the value $shot_value"
((shot_value >= 2 && shot_value <= 5)) || fail "the demo is at $shot_value, not in its first seconds"
expect_output_boxes demo.png "$shot_value"
# Neither Salir nor a box is handled while the demo holds the thread.
xdotool key alt+s
click_check1 7
sleep 1.5
kill -0 "$panel_pid" 2>/dev/null || fail "lptpanel ended during the demo"
# The demo goes on writing: compare one reading of the trace with as many
# lines of the count.
so_far=$(cat "$work/trace")
lines=$(wc -l <<<"$so_far")
((lines >= 4)) || fail "the demo stopped writing"
[[ $so_far == "$(counting_trace | head -n "$lines")" ]] ||
  fail "the demo's trace is not the count: $so_far"
kill -TERM "$panel_pid"
wait_for_end 5

step "a port error: one message box, then the end with a non-zero status"
start_panel nonsense
click_check1 0
box=$(timeout 10 xdotool search --sync --onlyvisible --name 'Error de ejecuci' | head -n 1) ||
  fail "no message box"
sleep 0.3
screenshot error.png
kill -0 "$panel_pid" 2>/dev/null || fail "lptpanel ended before the box was closed"
xdotool key Return
wait_for_end 5
((panel_status != 0)) || fail "a port error ended with status 0"
echo "lptpanel ended with status $panel_status"
[[ $(trace_lines) == 0 ]] || fail "the failing access reached the port"

echo "PASS: lptpanel end to end; screenshots in $artifacts"
