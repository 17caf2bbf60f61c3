#!/usr/bin/env bash
# A click on an output box of the panel lights that pin's LED on the board,
# and only it: the data register and the board's LEDs show the same byte.
source "$(dirname "$0")/lib.sh"
start_board
start_panel

board_shows 0x00 || fail "the board does not start dark: it shows $(board_byte)"

# Each step: the output box clicked, and the byte on the data lines after it.
steps=("3 0x08" "0 0x09" "7 0x89" "3 0x81" "0 0x80" "7 0x00")
for step in "${steps[@]}"; do
  read -r line expected <<<"$step"
  echo "click OUT $line, expect $expected"
  click_panel_output "$line"
  "$SIM_REGISTERS" "$PORTIO_SIM_FILE" wait 0x378 "$expected" 30000 ||
    fail "the panel did not write $expected"
  wait_until 30 board_shows "$expected" ||
    fail "after OUT $line the board shows $(board_byte), not $expected"
done
grep -qx 'out 0x378 0x89' "$work_dir/trace" || fail "the panel's trace lacks its writes"

# The README's picture: pins 3, 5 and 8 high (0x4a) on both.
for line in 1 3 6; do
  click_panel_output "$line"
done
wait_until 30 board_shows 0x4a || fail "the board shows $(board_byte), not 0x4a"
keep_screenshot panel-and-board.png
echo "PASS"
