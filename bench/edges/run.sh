#!/usr/bin/env bash
# bench/edges/run.sh [BUILD_DIR] [WAY...]   (default build/dev, every way)
# Edges made from the board's side of a private simulated port, seen by the
# library's watches and by the loops programs use today (edge_bench.py).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/dev}
shift || true
python=${LPT_PYTHON3:-/usr/bin/python3}
library=$(ls "$build"/portio/libportio.so.1 2>/dev/null) ||
  { echo "run.sh: no $build/portio/libportio.so.1: build $build first" >&2; exit 1; }
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
chmod 700 "$folder"
for name in $(env | sed -n 's/^\(PORTIO_[A-Za-z0-9_]*\)=.*/\1/p'); do unset "$name"; done
export PORTIO_BACKEND=sim PORTIO_SIM_FILE=$folder/sim PORTIO_LIBRARY=$library
PYTHONPATH=$build/python "$python" bench/edges/edge_bench.py "$@"
