#!/usr/bin/env bash
# lptctl started or run the way a hostile user would: with standard streams
# closed, with output that fails, with every signal that ends a process, and
# with standard input that cannot be read. The simulated file keeps its
# header, the lines end at their rest value, and a failure never ends with 0.
set -euo pipefail
# shellcheck source=tests/lptctl/tool_test_lib.sh
source "$(dirname "$0")/tool_test_lib.sh"

# ---- 0, 1 and 2 closed, in each combination, for every command ----------
# Each command runs once with its streams open (the expected file), then
# with each combination closed; the simulated file must come out the same.
# watch -n 1 sees one change made from outside; count is stopped by SIGINT
# so that its stop message has somewhere to go.
run_with() {  # REDIRECTIONS COMMAND...
  # Streams not closed go nowhere.
  local redirections="</dev/null >/dev/null 2>/dev/null $1"
  shift
  case $1 in
    watch)
      set -m
      eval '"$LPTCTL" "$@" '"$redirections"' &'
      pid=$!
      set +m
      wait_for_trace "in 0x379 0x00"
      "$SIM_REGISTERS" "$PORTIO_SIM_FILE" set 0x379 0x40
      ;;
    count)
      set -m
      eval '"$LPTCTL" "$@" '"$redirections"' &'
      pid=$!
      set +m
      wait_for_trace "out 0x378 0x00"
      kill -INT "$pid"
      ;;
    *)
      eval '"$LPTCTL" "$@" '"$redirections"' &'
      pid=$!
      ;;
  esac
  finish
}

commands=(
  "get"
  "get pins"
  "set 0x55"
  "set -"
  "pulse 0xff --width 1ms"
  "watch -n 1 --interval 1ms"
  "count --interval 60s"
  "--backend sim list"
  "--backend sim doctor"
)
closings=("<&-" ">&-" "2>&-" "<&- >&-" "<&- 2>&-" ">&- 2>&-" "<&- >&- 2>&-")
for command in "${commands[@]}"; do
  read -ra words <<<"$command"
  fresh_port
  run_with "" "${words[@]}"
  cp "$PORTIO_SIM_FILE" "$work_dir/expected"
  for closing in "${closings[@]}"; do
    fresh_port
    run_with "$closing" "${words[@]}"
    cmp -s "$PORTIO_SIM_FILE" "$work_dir/expected" ||
      fail "lptctl $command $closing changed the simulated file: $(od -An -c "$PORTIO_SIM_FILE" | head -2 | tr -s ' ')"
  done
done

# What a command has to print to a stream that was closed is a failure:
# status 1, the message on standard error where it is open. A command with
# nothing to print there ends 0.
while read -r closing expected command; do
  read -ra words <<<"$command"
  fresh_port
  eval '"$LPTCTL" "${words[@]}" '"$closing"' 2>"$work_dir/err"' && status=0 || status=$?
  [[ $status == "$expected" ]] || fail "lptctl $command $closing ended with $status, not $expected"
done <<'CASES'
>&-  1 get
>&-  1 get pins
>&-  1 --backend sim list
>&-  0 set 0x55
>&-  0 pulse 0x01 --width 1ms
<&-  0 get
<&-  1 set -
CASES
fresh_port
"$LPTCTL" get >&- 2>"$work_dir/err" || true
grep -qx 'lptctl: cannot write the output: it is closed.' "$work_dir/err" ||
  fail "get >&- said '$(cat "$work_dir/err")'"

# ---- Output that fails ---------------------------------------------------
# Every command that prints: status 1 and one message, when standard error
# still works.
for command in "--help" "--version" "get" "get pins --numeric" "--backend sim list" \
  "--backend sim list --json" "--backend sim doctor"; do
  read -ra words <<<"$command"
  fresh_port
  "$LPTCTL" "${words[@]}" >/dev/full 2>"$work_dir/err" && status=0 || status=$?
  [[ $status == 1 ]] || fail "$command >/dev/full ended with $status"
  if [[ $(wc -l <"$work_dir/err") != 1 ]] ||
    ! grep -q '^lptctl: cannot write the output' "$work_dir/err"; then
    fail "$command >/dev/full said '$(cat "$work_dir/err")'"
  fi
done

fresh_port
"$LPTCTL" watch --interval 1ms >/dev/full 2>"$work_dir/err" &
pid=$!
wait_for_trace "in 0x379 0x00"
"$SIM_REGISTERS" "$PORTIO_SIM_FILE" set 0x379 0x40
if ! wait_until 10 has_ended; then
  fail "watch >/dev/full went on after its output failed"
  kill "$pid"
fi
finish
[[ $status == 1 ]] || fail "watch >/dev/full ended with $status"
grep -q '^lptctl: cannot write the output' "$work_dir/err" ||
  fail "watch >/dev/full said '$(cat "$work_dir/err")'"

