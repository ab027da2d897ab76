#!/usr/bin/env bash
# Starts the x86_64 stavora.exe under Wine many times at once in one prefix, as a loaded test run
# does, and counts the runs that fail: the language server's transcripts (tests/lsp/*.jsonl), a
# conversion of the sample compared with the Linux converter's database, and --version, taken in
# turn. Not part of scripts/test.sh: it shows that Wine starts the program every time.
#   scripts/stress-wine.sh [--runs N] [--jobs J] [--randomized]
#     --runs N       how many runs in all (default 20000)
#     --jobs J       how many at once (default: twice the CPUs)
#     --randomized   start Wine with address randomization, as it was before scripts/wine-env.sh
#                    turned it off: the rate of failed starts to compare with
# Prints the runs, the failures, and among them the starts Wine's loader gave up (exit status 1,
# "failed to map the shared user data"); the logs of failed runs are in build-stress/MODE/failed/.
# Exit status 0 when no run failed.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
runs=20000
jobs=$(($(nproc) * 2))
randomized=0
while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=${2:?--runs needs a number}; shift ;;
    --jobs) jobs=${2:?--jobs needs a number}; shift ;;
    --randomized) randomized=1 ;;
    *) echo "usage: scripts/stress-wine.sh [--runs N] [--jobs J] [--randomized]" >&2; exit 2 ;;
  esac
  shift
done

scripts/install-deps.sh windows
cmake -S . -B build-win64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake >/dev/null
cmake --build build-win64 -j"$(nproc)" --target stavora >/dev/null
cmake -S . -B build-debug -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build-debug -j"$(nproc)" --target stavora >/dev/null

# Each mode in a folder and prefix of its own, so that both can run side by side under the same
# load.
work=$root/build-stress/$([ "$randomized" = 1 ] && echo randomized || echo fixed)
rm -rf "$work/failed" "$work/runs"
mkdir -p "$work/failed" "$work/runs"
. scripts/wine-env.sh
trap wine_env_stop EXIT
wine_env_start "$work/wine"
wine_env_keep_server
if [ "$randomized" = 1 ]; then
  # The wrappers off PATH: Wine as Debian starts it.
  PATH=${PATH#"$work/wine/bin:"}
fi
echo "wine: $(command -v wine)"

exe=$root/build-win64/bin/stavora.exe
build-debug/bin/stavora convert --out "$work/reference" examples/sample/minato.tdf >/dev/null 2>&1
mapfile -t transcripts < <(ls tests/lsp/*.jsonl)
kinds=("${transcripts[@]}" convert version)

# One run: its kind by its number; its log kept only when it fails.
one_run() {
  local number=$1 kind=${kinds[$(($1 % ${#kinds[@]}))]} log=$work/runs/$1 status=0
  case $kind in
    version)
      [ "$(wine "$exe" --version 2>"$log.err" | tr -d '\r')" = "stavora 1.0" ] || status=1 ;;
    convert)
      mkdir -p "$log.out"
      wine "$exe" convert --out "Z:${log//\//\\}.out" examples/sample/minato.tdf \
        >"$log.std" 2>"$log.err" && cmp -s "$log.out/StavoraDB.PDB" "$work/reference/StavoraDB.PDB" ||
        status=1 ;;
    *)
      LC_ALL= LC_CTYPE=ja_JP.UTF-8 LC_MESSAGES=C python3 tests/lsp/transcript.py "$kind" \
        --windows --deadline 60 wine "$exe" lsp >"$log.std" 2>"$log.err" || status=1 ;;
  esac
  if [ "$status" = 0 ]; then
    rm -rf "$log".*
    echo ok
  else
    mkdir -p "$work/failed/$number"
    mv "$log".* "$work/failed/$number/" 2>/dev/null || true
    echo "$kind" >"$work/failed/$number/kind"
    if grep -qs "failed to map the shared user data" "$work/failed/$number"/*.err; then
      echo loader
    else
      echo failed
    fi
  fi
}
export -f one_run
export work exe
export kinds_list="${kinds[*]}"
started=$(date +%s)
# Each run re-reads the kinds from the environment (arrays are not exported).
seq "$runs" | xargs -P "$jobs" -n 1 bash -c 'kinds=($kinds_list); one_run "$0"' \
  >"$work/results.txt"
elapsed=$(($(date +%s) - started))

total=$(wc -l <"$work/results.txt")
loader=$(grep -c '^loader$' "$work/results.txt" || true)
failed=$(grep -c '^failed$' "$work/results.txt" || true)
echo "$total runs in $elapsed s, $jobs at once$([ "$randomized" = 1 ] && echo ', address randomization on'):" \
  "$((loader + failed)) failed, $loader of them starts Wine's loader gave up"
[ "$((loader + failed))" = 0 ]
