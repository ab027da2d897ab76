#!/usr/bin/env bash
# Sets up a fresh machine, builds the converter and converts the bundled sample route, then shows
# the database it wrote. Idempotent. Its Release tree is build (the tests build in folders of
# their own, so neither rebuilds the other's).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh build
# The tests are not built here, so GoogleTest and the test tools are not needed.
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DSTAVORA_TESTS=OFF >/dev/null
cmake --build build -j"$(nproc)" --target stavora
mkdir -p out
build/bin/stavora convert --out out examples/sample/minato.tdf
build/bin/stavora dump out/StavoraDB.PDB