# A reader that has gone, with SIGPIPE ignored: the write fails with EPIPE.
fresh_port
(
  trap '' PIPE
  "$LPTCTL" watch --interval 1ms 2>"$work_dir/err" &
  echo $! >"$work_dir/pid"
  wait $! && watch_status=0 || watch_status=$?
  echo "$watch_status" >"$work_dir/status"
) | true &
wait_for_trace "in 0x379 0x00"
"$SIM_REGISTERS" "$PORTIO_SIM_FILE" set 0x379 0x40
if ! wait_until 10 test -s "$work_dir/status"; then
  fail "watch into a closed pipe went on"
  kill "$(cat "$work_dir/pid")"
fi
[[ $(cat "$work_dir/status" 2>/dev/null) == 1 ]] ||
  fail "watch into a closed pipe ended with $(cat "$work_dir/status" 2>/dev/null)"
grep -q '^lptctl: cannot write the output: the program that read it has closed it' \
  "$work_dir/err" || fail "watch into a closed pipe said '$(cat "$work_dir/err")'"
wait

# The file-size limit, set before lptctl starts. ThreadSanitizer's run-time
# writes a file of its own before main, so under it a limit kills every
# program by SIGXFSZ before lptctl can ignore the signal: nothing to test there.
if [[ ${LPT_SANITIZE:-} == *thread* ]]; then
  echo "skipped under ThreadSanitizer: the cases with ulimit -f"
else
  # Its own message under ulimit -f: the write fails, the program is not killed.
  status=$(
    ulimit -f 0
    "$LPTCTL" set 300 2>"$work_dir/err" && echo 0 || echo $?
  )
  [[ $status == 2 ]] || fail "a usage error under ulimit -f 0 ended with $status"

  # A trace that cannot grow (ulimit -f): the byte is on the port, and lptctl
  # says so; a pulse still ends at its rest value.
  full_trace() {
    head -c 4096 /dev/zero >"$work_dir/full-trace"
    (
      ulimit -f 1
      PORTIO_TRACE=$work_dir/full-trace "$LPTCTL" "$@"
    )
  }
  fresh_port
  full_trace set 0x42 2>"$work_dir/err" && status=0 || status=$?
  [[ $status == 1 && $("$SIM_REGISTERS" "$PORTIO_SIM_FILE" get 0x378) == 0x42 ]] ||
    fail "set with a full trace ended with $status, data $("$SIM_REGISTERS" "$PORTIO_SIM_FILE" get 0x378)"
  grep -q '^lptctl: the access reached the port, but after it: ' "$work_dir/err" ||
    fail "set with a full trace said '$(cat "$work_dir/err")'"
  # A read whose trace line is lost still gives its value, and then fails.
  fresh_port
  full_trace get data >"$work_dir/out" 2>"$work_dir/err" && status=0 || status=$?
  [[ $status == 1 && $(cat "$work_dir/out") == "data=0x5a" ]] ||
    fail "get with a full trace ended with $status and printed '$(cat "$work_dir/out")'"
  grep -q '^lptctl: the access reached the port, but after it: ' "$work_dir/err" ||
    fail "get with a full trace said '$(cat "$work_dir/err")'"
  for pulse in "0xff --rest 0x11" "pin2=1 pin16=1"; do
    fresh_port
    # shellcheck disable=SC2086
    full_trace pulse $pulse --width 1ms 2>/dev/null && status=0 || status=$?
    data=$("$SIM_REGISTERS" "$PORTIO_SIM_FILE" get 0x378)
    control=$("$SIM_REGISTERS" "$PORTIO_SIM_FILE" get 0x37a)
    expected_data=$([[ $pulse == 0xff* ]] && echo 0x11 || echo 0x5a)
    [[ $status == 1 && $data == "$expected_data" && $control == 0x0b ]] ||
      fail "pulse $pulse with a full trace ended with $status, data $data, control $control"
  done

  # A pulse over 100 ms, which a stop may cut short, keeps its width and
  # names the byte that reached the lines, as a shorter one does.
  for width in 10ms 150ms; do
    fresh_port
    started=$(date +%s%N)
    full_trace pulse 0xff --rest 0x11 --width "$width" 2>"$work_dir/err" && status=0 || status=$?
    took_ms=$((($(date +%s%N) - started) / 1000000))
    min_ms=${width%ms}
    [[ $status == 1 && $took_ms -ge $min_ms && $("$SIM_REGISTERS" "$PORTIO_SIM_FILE" get 0x378) == 0x11 ]] ||
      fail "a $width pulse with a full trace ended with $status after $took_ms ms"
    grep -q 'The byte 0xff was written' "$work_dir/err" ||
      fail "a $width pulse with a full trace said '$(cat "$work_dir/err")'"
  done
