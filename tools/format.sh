#!/usr/bin/env bash
# Formats the C and C++ sources with the committed .clang-format.
#   tools/format.sh          rewrite the files in place
#   tools/format.sh --check  only report files that are not formatted (exit 1)
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t sources < <(git ls-files '*.c' '*.cpp' '*.h' '*.hpp')
if [[ ${1:-} == --check ]]; then
  clang-format --dry-run --Werror "${sources[@]}"
else
  clang-format -i "${sources[@]}"
fi
