#!/usr/bin/env bash
# A second start on X11 hands its startup notification id (DESKTOP_STARTUP_ID) to the running
# copy, which puts it on its window as _NET_STARTUP_ID and asks for activation with it; the
# second start ends with status 0.
source "$(dirname "$0")/lib.sh"
start_xvfb
work=$(copy_program)
mkdir -p "$work/vm"
sed -i "s/^VER_SEL=.*/VER_SEL=1/" "$work/config.ini"
env -u DESKTOP_STARTUP_ID KESTRAN_VIRTUAL_MOUSE="$work/vm" "$work/kestran-k510" \
  2>"$E2E_OUT/first.log" &
PIDS+=($!)
win=$(wait_window "KESTRAN Gaming Mouse" 30) || fail "no main window"
id="kestran-e2e-launch_TIME4242"
DESKTOP_STARTUP_ID=$id KESTRAN_VIRTUAL_MOUSE="$work/vm" timeout 30 "$work/kestran-k510" ||
  fail "the second start ended with $?"
for _ in $(seq 100); do
  xprop -id "$win" _NET_STARTUP_ID | grep -qF "\"$id\"" && break
  sleep 0.1
done
xprop -id "$win" _NET_STARTUP_ID | grep -qF "\"$id\"" ||
  fail "the window does not carry the second start's id: $(xprop -id "$win" _NET_STARTUP_ID)"
echo "ok: the second start's startup id reached the running window"