fi

# ---- Trains ----------------------------------------------------------------
# Edges printed into a reader that has gone: the message, and 1.
fresh_port
"$LPTCTL" pulse 0x01 --width 1ms --repeat 5 --every 100ms --timestamps 2>"$work_dir/err" |
  head -n1 >/dev/null && status=0 || status=${PIPESTATUS[0]}
[[ $status == 1 ]] || fail "pulse --timestamps into a closed pipe ended with $status"
grep -q '^lptctl: cannot write the output' "$work_dir/err" ||
  fail "pulse --timestamps into a closed pipe said '$(cat "$work_dir/err")'"

# A stop during a train's pulse: that pulse's edges printed, and how many
# were made said.
start pulse 0x01 --width 50ms --repeat 3 --every 300ms --rest 0 --timestamps
wait_until 10 grep -q . "$work_dir/out" || fail "the train printed nothing"
for ((tries = 0; tries < 2000; tries++)); do
  (($(grep -c "^out 0x378 0x01" "$PORTIO_TRACE") == 2)) && break
  sleep 0.002
done
kill -TERM "$pid"
finish
[[ $status == 1 && $(cut -f2- "$work_dir/out" | tr '\t\n' '  ') == "data 0x01 data 0x00 data 0x01 data 0x00 " ]] ||
  fail "a train stopped in its second pulse ended with $status and printed '$(cat "$work_dir/out")'"
grep -q '^lptctl: SIGTERM: train interrupted after 2 pulses; the data lines are back at 0x00' \
  "$work_dir/err" || fail "a train stopped in its second pulse said '$(cat "$work_dir/err")'"

# The lines between pulses are not the train's: another program lowers pin
# 3 after the first pulse, and the others start from there and say so.
fresh_port
"$SIM_REGISTERS" "$PORTIO_SIM_FILE" set 0x378 0x02
"$LPTCTL" pulse pin3=0 --width 1ms --repeat 3 --every 300ms --timestamps >"$work_dir/out" &
pid=$!
wait_for_trace "out 0x378 0x02"
"$SIM_REGISTERS" "$PORTIO_SIM_FILE" set 0x378 0x00
finish
[[ $status == 0 && $(cut -f2- "$work_dir/out" | tr '\t\n' '  ') == "pin3 0 pin3 1 pin3 0 pin3 0 pin3 0 pin3 0 " ]] ||
  fail "a pin train beside another program ended with $status and printed '$(cat "$work_dir/out")'"
[[ $("$SIM_REGISTERS" "$PORTIO_SIM_FILE" get 0x378) == 0x00 ]] ||
  fail "a pin train wrote back what the lines held before it"

# ---- Signals -------------------------------------------------------------
# Every signal that would end the process ends a pulse with its rest value
# written first, and count with nothing written after its value.
for signal in HUP QUIT USR1 USR2 ALRM PIPE INT TERM; do
  start_job pulse 0xff --width 60s --rest 0x11
  wait_for_trace "out 0x378 0xff"
  kill -s "$signal" "$pid"
  finish
  [[ $status == 1 ]] || fail "pulse after SIG$signal ended with $status"
  [[ $(writes) == "out 0x378 0xff out 0x378 0x11" ]] || fail "pulse after SIG$signal wrote: $(writes)"
  grep -q "^lptctl: SIG$signal: pulse cut short" "$work_dir/err" ||
    fail "pulse after SIG$signal said '$(cat "$work_dir/err")'"

  start_job count --interval 60s
  wait_for_trace "out 0x378 0x00"
  kill -s "$signal" "$pid"
  finish
  [[ $status == 1 ]] || fail "count after SIG$signal ended with $status"
  [[ $(writes) == "out 0x378 0x00" ]] || fail "count after SIG$signal wrote: $(writes)"
done

# A train stopped between two pulses leaves the lines at rest.
start pulse 0x01 --width 1ms --repeat 1000 --every 60s --rest 0
wait_for_trace "out 0x378 0x00"
kill -TERM "$pid"
finish
[[ $status == 1 && $(writes) == "out 0x378 0x01 out 0x378 0x00" ]] ||
  fail "a train stopped by SIGTERM ended with $status and wrote: $(writes)"

# A signal during one of the library's timed pulses (up to 100 ms) ends the
# train at that pulse's own end, its rest value written.
start pulse 0x01 --width 100ms --repeat 1000 --every 1s --rest 0
for ((tries = 0; tries < 2000; tries++)); do # closer than wait_until's steps
  trace_has "out 0x378 0x01" && break
  sleep 0.005
done
kill -TERM "$pid"
finish
[[ $status == 1 && $(writes) =~ ^(out\ 0x378\ 0x01\ out\ 0x378\ 0x00\ ?)+$ ]] ||
  fail "a timed train stopped by SIGTERM ended with $status and wrote: $(writes)"
