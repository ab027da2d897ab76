#!/usr/bin/env bash
# Sets up a fresh machine and runs every test, in this order:
#   the native suite (build-debug, Debug)
#   the same suite under ASan and UBSan, with the profile reader's plain paths (build-asan)
#   scripts/test-fuzz.sh       a short fixed-seed fuzzing pass over every fuzz target (build-fuzz)
#   scripts/test-packages.sh   the installer, the zips and the Debian package, built and checked
#   scripts/test-valgrind.sh   build-debug's suites once under valgrind memcheck
#   scripts/test-windows.sh    the Windows program and converter under Wine (build-win, build-win64)
# scripts/test-fresh-root.sh is not among them: it runs this whole command inside a new Debian
# root, by hand. Idempotent; exits non-zero on the first failure. The native Debug tree is
# build-debug, apart from run-sample.sh's Release tree in build.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
started=$(date +%s)
stage_started=$started
stages=()
# stage NAME: ends the stage before (its time kept for the summary) and names the next.
stage() {
  local now
  now=$(date +%s)
  [ -n "${stage_name:-}" ] && stages+=("$(printf '%5d s  %s' $((now - stage_started)) "$stage_name")")
  stage_started=$now
  stage_name=$1
  [ -n "$1" ] && echo "== $1"
  return 0
}

stage "installs"
scripts/install-deps.sh packages

stage "native build and tests"
cmake -S . -B build-debug -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build-debug -j"$jobs"
ctest --test-dir build-debug --output-on-failure -j"$jobs"

stage "native tests under AddressSanitizer and UndefinedBehaviorSanitizer, profile reader's plain paths"
# The profile reader's plain path beside each fast path: the same suite, fuzz replays and database
# hashes included, must pass with either path, so this tree takes the plain ones. The fast paths
# are under the sanitizers in the fuzzing pass (build-fuzz) and under memcheck in
# test-valgrind.sh (build-debug's programs): each path is tested whole, and under a memory check,
# with no tree built twice.
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DSTAVORA_SANITIZE=ON -DSTAVORA_PLAIN_PATHS=ON \
  >/dev/null
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1 ctest --test-dir build-asan --output-on-failure -j"$jobs"

for extra in scripts/test-fuzz.sh scripts/test-packages.sh scripts/test-valgrind.sh \
    scripts/test-windows.sh; do
  stage "$extra"
  "$extra"
done
stage ""
echo "== all tests passed in $(($(date +%s) - started)) s"
printf '%s\n' "${stages[@]}"
