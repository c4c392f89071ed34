#!/usr/bin/env bash
# Focus change -> first report: the time from a focus command (xdotool under openbox, swaymsg
# under headless sway) until the virtual mouse logs the first report of the rule's profile,
# taken from the follow-applications end-to-end tests, which print it. The debounce of about
# 300 ms is part of it by design. Goal: every figure well under a second.
# Usage: bench/focus_to_report.sh DIST_DIR [ROUNDS, default 5]
# (the sway half needs the focus tests' test window: build focus_tests first).
set -uo pipefail
dist=${1:?usage: focus_to_report.sh DIST_DIR [ROUNDS]}
rounds=${2:-5}
here=$(cd "$(dirname "$0")" && pwd)
status=0
for desktop in x11 sway; do
  figures=()
  for _ in $(seq "$rounds"); do
    out=$(bash "$here/../tests/e2e/test_follow_applications_$desktop.sh" "$dist" 2>&1) ||
      { echo "$desktop: the test failed: $(tail -n 3 <<<"$out")"; status=1; continue; }
    figures+=($(sed -n 's/^figure: focus change -> first report.*: \([0-9]*\) ms$/\1/p' <<<"$out"))
  done
  [ ${#figures[@]} -gt 0 ] || { echo "$desktop: no figures"; status=1; continue; }
  sorted=($(printf '%s\n' "${figures[@]}" | sort -n))
  n=${#sorted[@]}
  echo "$desktop: focus change -> first report over $n switches: min ${sorted[0]} ms," \
    "median ${sorted[$((n / 2))]} ms, max ${sorted[$((n - 1))]} ms"
  [ "${sorted[$((n - 1))]}" -lt 1000 ] || { echo "$desktop: not well under a second"; status=1; }
done
exit $status
