#!/usr/bin/env bash
# The example program of docs/library.md, taken from its one ```c block,
# compiled against the built library as another program would be (the public
# header and libportio.so alone) and run on a private simulated port.
#   CC, PORTIO_INCLUDE_DIR, PORTIO_LIBRARY_DIR, SIM_REGISTERS, LIBRARY_DOC and
#   EXTRA_CFLAGS (the sanitizers' flags) are set by CTest.
set -euo pipefail
: "${CC:?}" "${PORTIO_INCLUDE_DIR:?}" "${PORTIO_LIBRARY_DIR:?}" "${SIM_REGISTERS:?}" "${LIBRARY_DOC:?}"

work_dir=$(mktemp -d "${TMPDIR:-/tmp}/library-example-XXXXXX")
trap 'rm -rf "$work_dir"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

blocks=$(grep -c '^```c$' "$LIBRARY_DOC" || true)
[[ $blocks == 1 ]] || { echo "FAIL: docs/library.md has $blocks \`\`\`c blocks, not one" >&2; exit 1; }
awk '/^```c$/ { inside = 1; next } inside && /^```$/ { inside = 0 } inside' "$LIBRARY_DOC" \
  >"$work_dir/example.c"

# shellcheck disable=SC2086 # EXTRA_CFLAGS is a list of flags
"$CC" -std=c99 -Wall -Wextra -Werror ${EXTRA_CFLAGS:-} -I"$PORTIO_INCLUDE_DIR" \
  "$work_dir/example.c" -L"$PORTIO_LIBRARY_DIR" -lportio -Wl,-rpath,"$PORTIO_LIBRARY_DIR" \
  -o "$work_dir/example"

# A world of its own: none of the shell's settings.
while IFS= read -r name; do unset "$name"; done < <(env | sed -n 's/^\(PORTIO_[A-Za-z0-9_]*\)=.*/\1/p')
unset XDG_RUNTIME_DIR
export PORTIO_BACKEND=sim PORTIO_SIM_FILE=$work_dir/sim PORTIO_TRACE=$work_dir/trace

# BUSY is inverted: status bit 7 clear is the line high, set is low.
"$SIM_REGISTERS" "$PORTIO_SIM_FILE" set 0x379 0x00
out=$("$work_dir/example" 0x378 0xa5) || fail "example 0x378 0xa5 ended with $?"
[[ $out == "puerto 0x378 (sim): datos 0xa5, BUSY alto" ]] || fail "printed «$out»"
"$SIM_REGISTERS" "$PORTIO_SIM_FILE" set 0x279 0x80
out=$("$work_dir/example" 632) || fail "example 632 ended with $?"
[[ $out == "puerto 0x278 (sim): datos 0x5a, BUSY bajo" ]] || fail "printed «$out»"
[[ $("$SIM_REGISTERS" "$PORTIO_SIM_FILE" get 0x378) == 0xa5 ]] || fail "0x378 does not hold 0xa5"
expected=$'out 0x378 0xa5\nin 0x379 0x00\nout 0x278 0x5a\nin 0x279 0x80'
[[ $(cat "$PORTIO_TRACE") == "$expected" ]] || fail "the trace is «$(cat "$PORTIO_TRACE")»"

# A wrong name: the library's message, and a failure status.
status=0
err=$("$work_dir/example" puerto 2>&1 >/dev/null) || status=$?
[[ $status == 1 ]] || fail "a wrong name ended with $status"
[[ $err == "example: puerto: The port 'puerto' is no address"* ]] || fail "said «$err»"

((failures == 0)) || exit 1
echo "the example of docs/library.md builds and runs"
