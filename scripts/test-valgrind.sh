#!/usr/bin/env bash
# The native suites once under valgrind memcheck: any invalid access, use of uninitialised
# memory or leak fails the run. Each suite runs as one process (not one per test) to keep it
# quick; the suites and the fuzz corpora's replays run side by side. They are the native Debug
# tree's own programs (build-debug, which scripts/test.sh has built by then), with the profile
# reader's fast paths, whose word-at-a-time reads are what memcheck's uninitialised-value
# tracking watches.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

cmake -S . -B build-debug -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build-debug -j"$jobs" >/dev/null
bin=build-debug/bin
logs=build-debug/valgrind
rm -rf "$logs"
mkdir -p "$logs"

memcheck=(valgrind --tool=memcheck --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite,indirect,possible --track-origins=yes --quiet)

names=()
pids=()
run() {
  local name=$1
  shift
  "${memcheck[@]}" --log-file="$logs/$name.memcheck" "$@" >"$logs/$name.out" 2>&1 &
  names+=("$name")
  pids+=($!)
}

run core_tests "$bin/core_tests"
run fault_tests "$bin/fault_tests"
. scripts/fuzz-targets.sh
for target in "${fuzz_targets[@]}"; do
  run "replay_$target" "$bin/replay_$target" "tests/fuzz/corpus/$target"
done

failed=0
for i in "${!pids[@]}"; do
  if wait "${pids[$i]}" && [ ! -s "$logs/${names[$i]}.memcheck" ]; then
    echo "memcheck clean: ${names[$i]}"
  else
    echo "memcheck FAILED: ${names[$i]}" >&2
    tail -n 40 "$logs/${names[$i]}.out" >&2
    cat "$logs/${names[$i]}.memcheck" >&2
    failed=1
  fi
done
exit $failed
