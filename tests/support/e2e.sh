# Sourced by every end-to-end script: a private work folder, the programs
# started and ended, clicks, screenshots and their pixels, and the one way
# a check box is seen checked. The X display comes from with_xvfb.sh; the
# programs from LPTPANEL, LPTBOARD, SIM_REGISTERS, FORM1_POINTS and
# BOARD_POINTS, the folder for screenshots from E2E_ARTIFACTS (all set by
# CTest). The programs log to $work_dir/NAME.log, the panel traces to
# $work_dir/trace; a failure shows them.
set -euo pipefail

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

for tool in xdotool import convert; do
  command -v "$tool" >/dev/null || fail "$tool is missing: tools/install-deps.sh test installs it"
done
: "${DISPLAY:?DISPLAY is not set: run the script through tests/support/with_xvfb.sh}"
: "${SIM_REGISTERS:?SIM_REGISTERS must name the sim_registers helper}"

work_dir=$(mktemp -d "${TMPDIR:-/tmp}/lpt-e2e-XXXXXX")
artifacts=${E2E_ARTIFACTS:-$work_dir}
mkdir -p "$artifacts"
export PORTIO_SIM_FILE=$work_dir/sim
export XDG_RUNTIME_DIR=$work_dir/runtime
mkdir -m 0700 "$XDG_RUNTIME_DIR"
started_pids=()

cleanup() {
  local status=$? pid log
  for pid in "${started_pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${started_pids[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  if ((status != 0)); then
    for log in "$work_dir"/*.log "$work_dir/trace"; do
      [[ -s $log ]] && { echo "--- ${log##*/}"; tail -n 30 "$log"; } >&2
    done
  fi
  rm -rf "$work_dir"
  exit "$status"
}
trap cleanup EXIT
# Killed (a CTest timeout): still end what was started.
trap 'exit 143' TERM INT HUP

source "$(dirname "${BASH_SOURCE[0]}")/wait_until.sh"

# wait_for_end PID SECONDS: waits for a started program to end; sets
# end_status to its exit status.
wait_for_end() {
  wait_until "$2" program_ended "$1" || fail "the program $1 still runs after $2 s"
  end_status=0
  wait "$1" || end_status=$?
}
# Gone, or a zombie its parent has not waited for yet.
program_ended() {
  ! kill -0 "$1" 2>/dev/null || [[ $(ps -o stat= -p "$1") == Z* ]]
}

found_window=""
find_window_now() {
  found_window=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1)
  [[ -n $found_window ]]
}
# find_window TITLE_REGEX: sets found_window, and window_x / window_y to the
# origin of its client area on the screen (there is no window manager).
find_window() {
  wait_until 30 find_window_now "$1" || fail "no window titled $1 appeared"
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$found_window")"
  window_x=$X
  window_y=$Y
  window_width=$WIDTH
  window_height=$HEIGHT
}
# Until its first frame a window shows the black screen behind it.
window_drawn() {
  local mean
  mean=$(import -window root -crop "${window_width}x${window_height}+$window_x+$window_y" +repage \
    -colorspace Gray -format '%[fx:mean]' info:)
  awk -v mean="$mean" 'BEGIN { exit !(mean > 0.5) }'
}

click() {
  xdotool mousemove --sync "$1" "$2" click 1
}

# screenshot [NAME]: the whole screen, into $artifacts/NAME (kept) or a
# scratch file; the pixel functions below read the last one.
shot=$work_dir/shot.png
screenshot() {
  shot=$work_dir/shot.png
  [[ -z ${1:-} ]] || shot=$artifacts/$1
  import -window root "$shot"
}

# pixels X,Y...: "R G B" of each point of the last screenshot, one a line.
pixels() {
  local format="" point
  for point; do
    format+="%[fx:int(255*p{$point}.r+0.5)] %[fx:int(255*p{$point}.g+0.5)] %[fx:int(255*p{$point}.b+0.5)]\n"
  done
  convert "$shot" -format "$format" info:
}

