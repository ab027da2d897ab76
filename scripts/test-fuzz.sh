#!/usr/bin/env bash
# A short, deterministic fuzzing pass over every target: a fixed seed and a fixed number of runs
# from the committed corpus, so a red run is a real finding that reruns the same way. Each pass
# starts from a fresh working corpus; the committed one is never written.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/fuzz-targets.sh
# Runs per target, about the same time each: 20000, more for the quick ones, fewer for those
# whose every run checks a document again (FUZZ_RUNS sets one count for all).
declare -A runs_of=([bmp]=300000 [hour_line]=300000 [dump]=60000 [extract]=5000 [check]=10000
  [lsp_edits]=2000 [features]=8000)

scripts/build-fuzz.sh
for target in "${fuzz_targets[@]}"; do
  runs=${FUZZ_RUNS:-${runs_of[$target]:-20000}}
  work="build-fuzz/pass/$target"
  rm -rf "$work"
  mkdir -p "$work/corpus" "$work/findings"
  echo "-- fuzz_$target: $runs runs, seed 1"
  if ! "build-fuzz/bin/fuzz_$target" -seed=1 -runs="$runs" -timeout=30 -rss_limit_mb=4096 \
      $(fuzz_max_len_flag "$target") -artifact_prefix="$work/findings/" "$work/corpus" "tests/fuzz/corpus/$target" \
      >"$work/log" 2>&1; then
    tail -n 60 "$work/log"
    echo "fuzz_$target found a fault; its input is in $work/findings/" >&2
    exit 1
  fi
  grep -E "^Done [0-9]+ runs" "$work/log" || tail -n 3 "$work/log"
done
