#!/usr/bin/env bash
# During the panel's demonstration ("&Ejemplo", one value a second, the panel
# busy throughout) the board keeps showing the step the panel has reached:
# within 3.5 s of the start it shows step 2 or later, the same byte as the
# data lines. The demonstration is not waited for: the panel is ended after.
source "$(dirname "$0")/lib.sh"
start_board
start_panel

now_ms() { echo $(($(date +%s%N) / 1000000)); }

click_panel_demo
# Step 0 writes nothing on clear lines; step 1 comes one second after the start.
"$SIM_REGISTERS" "$PORTIO_SIM_FILE" wait 0x378 0x01 30000 || fail "the demonstration did not start"
deadline=$(($(now_ms) + 2500))

while :; do
  before=$(register 0x378)
  shown=$(board_byte)
  after=$(register 0x378)
  if [[ $before == "$after" && $shown == "$before" ]] && ((shown >= 2)); then
    break
  fi
  (($(now_ms) < deadline)) ||
    fail "3.5 s into the demonstration the board shows $shown while the panel is at $after"
done
echo "the board shows step $((shown)), $((deadline - $(now_ms))) ms before the 3.5 s"
ps -p "$panel_pid" >/dev/null || fail "the panel ended during its demonstration"
echo "PASS"
