#!/usr/bin/env bash
# lptctl's commands that wait, on the simulated port: watch reports a status
# change made from outside (as lptboard's switches make it), and SIGINT or
# SIGTERM ends watch, pulse and count with nothing written after them except
# pulse's rest value.
set -euo pipefail
# shellcheck source=tests/lptctl/tool_test_lib.sh
source "$(dirname "$0")/tool_test_lib.sh"

# watch: the baseline read first, then one line for the change of pin 10.
start watch status -n 1 --interval 1ms
wait_for_trace "in 0x379 0x00"
"$SIM_REGISTERS" "$PORTIO_SIM_FILE" set 0x379 0x40
finish
[[ $status == 0 ]] || fail "watch -n 1 ended with $status: $(cat "$work_dir/err")"
grep -qP '^[0-9]+\.[0-9]{6}\tpin10\t1$' "$work_dir/out" ||
  fail "watch printed '$(cat "$work_dir/out")', not one line for pin10 going to 1"
[[ $(wc -l <"$work_dir/out") -eq 1 ]] || fail "watch -n 1 printed more than one line"

# Two changes between two looks are told as one line of two missed edges,
# and count as two for -n.
start watch pin10 -n 2 --mode poll --interval 2s
wait_for_trace "in 0x379 0x00"
"$LPTCTL" board set pin10=1
"$LPTCTL" board set pin10=0
finish
[[ $status == 0 ]] || fail "watch -n 2 ended with $status: $(cat "$work_dir/err")"
grep -qP '^[0-9]+\.[0-9]{6}\tpin10\tmissed\t2$' "$work_dir/out" ||
  fail "watch printed '$(cat "$work_dir/out")', not one line of two missed edges"
[[ $(wc -l <"$work_dir/out") -eq 1 ]] || fail "watch -n 2 printed more than one line"

# watch ends at SIGINT with status 0, writing nothing.
start_job watch --interval 1ms
wait_for_trace "in 0x379 0x00"
kill -INT "$pid"
finish
[[ $status == 0 ]] || fail "watch after SIGINT ended with $status"
! grep -q '^out' "$PORTIO_TRACE" || fail "watch wrote to the port"

# pulse cut short by SIGTERM still puts the rest value back, then ends with 1.
start pulse 0xff --width 60s --rest 0x11
wait_for_trace "out 0x378 0xff"
kill -TERM "$pid"
finish
[[ $status == 1 ]] || fail "pulse after SIGTERM ended with $status"
[[ $(writes) == "out 0x378 0xff out 0x378 0x11" ]] || fail "pulse after SIGTERM wrote: $(writes)"
grep -q '^lptctl: SIGTERM: pulse cut short' "$work_dir/err" || fail "pulse said: $(cat "$work_dir/err")"

# count stopped by SIGINT writes nothing after the value it was showing.
start_job count --interval 60s
wait_for_trace "out 0x378 0x00"
kill -INT "$pid"
finish
[[ $status == 1 ]] || fail "count after SIGINT ended with $status"
[[ $(writes) == "out 0x378 0x00" ]] || fail "count wrote: $(writes)"

report
