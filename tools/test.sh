#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors, and runs every test.
#   tools/test.sh                the optimised build (build/ci-dev)
#   tools/test.sh --preset asan  with AddressSanitizer and UBSan (build/ci-asan)
#   tools/test.sh --preset tsan  with ThreadSanitizer, without the Qt programs (build/ci-tsan)
# Each has a build folder of its own, so the by-hand build/dev and build/asan
# keep their settings. LPT_DEPS_INSTALLED=1 skips the check for missing
# packages (.ci/run has done it).
set -euo pipefail
cd "$(dirname "$0")/.."

preset=dev
if (($# > 0)); then
  [[ $1 == --preset && $# -le 2 ]] || { echo "usage: tools/test.sh [--preset dev|asan|tsan]" >&2; exit 2; }
  preset=${2:?--preset needs a name: dev, asan or tsan}
fi
[[ $preset == dev || $preset == asan || $preset == tsan ]] ||
  { echo "tools/test.sh: no preset $preset (dev, asan or tsan)" >&2; exit 2; }

[[ ${LPT_DEPS_INSTALLED:-} == 1 ]] || tools/install-deps.sh build run package test
# One job a core unless the caller says otherwise.
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(nproc)}
cmake --workflow --preset "ci-$preset"
