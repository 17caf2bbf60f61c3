#!/usr/bin/env bash
# lptctl set 0x55 from start to end, one process per write, on the simulated
# port: the lptctl built here, installed into a prefix of its own (as a
# package installs it: no RUNPATH; the library found through
# LD_LIBRARY_PATH), beside another lptctl (for instance one built from an
# earlier commit). hyperfine times each when it is installed; then both are
# run in turn, run for run, which gives the ratio to trust on a busy machine.
#   bench/lptctl/set_start_to_end.sh [BUILD_DIR [OTHER_LPTCTL]]
#   (BUILD_DIR defaults to build/ci-dev; RUNS=2000 by default)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/ci-dev}
other=${2:-}
runs=${RUNS:-2000}
work=$(mktemp -d "${TMPDIR:-/tmp}/lptctl-set-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

cmake --build "$build" --target lptctl portio >/dev/null
cmake --install "$build" --prefix "$work/prefix" >/dev/null
this=$work/prefix/bin/lptctl
library_dir=$(dirname "$(find "$work/prefix" -name 'libportio.so.1' | head -1)")

while IFS= read -r name; do unset "$name"; done < <(compgen -e | grep -E '^PORTIO_')
export PORTIO_BACKEND=sim PORTIO_SIM_FILE=$work/sim LD_LIBRARY_PATH=$library_dir
"$this" set 0 # makes the simulated file

commands=("$this set 0x55")
[[ -n $other ]] && commands+=("$other set 0x55")
if command -v hyperfine >/dev/null; then
  hyperfine -N --warmup 200 --runs "$runs" --export-json "$work/result.json" "${commands[@]}" \
    >/dev/null 2>&1
  python3 - "$work/result.json" <<'PY'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
for r in results:
    print("bench: hyperfine %-48s mean %4.0f us  median %4.0f us  min %4.0f us"
          % (r["command"][-48:], r["mean"] * 1e6, r["median"] * 1e6, r["min"] * 1e6))
PY
fi
# The two in turn, run for run, so that a change of load on the machine
# falls on both alike: the ratio to trust on a busy machine.
python3 - "$runs" "${commands[@]}" <<'PY'
import os, statistics, sys, time
runs = int(sys.argv[1])
commands = [c.split() for c in sys.argv[2:]]
null = os.open(os.devnull, os.O_RDWR)
def once(argv):
    start = time.perf_counter_ns()
    pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=[
        (os.POSIX_SPAWN_DUP2, null, 0), (os.POSIX_SPAWN_DUP2, null, 1)])
    _, status = os.waitpid(pid, 0)
    if status != 0:
        sys.exit("%s failed" % " ".join(argv))
    return (time.perf_counter_ns() - start) / 1000
times = [[] for _ in commands]
for i in range(runs + 100):
    for k, argv in enumerate(commands):
        t = once(argv)
        if i >= 100:
            times[k].append(t)
for argv, t in zip(commands, times):
    print("bench: in turn  %-48s median %4.0f us  min %4.0f us"
          % (" ".join(argv)[-48:], statistics.median(t), min(t)))
if len(commands) == 2:
    print("bench: ratio this/other, in turn: median %.3f  min %.3f"
          % (statistics.median(times[0]) / statistics.median(times[1]),
             min(times[0]) / min(times[1])))
PY
