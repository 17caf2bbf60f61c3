# shellcheck shell=bash
# Sourced by lptctl's shell tests: one world per test on the simulated port,
# and the functions every test uses.
#   LPTCTL and SIM_REGISTERS name the programs (set by CTest).
: "${LPTCTL:?}" "${SIM_REGISTERS:?}"
# shellcheck source=tests/support/wait_until.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/wait_until.sh"

# Nothing of the developer's shell: the settings of the port library and
# the runtime folder are this test's own.
while IFS= read -r name; do unset "$name"; done < <(compgen -e | grep -E '^PORTIO_')
unset XDG_RUNTIME_DIR
work_dir=$(mktemp -d "${TMPDIR:-/tmp}/lptctl-test-XXXXXX")
trap 'rm -rf "$work_dir"' EXIT
export PORTIO_BACKEND=sim PORTIO_SIM_FILE=$work_dir/sim PORTIO_TRACE=$work_dir/trace
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# A fresh port (data 0x5a, status 0x00, control 0x0b) and no trace.
fresh_port() {
  rm -f "$PORTIO_TRACE" "$PORTIO_SIM_FILE" "$work_dir"/out "$work_dir"/err
  "$SIM_REGISTERS" "$PORTIO_SIM_FILE" set 0x378 0x5a
  "$SIM_REGISTERS" "$PORTIO_SIM_FILE" set 0x379 0x00
  "$SIM_REGISTERS" "$PORTIO_SIM_FILE" set 0x37a 0x0b
  rm -f "$PORTIO_TRACE"
}

# True once the started command has ended.
has_ended() {
  ! kill -0 "$pid" 2>/dev/null
}

# True once the trace holds the line (the command has reached that point).
trace_has() {
  grep -qxF "$1" "$PORTIO_TRACE" 2>/dev/null
}

# Waits until the trace holds a line.
wait_for_trace() {
  wait_until 10 trace_has "$1" || fail "the trace never showed '$1'"
}

# Starts lptctl in the background on a fresh port; its pid in $pid. In a
# script a background job ignores SIGINT, as in a terminal; under set -m
# (start_job) it takes SIGINT as a job of its own.
start() {
  fresh_port
  "$LPTCTL" "$@" >"$work_dir/out" 2>"$work_dir/err" &
  pid=$!
}
start_job() {
  set -m
  start "$@"
  set +m
}

# Waits for it; its exit status in $status (read by the tests).
# shellcheck disable=SC2034
finish() {
  status=0
  wait "$pid" || status=$?
}

# The writes of the trace, on one line.
writes() {
  grep '^out' "$PORTIO_TRACE" 2>/dev/null | tr '\n' ' ' | sed 's/ $//'
}

# The end of a test script.
report() {
  if ((failures > 0)); then
    exit 1
  fi
  echo "PASS"
}
