#!/usr/bin/env bash
# With the board's test plug in, a pattern put on D0..D3 with the panel's
# output boxes comes back in its four input boxes at "&Leer entradas"; D4
# comes back in BUSY, inverted.
source "$(dirname "$0")/lib.sh"
start_board
start_panel

click_board_loopback
"$SIM_REGISTERS" "$PORTIO_SIM_FILE" wait 0x379 0x80 30000 ||
  fail "plugging the test plug in did not bring the status in step (D4 low: 0x80)"

# Each pattern: the byte on the data lines and the status the plug makes.
patterns=("0x05 0xa8" "0x0a 0xd0" "0x1f 0x78" "0x13 0x18" "0x00 0x80")
shown=0
for pattern in "${patterns[@]}"; do
  read -r data status <<<"$pattern"
  echo "pattern $data"
  for line in 0 1 2 3 4; do
    if (((shown ^ data) >> line & 1)); then
      click_panel_output "$line"
    fi
  done
  shown=$((data))
  "$SIM_REGISTERS" "$PORTIO_SIM_FILE" wait 0x378 "$data" 30000 ||
    fail "the panel did not write $data"
  "$SIM_REGISTERS" "$PORTIO_SIM_FILE" wait 0x379 "$status" 30000 ||
    fail "with $data on the data lines the plug did not make the status $status"
  read_inputs_on_panel
  [[ $panel_read == "$status" ]] || fail "pattern $data: the panel read $panel_read, not $status"
  wait_until 30 panel_shows_inputs "$((data & 0x0F))" ||
    fail "pattern $data: the panel's boxes show $(panel_inputs_shown), not $((data & 0x0F))"
done
echo "PASS"