grep -q '^lptctl: SIGTERM: train interrupted after 1 pulse;' "$work_dir/err" ||
  fail "a timed train stopped by SIGTERM said '$(cat "$work_dir/err")'"

# A stop in a train of pulses over 100 ms: in a pulse it cuts that one
# short, between two it starts no further one; either way the edges made
# are printed and the count said.
for stop_in in pulse rest; do
  start pulse 0x01 --width 500ms --repeat 3 --every 2s --rest 0 --timestamps
  wait_for_trace "out 0x378 0x00"
  if [[ $stop_in == pulse ]]; then
    for ((tries = 0; tries < 2000; tries++)); do
      (($(grep -c "^out 0x378 0x01" "$PORTIO_TRACE") == 2)) && break
      sleep 0.002
    done
    expected_out="data 0x01 data 0x00 data 0x01 data 0x00 "
    expected_err="pulse cut short after 2 pulses; the data lines are back at 0x00"
  else
    expected_out="data 0x01 data 0x00 "
    expected_err="train interrupted after 1 pulse; the data lines are back at 0x00"
  fi
  kill -TERM "$pid"
  finish
  [[ $status == 1 && $(cut -f2- "$work_dir/out" | tr '\t\n' '  ') == "$expected_out" ]] ||
    fail "a long train stopped in its $stop_in ended with $status and printed '$(cat "$work_dir/out")'"
  grep -q "^lptctl: SIGTERM: $expected_err" "$work_dir/err" ||
    fail "a long train stopped in its $stop_in said '$(cat "$work_dir/err")'"
  expected_writes=${expected_out//data/out 0x378}
  [[ $(writes) == "${expected_writes% }" ]] ||
    fail "a long train stopped in its $stop_in wrote: $(writes)"
done

# SIGKILL, which no program can take: the lines still go to the pulse's
# rest, written by the port's guardian once lptctl is gone.
for pulse in "0xff --width 60s --rest 0x11" "0xff --width 90ms --rest 0x11 --repeat 100 --every 100ms"; do
  # shellcheck disable=SC2086
  start pulse $pulse
  wait_for_trace "out 0x378 0xff"
  kill -KILL "$pid"
  finish
  wait_until 10 trace_has "out 0x378 0x11" || true
  [[ $status == 137 && $("$SIM_REGISTERS" "$PORTIO_SIM_FILE" get 0x378) == 0x11 ]] ||
    fail "pulse $pulse killed by SIGKILL left data $("$SIM_REGISTERS" "$PORTIO_SIM_FILE" get 0x378)"
  [[ $(grep '^out' "$PORTIO_TRACE" | tail -n1) == "out 0x378 0x11" ]] ||
    fail "pulse $pulse killed by SIGKILL wrote: $(writes)"
done

# A signal ignored when the program started stays ignored: a background
# job's SIGINT, and a SIGHUP ignored by nohup's way.
start pulse 0xff --width 60s --rest 0x11
wait_for_trace "out 0x378 0xff"
kill -INT "$pid"
sleep 0.2
kill -0 "$pid" 2>/dev/null || fail "pulse in the background ended at SIGINT, which it ignored"
kill -TERM "$pid"
finish
[[ $(writes) == "out 0x378 0xff out 0x378 0x11" ]] || fail "pulse wrote: $(writes)"

fresh_port
(
  trap '' HUP
  exec "$LPTCTL" count --interval 60s
) 2>/dev/null &
pid=$!
wait_for_trace "out 0x378 0x00"
kill -HUP "$pid"
sleep 0.2
kill -0 "$pid" 2>/dev/null || fail "count ended at SIGHUP, which it ignored"
kill -TERM "$pid"
finish

# ---- set - reading its input ---------------------------------------------
fresh_port
"$LPTCTL" set - <"$work_dir" 2>"$work_dir/err" && status=0 || status=$?
[[ $status == 1 ]] || fail "set - from a folder ended with $status"
grep -q '^lptctl: cannot read standard input: it is a folder' "$work_dir/err" ||
  fail "set - from a folder said '$(cat "$work_dir/err")'"

# A non-blocking pipe with nothing in it yet: set - waits for its values.
fresh_port
{
  sleep 0.3
  echo 5
} | perl -e 'use Fcntl; fcntl(STDIN, F_SETFL, O_NONBLOCK) or die; exec @ARGV' \
  "$LPTCTL" set - 2>"$work_dir/err" && status=0 || status=$?
[[ $status == 0 && $(writes) == "out 0x378 0x05" ]] ||
  fail "set - from a non-blocking pipe ended with $status and wrote '$(writes)': $(cat "$work_dir/err")"

report