# box_checked X Y: whether the check box whose indicator's middle is at
# (X, Y) on the screen shows checked in the last screenshot: the dark strokes
# of a check mark in its indicator; an unchecked one is blank there.
box_checked() {
  local darkest
  darkest=$(convert "$shot" -crop "9x9+$(($1 - 4))+$(($2 - 4))" +repage \
    -format '%[fx:int(255*minima.r)]' info:)
  ((darkest < 100))
}

register() {
  "$SIM_REGISTERS" "$PORTIO_SIM_FILE" get "$1"
}

# --- The panel -------------------------------------------------------------

# start_panel [BACKEND]: lptpanel on the simulated port (or BACKEND), its
# accesses traced; waits for Form1's first frame and gives it the keyboard.
# Sets panel_pid and panel_x / panel_y, the client area's origin.
start_panel() {
  : "${LPTPANEL:?LPTPANEL must name the lptpanel program}"
  : "${FORM1_POINTS:?FORM1_POINTS must name the form1_points helper}"
  PORTIO_BACKEND=${1:-sim} PORTIO_TRACE=$work_dir/trace "$LPTPANEL" >"$work_dir/panel.log" 2>&1 &
  panel_pid=$!
  started_pids+=("$panel_pid")
  find_window '^Form1$'
  form1=$found_window
  panel_x=$window_x
  panel_y=$window_y
  wait_until 20 window_drawn || fail "Form1 drew nothing"
  # A window manager gives a new window the keyboard; without one, we do.
  xdotool windowfocus --sync "$form1"
}

# panel_point WHAT [N]: "X Y" on the screen of a control of Form1
# (check1 N, check2 N: the box's indicator; command N, combo1: the middle).
panel_point() {
  local x y
  read -r x y < <("$FORM1_POINTS" "$@")
  echo "$((panel_x + x)) $((panel_y + y))"
}
click_panel() {
  # shellcheck disable=SC2046
  click $(panel_point "$@")
}
click_panel_output() { click_panel check1 "$1"; }
click_panel_read() { click_panel command 2; }
click_panel_demo() { click_panel command 3; }

# panel_boxes check1|check2: the byte the output boxes (or the number the
# input boxes) show in the last screenshot, box k as bit k.
panel_boxes() {
  local count=8 box value=0
  [[ $1 == check1 ]] || count=4
  for ((box = 0; box < count; box++)); do
    # shellcheck disable=SC2046
    if box_checked $(panel_point "$1" "$box"); then
      value=$((value | 1 << box))
    fi
  done
  echo "$value"
}
# The input boxes on a fresh screenshot.
panel_inputs_shown() {
  screenshot
  panel_boxes check2
}
panel_shows_inputs() {
  [[ $(panel_inputs_shown) == "$1" ]]
}

trace_lines() { if [[ -f $work_dir/trace ]]; then wc -l <"$work_dir/trace"; else echo 0; fi; }
trace_has_lines() { (($(trace_lines) >= $1)); }
# Waits until the trace holds at least $1 lines.
wait_for_trace() {
  wait_until 10 trace_has_lines "$1" || fail "the trace has $(trace_lines) lines, not $1"
}

# The panel's reads of the status register, from its trace ("in 0x379 0x78").
panel_read_count() {
  if [[ -e $work_dir/trace ]]; then
    grep -c '^in ' "$work_dir/trace" || true
  else
    echo 0
  fi
}
panel_has_read_more_than() {
  (($(panel_read_count) > $1))
}
# read_inputs_on_panel: clicks "&Leer entradas" and waits for the read; sets
# panel_read to the byte it read (lower-case, as in the trace).
read_inputs_on_panel() {
  local reads_before
  reads_before=$(panel_read_count)
  click_panel_read
  wait_until 30 panel_has_read_more_than "$reads_before" || fail "the panel did not read its inputs"
  panel_read=$(grep '^in ' "$work_dir/trace" | tail -n 1 | cut -d ' ' -f 3)
}
