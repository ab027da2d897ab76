#!/usr/bin/env bash
# The sources whose messages the catalogues hold: every C++ file of the program under ROOT,
# one a line, relative to ROOT and sorted (tests and benchmarks say nothing to users).
#   scripts/po-sources.sh ROOT
set -euo pipefail
cd "$1"
find . \( -path ./tests -o -path ./bench -o -path './build*' -o -path ./out -o -path ./.git \) \
  -prune -o -type f \( -name '*.cpp' -o -name '*.h' \) -print | sed 's|^\./||' | LC_ALL=C sort
