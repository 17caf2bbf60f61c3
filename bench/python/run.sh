#!/usr/bin/env bash
# bench/python/run.sh [BUILD_DIR]   (default build/dev)
# A write from Python (portio.Port.data, Parallel.setData) against a write
# from C through the same public API, on the simulated port in a folder of
# its own, without a trace. The target: Python at most 3 times C.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/dev}
bench=$build/bench/python/python_c_write_bench
python=${LPT_PYTHON3:-/usr/bin/python3}
[[ -x $bench ]] || { echo "run.sh: no $bench: build $build first" >&2; exit 1; }

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
chmod 700 "$folder"
for name in $(env | sed -n 's/^\(PORTIO_[A-Za-z0-9_]*\)=.*/\1/p'); do unset "$name"; done
export PORTIO_BACKEND=sim PORTIO_SIM_FILE=$folder/sim

"$bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_format=json >"$folder/c.json"
PYTHONPATH=$build/python "$python" bench/python/python_write_bench.py >"$folder/python.txt"

"$python" - "$folder/c.json" "$folder/python.txt" <<'PY'
import json, sys
c = {b["run_name"]: b["real_time"] for b in json.load(open(sys.argv[1]))["benchmarks"]
     if b.get("aggregate_name") == "median"}
py = dict(line.split() for line in open(sys.argv[2]))
py = {name: float(value) for name, value in py.items()}
write_c, read_c = c["WriteFromC"], c["ReadFromC"]
print(f"C write (portio_port_write)       {write_c:7.1f} ns")
print(f"C read (portio_port_read)         {read_c:7.1f} ns")
print(f"Python loop step (included below)     {py['python_loop']:7.1f} ns")
for name, base in (("port_data_write", write_c), ("parallel_setData", write_c),
                   ("port_status_read", read_c)):
    print(f"Python {name:<26} {py[name]:7.1f} ns  = {py[name] / base:4.2f} x C")
PY
