#!/usr/bin/env bash
# clean_root_checks.sh PART...
# Run by install_in_clean_root.sh inside the clean root, as a user, beside a
# copy of wait_until.sh: what is installed, on the simulated port. The parts:
#   lptctl    the terminal tool (needs no display)
#   windows   lptpanel and lptboard (under with_xvfb.sh)
#   library   the example program of docs/library.md (example.c beside this
#             script) built against libportio-dev with pkg-config and with
#             CMake's find_package(portio), and run
#   python    the trigger example of python3-portio, as its documentation runs it
set -euo pipefail
(($# > 0)) || { echo "usage: $0 lptctl|windows|library|python..." >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)

fail() {
  echo "FAIL: $*" >&2
  for log in "$work"/*.log; do
    [[ -s $log ]] && { echo "--- ${log##*/}"; cat "$log"; } >&2
  done
  exit 1
}
work=$(mktemp -d /tmp/checks-XXXXXX)
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 0700 "$XDG_RUNTIME_DIR"
export PORTIO_BACKEND=sim PORTIO_SIM_FILE=$work/sim PORTIO_TRACE=$work/trace

installed() {
  local program
  for program; do
    [[ $(command -v "$program") == /usr/bin/$program ]] || fail "$program is not /usr/bin/$program"
  done
}

check_lptctl() {
  echo "== lptctl"
  installed lptctl
  lptctl list || fail "lptctl list"
  lptctl --backend sim set 0x55 || fail "lptctl --backend sim set 0x55"
  got=$(lptctl --backend sim get) || fail "lptctl --backend sim get"
  [[ $got == $'data=0x55\nstatus=0x00\ncontrol=0x00' ]] || fail "lptctl get printed: $got"
  [[ $(cat "$PORTIO_TRACE") == $'out 0x378 0x55\nin 0x378 0x55\nin 0x379 0x00\nin 0x37a 0x00' ]] ||
    fail "lptctl's trace: $(cat "$PORTIO_TRACE")"
  rm "$PORTIO_TRACE"
}

check_windows() {
  installed lptpanel lptboard
  source "$here/wait_until.sh"
  window=
  find_window() { window=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1) && [[ -n $window ]]; }
  trace_is() { [[ -f $PORTIO_TRACE && $(cat "$PORTIO_TRACE") == "$1" ]]; }

  echo "== lptpanel: a click on OUT 0 (2)"
  lptpanel >"$work/lptpanel.log" 2>&1 &
  panel=$!
  wait_until 30 find_window '^Form1$' || fail "Form1 did not appear"
  eval "$(xdotool getwindowgeometry --shell "$window")"
  # Until its first frame Qt may not place the boxes yet.
  sleep 1
  # OUT 0 (2): the first box of the frame "Salidas" at (8, 48), 16 pixels in.
  xdotool mousemove --sync $((X + 8 + 16 + 8)) $((Y + 48 + 16 + 8)) click 1
  wait_until 10 trace_is 'out 0x378 0x01' ||
    fail "the click did not write 0x01 to 0x378; trace: $(cat "$PORTIO_TRACE" 2>/dev/null)"
  xdotool key alt+s
  wait "$panel" || fail "lptpanel ended with status $? after Salir"
  trace_is 'out 0x378 0x01' || fail "lptpanel wrote at its end: $(cat "$PORTIO_TRACE")"

  echo "== lptboard on the same simulated port"
  lptboard >"$work/lptboard.log" 2>&1 &
  board=$!
  wait_until 30 find_window '^Virtual board' || fail "the board's window did not appear"
  kill "$board"
  wait "$board" 2>/dev/null || true
  rm -f "$PORTIO_TRACE"
}

# The example as a user of libportio-dev builds it: one compiler command with
# pkg-config, and a CMake project of its own.
check_library() {
  echo "== the example of docs/library.md against libportio-dev"
  local source=$here/example.c
  [[ -s $source ]] || fail "no example program beside $0"
  mkdir "$work/pkg-config"
  # shellcheck disable=SC2046 # pkg-config's flags are words.
  cc -Wall -Wextra -Werror -o "$work/pkg-config/example" "$source" \
    $(pkg-config --cflags --libs portio) 2>"$work/cc.log" || fail "cc with pkg-config portio"

  mkdir -p "$work/cmake-project"
  cp "$source" "$work/cmake-project/example.c"
  cat >"$work/cmake-project/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(portio_example LANGUAGES C)
find_package(portio 1.1 REQUIRED)
add_executable(example example.c)
target_compile_options(example PRIVATE -Wall -Wextra -Werror)
target_link_libraries(example PRIVATE portio::portio)
CMAKE
  cmake -S "$work/cmake-project" -B "$work/cmake-build" >"$work/cmake.log" 2>&1 ||
    fail "cmake with find_package(portio)"
  cmake --build "$work/cmake-build" >>"$work/cmake.log" 2>&1 || fail "building the example with CMake"

  local built
  for built in "$work/pkg-config/example" "$work/cmake-build/example"; do
    rm -f "$PORTIO_TRACE"
    "$built" >"$work/example.log" 2>&1 || fail "the example built with ${built#"$work"/} ended with $?"
    [[ -s $PORTIO_TRACE ]] || fail "the example built with ${built#"$work"/} reached no port: no trace"
    grep -Eqvx '(out|in) 0x[0-9a-f]{3} 0x[0-9a-f]{2}' "$PORTIO_TRACE" &&
      fail "the example's trace: $(cat "$PORTIO_TRACE")"
    echo "${built#"$work"/}: $(wc -l <"$PORTIO_TRACE") accesses on the simulated port"
  done
}

check_python() {
  echo "== python3-portio"
  rm -f "$PORTIO_TRACE"
  python3 /usr/share/doc/python3-portio/examples/trigger.py >"$work/trigger.log" 2>&1 ||
    fail "the trigger example ended with $?"
  [[ $(cat "$PORTIO_TRACE") == $'out 0x378 0x00\nout 0x378 0x01\nout 0x378 0x00\nout 0x378 0x02\nout 0x378 0x00\nout 0x378 0x04\nout 0x378 0x00' ]] ||
    fail "the trigger example's trace: $(cat "$PORTIO_TRACE")"
  cat "$work/trigger.log"
}

for part; do
  case $part in
    lptctl | windows | library | python) "check_$part" ;;
    *) fail "no part $part (lptctl, windows, library, python)" ;;
  esac
done
echo "PASS: $*"
