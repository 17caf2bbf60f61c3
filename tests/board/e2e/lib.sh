# Shared by the end-to-end scripts of the board: the board on the private
# simulated port of tests/support/e2e.sh, beside the panel; its LEDs and
# switches found through BOARD_POINTS.
source "$(dirname "${BASH_SOURCE[0]}")/../../support/e2e.sh"
: "${LPTBOARD:?LPTBOARD must name the lptboard program}"
: "${BOARD_POINTS:?BOARD_POINTS must name the board_points helper}"

# --- The board -------------------------------------------------------------

led_points=()
start_board() {
  "$LPTBOARD" --position 420,101 "$@" >"$work_dir/board.log" 2>&1 &
  started_pids+=($!)
  find_window '^Virtual board \(simulated port\)$'
  board_window=$found_window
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

# keep_screenshot NAME: the panel beside the board, cut with a margin from a
# fresh screenshot, kept as $artifacts/NAME.
keep_screenshot() {
  local margin=12 left=100000 top=100000 right=0 bottom=0 id X Y WIDTH HEIGHT SCREEN WINDOW
  for id in "$form1" "$board_window"; do
    eval "$(xdotool getwindowgeometry --shell "$id")"
    left=$((X < left ? X : left))
    top=$((Y < top ? Y : top))
    right=$((X + WIDTH > right ? X + WIDTH : right))
    bottom=$((Y + HEIGHT > bottom ? Y + HEIGHT : bottom))
  done
  screenshot
  convert "$shot" -crop "$((right - left + 2 * margin))x$((bottom - top + 2 * margin))+$((left - margin))+$((top - margin))" \
    +repage "$artifacts/$1"
  echo "kept $artifacts/$1"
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

# Whether the switch of PIN shows checked (pin high) on a fresh screenshot.
board_switch_checked() {
  local x y
  read -r x y < <("$BOARD_POINTS" switch "$1")
  screenshot
  box_checked "$((board_x + x))" "$((board_y + y))"
}
board_switch_unchecked() {
  ! board_switch_checked "$1"
}

click_board_loopback() {
  local x y
  read -r x y < <("$BOARD_POINTS" loopback)
  click "$((board_x + x))" "$((board_y + y))"
}
