#!/usr/bin/env bash
# repeat_under_load.sh TEST RUNS DIST: runs the e2e test TEST (a file name in this folder, with
# or without its .sh) RUNS times in a row while a busy loop keeps the last core busy. Stops at
# the first failure and keeps that run's output folder (logs, the screen); a passed run's
# folder is removed. Prints one line per run and "passed P of R".
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
test=${1:?usage: repeat_under_load.sh TEST RUNS DIST}
runs=${2:?usage: repeat_under_load.sh TEST RUNS DIST}
dist=${3:?usage: repeat_under_load.sh TEST RUNS DIST}
script="$here/${test%.sh}.sh"
[ -f "$script" ] || { echo "no test $script" >&2; exit 2; }

busy=()
if command -v taskset >/dev/null && [ "$(nproc)" -ge 2 ]; then
  taskset -c $(($(nproc) - 1)) yes >/dev/null &
  busy=($!)
else
  yes >/dev/null &
  busy=($!)
fi
trap 'kill "${busy[@]}" 2>/dev/null' EXIT

passed=0
for run in $(seq "$runs"); do
  out=$(mktemp -d /tmp/kestran-repeat-XXXXXX)
  start=$SECONDS
  if E2E_OUT="$out" bash "$script" "$dist" >"$out/test.log" 2>&1; then
    passed=$((passed + 1))
    echo "run $run: PASS ($((SECONDS - start)) s)"
    rm -rf "$out"
  else
    echo "run $run: FAIL ($((SECONDS - start)) s), kept in $out:"
    tail -n 30 "$out/test.log" | sed 's/^/    | /'
    break
  fi
done
echo "passed $passed of $run"
[ "$passed" -eq "$runs" ]
