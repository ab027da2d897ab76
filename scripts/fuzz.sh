#!/usr/bin/env bash
# Fuzzes one target for a while, growing its corpus in build-fuzz/long/TARGET/corpus (seeded
# from tests/fuzz/corpus/TARGET). A crash leaves its input in build-fuzz/long/TARGET/findings:
# copy it into tests/fuzz/corpus/TARGET/ as crash-NAME, fix the fault, and the test suite
# replays it from then on. Extra flags go to libFuzzer (-jobs=N -workers=N for several at once;
# their logs land in build-fuzz/long/TARGET).
#   scripts/fuzz.sh TARGET [SECONDS] [libFuzzer flags]     TARGET: a folder of tests/fuzz/corpus
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
target=${1:-}
. scripts/fuzz-targets.sh
if [ -z "$target" ] || [ ! -d "tests/fuzz/corpus/$target" ]; then
  echo "usage: scripts/fuzz.sh TARGET [SECONDS] [libFuzzer flags]; TARGET: ${fuzz_targets[*]}" >&2
  exit 2
fi
seconds=${2:-600}
shift $(( $# < 2 ? $# : 2 ))

scripts/build-fuzz.sh "$target"
work="$root/build-fuzz/long/$target"
mkdir -p "$work/corpus" "$work/findings"
cd "$work"
exec "$root/build-fuzz/bin/fuzz_$target" -max_total_time="$seconds" -timeout=30 \
  -rss_limit_mb=4096 $(fuzz_max_len_flag "$target") -artifact_prefix="$work/findings/" "$@" \
  "$work/corpus" "$root/tests/fuzz/corpus/$target"
