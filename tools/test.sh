#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors, and runs the tests.
#   tools/test.sh              the optimised build (build/dev)
#   tools/test.sh --preset asan  with AddressSanitizer and UBSan (build/asan)
set -euo pipefail
cd "$(dirname "$0")/.."

preset=dev
if [[ ${1:-} == --preset ]]; then
  preset=${2:?--preset needs a name: dev or asan}
fi

tools/install-deps.sh
cmake --preset "$preset" -DLPT_WERROR=ON
cmake --build --preset "$preset" --parallel "$(nproc)"
ctest --preset "$preset" --parallel "$(nproc)"
