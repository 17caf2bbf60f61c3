#!/usr/bin/env bash
# A switch of the board sets its status bit, and "&Leer entradas" shows it in
# the panel's box for that pin. BUSY (pin 11) is inverted and has no box.
source "$(dirname "$0")/lib.sh"
start_board
start_panel

# Each case: the board's switch (pin), the status byte with that pin high and
# the others as on a new file (BUSY high reads 0), the boxes then checked.
cases=("15 0x08 1" "13 0x10 2" "12 0x20 4" "10 0x40 8")
for case in "${cases[@]}"; do
  read -r pin status boxes <<<"$case"
  echo "switch pin $pin"
  wait_until 30 board_switch_unchecked "$pin" || fail "pin $pin shows high before its switch is clicked"
  click_board_switch "$pin"
  "$SIM_REGISTERS" "$PORTIO_SIM_FILE" wait 0x379 "$status" 30000 ||
    fail "switch of pin $pin did not set the status to $status"
  read_inputs_on_panel
  [[ $panel_read == "$(printf '0x%02x' "$status")" ]] ||
    fail "pin $pin: the panel read $panel_read, not $status"
  wait_until 30 panel_shows_inputs "$boxes" ||
    fail "pin $pin: the panel's boxes show $(panel_inputs_shown), not $boxes"
  wait_until 30 board_switch_checked "$pin" || fail "pin $pin is high, its switch does not show it"

  click_board_switch "$pin"
  "$SIM_REGISTERS" "$PORTIO_SIM_FILE" wait 0x379 0x00 30000 ||
    fail "switch of pin $pin did not go back"
done

echo "switch pin 11 (BUSY) low"
wait_until 30 board_switch_checked 11 ||
  fail "on a new file BUSY's pin is high (bit 7 clear), its switch does not show it"
click_board_switch 11
"$SIM_REGISTERS" "$PORTIO_SIM_FILE" wait 0x379 0x80 30000 || fail "BUSY low did not set bit 7"
read_inputs_on_panel
[[ $panel_read == 0x80 ]] || fail "BUSY low: the panel read $panel_read, not 0x80"
wait_until 30 panel_shows_inputs 0 || fail "BUSY low: the panel's boxes show $(panel_inputs_shown)"
wait_until 30 board_switch_unchecked 11 || fail "BUSY's pin is low, its switch still shows it high"
echo "PASS"
