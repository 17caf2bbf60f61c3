#!/usr/bin/env bash
# lptctl set 0x55 from start to end, one process per write, on the simulated
# port: the lptctl built here, installed into a prefix of its own (as a
# package installs it: no RUNPATH; the library found through
# LD_LIBRARY_PATH), beside another lptctl (for instance one built from an
# earlier commit). hyperfine runs both in one session when it is installed,
# else a loop of runs times each; the minimum is the figure least moved by
# other work on the machine.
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
    print("bench: %-60s mean %4.0f us  median %4.0f us  min %4.0f us"
          % (r["command"], r["mean"] * 1e6, r["median"] * 1e6, r["min"] * 1e6))
if len(results) == 2:
    a, b = results
    print("bench: ratio this/other: mean %.3f  median %.3f  min %.3f"
          % (a["mean"] / b["mean"], a["median"] / b["median"], a["min"] / b["min"]))
PY
else
  for command in "${commands[@]}"; do
    read -ra words <<<"$command"
    start=$(date +%s%N)
    for ((i = 0; i < runs; i++)); do "${words[@]}"; done
    end=$(date +%s%N)
    echo "bench: $command: mean $(((end - start) / runs / 1000)) us"
  done
fi
