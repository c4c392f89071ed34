#!/usr/bin/env bash
# The real program on the virtual mouse: the current profile goes out as 21 reports, a button
# bound to a user macro plays it through reports.log with its delays, and unplugging the mouse
# ends the program with exit code 0.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/macro_data.sh"
start_xvfb
work=$(copy_program)
mouse=$(mktemp -d /tmp/kestran-e2e-mouse-XXXXXX)

# Profile 1, English; slot 3 plays user macro 2 (code 43).
sed -i -e 's/^CurConfig=.*/CurConfig=1/' -e 's/^VER_SEL=.*/VER_SEL=1/' \
  -e '/^\[Config1\]/,/^\[/ s/^K3=.*/K3=43/' "$work/config.ini"

# User macro 2: A down 30 ms, A up 30 ms, left button down 20 ms, left button up 20 ms.
three_macros > "$work/Macro_EN.dat"
[ "$(sed -n 's/^2=//p' "$work/Macro_EN.dat" | tr -d '\n' | wc -c)" -eq 3192 ] || fail "bad record"

KESTRAN_VIRTUAL_MOUSE=$mouse "$work/kestran-k510" &
app=$!
PIDS+=($app)

reports() { cut -d' ' -f2- "$mouse/reports.log" 2>/dev/null; }
wait_lines() {
  for _ in $(seq 300); do
    [ "$(reports | wc -l)" -ge "$1" ] && return 0
    kill -0 $app 2>/dev/null || fail "the program ended early"
    sleep 0.05
  done
  fail "expected $1 reports, got $(reports | wc -l)"
}

wait_lines 21
sleep 0.3  # a window in which a report beyond the upload's 21 would show
[ "$(reports | wc -l)" -eq 21 ] || fail "more than 21 reports at start"
[ "$(reports | sed -n 4p | cut -c1-11)" = "07 10 05 00" ] || fail "slot 3 report: $(reports | sed -n 4p)"
[ "$(reports | sed -n 21p | cut -c1-5)" = "07 12" ] || fail "last report is not the fire interval"
[ "$(sed -n '/^\[Init\]/,/^\[/ s/^CurConfig=//p' "$work/config.ini")" = "1" ] || fail "CurConfig"
screenshot virtual-mouse-main

echo "06 F5 01 00 00 00 00 00" > "$mouse/input"
wait_lines 27
played=$(reports | sed -n '22,27p' | cut -c1-11)
expected=$'07 15 04 00\n07 15 00 00\n07 16 00 FE\n07 16 00 FF\n07 16 00 FF\n07 15 00 00'
[ "$played" = "$expected" ] || fail "playback reports:"$'\n'"$played"
# Each step waits at least its delay (30, 30, 20, 20 ms), then 10 ms before each release.
mapfile -t t < <(sed -n '22,27p' "$mouse/reports.log" | cut -d' ' -f1)
delays=(30 30 20 20 10)
for i in 0 1 2 3 4; do
  gap=$((t[i + 1] - t[i]))
  [ $gap -ge $((delays[i] * 1000)) ] || fail "step $i took ${gap} us, less than ${delays[i]} ms"
done

echo unplug > "$mouse/input"
rc=0
wait_exit $app 3 || rc=$?
[ $rc -eq 0 ] || fail "exit code $rc after unplug"
echo "ok: upload, playback and unplug (screenshot in $E2E_OUT)"
