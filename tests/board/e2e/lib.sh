# Shared by the end-to-end scripts of the board: a private simulated port,
# the board and the panel on it, clicks, and pixels of screenshots. The X
# display comes from tests/support/with_xvfb.sh; programs come from LPTBOARD,
# LPTPANEL, SIM_REGISTERS and BOARD_POINTS (all set by CTest).
set -euo pipefail

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

for tool in xdotool import convert; do
  command -v "$tool" >/dev/null ||
    fail "$tool is missing: install the packages listed in tools/deps/board.txt"
done
: "${DISPLAY:?DISPLAY is not set: run the script through tests/support/with_xvfb.sh}"
: "${LPTBOARD:?LPTBOARD must name the lptboard program}"
: "${SIM_REGISTERS:?SIM_REGISTERS must name the sim_registers helper}"
: "${BOARD_POINTS:?BOARD_POINTS must name the board_points helper}"

work_dir=$(mktemp -d "${TMPDIR:-/tmp}/lptboard-e2e-XXXXXX")
started_pids=()
export PORTIO_SIM_FILE=$work_dir/sim
export XDG_RUNTIME_DIR=$work_dir/runtime
mkdir -m 0700 "$XDG_RUNTIME_DIR"

cleanup() {
  local status=$?
  local pid
  for pid in "${started_pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${started_pids[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  if [[ $status -ne 0 ]]; then
    local log
    for log in "$work_dir"/*.log; do
      [[ -s $log ]] && { echo "--- ${log##*/}"; tail -n 30 "$log"; } >&2
    done
  fi
  rm -rf "$work_dir"
  exit "$status"
}
trap cleanup EXIT
# Killed (a CTest timeout): still end what was started.
trap 'exit 143' TERM INT HUP

# wait_until SECONDS COMMAND...: polls COMMAND until it succeeds.
wait_until() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.05
  done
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
}

click() {
  xdotool mousemove --sync "$1" "$2" click 1
}

shot=$work_dir/shot.png
screenshot() {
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

register() {
  "$SIM_REGISTERS" "$PORTIO_SIM_FILE" get "$1"
}

# --- The board -------------------------------------------------------------

led_points=()
start_board() {
  "$LPTBOARD" --position 420,101 "$@" >"$work_dir/board.log" 2>&1 &
  started_pids+=($!)
  find_window '^Placa virtual \(puerto simulado\)$'
  board_x=$window_x
  board_y=$window_y
  local line x y
  led_points=()
  for line in 0 1 2 3 4 5 6 7; do
    read -r x y < <("$BOARD_POINTS" led "$line")
    led_points+=("$((board_x + x)),$((board_y + y))")
  done
  wait_until 30 board_painted || fail "the board's LEDs were never painted"
}

# A lit LED is bright red, a dark one dim; anything else is not an LED.
board_painted() {
  screenshot
  local r g b
  read -r r g b < <(pixels "${led_points[0]}")
  ((r > 40 && g < 110 && b < 110))
}

# The byte the board's LEDs show on a fresh screenshot, as 0xNN.
board_byte() {
  screenshot
  local value=0 line=0 r g b
  while read -r r g b; do
    if ((r > 170 && g < 90 && b < 90)); then
      value=$((value | 1 << line))
    fi
    line=$((line + 1))
  done < <(pixels "${led_points[@]}")
  printf '0x%02x\n' "$value"
}

board_shows() {
  [[ $(board_byte) == "$1" ]]
}

click_board_switch() {
  local x y
  read -r x y < <("$BOARD_POINTS" switch "$1")
  click "$((board_x + x))" "$((board_y + y))"
}

# Whether the switch of PIN shows checked (pin high) on a fresh screenshot:
# the dark strokes of a check mark in its indicator.
board_switch_checked() {
  local x y darkest
  read -r x y < <("$BOARD_POINTS" switch "$1")
  screenshot
  darkest=$(convert "$shot" -crop "9x9+$((board_x + x - 4))+$((board_y + y - 4))" +repage \
    -format '%[fx:int(255*minima.r)]' info:)
  ((darkest < 100))
}
board_switch_unchecked() {
  ! board_switch_checked "$1"
}

click_board_loopback() {
  local x y
  read -r x y < <("$BOARD_POINTS" loopback)
  click "$((board_x + x))" "$((board_y + y))"
}

# --- The panel -------------------------------------------------------------
# Its layout is fixed: boxes of 17 pixels' height, 24 apart, 16 pixels into
# their frames; frame "Salidas" at (8,48), frame "Entradas" at (136,48).

start_panel() {
  : "${LPTPANEL:?LPTPANEL must name the lptpanel program}"
  PORTIO_BACKEND=sim PORTIO_TRACE=$work_dir/trace "$LPTPANEL" >"$work_dir/panel.log" 2>&1 &
  panel_pid=$!
  started_pids+=("$panel_pid")
  find_window '^Form1$'
  panel_x=$window_x
  panel_y=$window_y
}

click_panel_output() {
  click "$((panel_x + 8 + 16 + 8))" "$((panel_y + 48 + 16 + 24 * $1 + 8))"
}
click_panel_read() {
  click "$((panel_x + 136 + 52))" "$((panel_y + 168 + 12))"
}
click_panel_demo() {
  click "$((panel_x + 136 + 52))" "$((panel_y + 200 + 12))"
}

# The panel's reads of the status register, from its trace ("in 0x379 0x78").
panel_read_count() {
  if [[ -e $work_dir/trace ]]; then
    grep -c '^in ' "$work_dir/trace" || true
  else
    echo 0
  fi
}
panel_last_read() {
  grep '^in ' "$work_dir/trace" 2>/dev/null | tail -n 1 | cut -d ' ' -f 3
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
  panel_read=$(panel_last_read)
}

# The panel's four input boxes as a number, box k as bit k, from a fresh
# screenshot: a checked box has the dark strokes of its mark in its
# indicator, an unchecked one is blank there.
panel_inputs_shown() {
  screenshot
  local value=0 box darkest
  for box in 0 1 2 3; do
    darkest=$(convert "$shot" -crop "9x9+$((panel_x + 152 + 3))+$((panel_y + 64 + 24 * box + 4))" \
      +repage -format '%[fx:int(255*minima.r)]' info:)
    ((darkest < 100)) && value=$((value | 1 << box))
  done
  echo "$value"
}
panel_shows_inputs() {
  [[ $(panel_inputs_shown) == "$1" ]]
}
