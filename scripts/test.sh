#!/usr/bin/env bash
# Sets up a fresh machine and runs every test: the native suite, the same suite under ASan and
# UBSan, and the Windows program under Wine. Idempotent; exits non-zero on the first failure.
# Its native Debug tree is build-debug, apart from run-sample.sh's Release tree in build.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

scripts/install-deps.sh packages

echo "== native build and tests"
cmake -S . -B build-debug -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build-debug -j"$jobs"
ctest --test-dir build-debug --output-on-failure -j"$jobs"

echo "== native tests with the profile reader's plain paths (each fast path's plain twin)"
# The same suite, fuzz replays and database hashes included, must pass with either path.
cmake -S . -B build-plain -DCMAKE_BUILD_TYPE=Debug -DSTAVORA_PLAIN_PATHS=ON >/dev/null
cmake --build build-plain -j"$jobs"
ctest --test-dir build-plain --output-on-failure -j"$jobs"

echo "== native tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DSTAVORA_SANITIZE=ON >/dev/null
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1 ctest --test-dir build-asan --output-on-failure -j"$jobs"

for extra in scripts/test-*.sh; do
  [ -e "$extra" ] || continue
  # The fresh-root check runs this whole command inside a new Debian root: run by hand.
  [ "$extra" = scripts/test-fresh-root.sh ] && continue
  echo "== $extra"
  "$extra"
done
echo "== all tests passed"
