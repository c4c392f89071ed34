#!/usr/bin/env bash
# Started where there is no desktop (an ssh login's or the greeter's service manager): the user
# unit is not started at all, and a start by hand ends with one line on stderr and status 1,
# never an abort with a core dump, in every start mode that needs a display.
source "$(dirname "$0")/lib.sh"
unit_in=$(dirname "$0")/../../data/kestran-k510.service.in
work=$(copy_program)
mouse=$(mktemp -d /tmp/kestran-e2e-mouse-XXXXXX)
sed -i -e 's/^VER_SEL=.*/VER_SEL=1/' "$work/config.ini"
export KESTRAN_VIRTUAL_MOUSE=$mouse
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

# The unit's conditions, as the service manager evaluates them in its environment.
mapfile -t conditions < <(grep '^Condition' "$unit_in")
[ ${#conditions[@]} -gt 0 ] || fail "the unit has no conditions"
condition() { systemd-analyze condition "${conditions[@]}" >/dev/null 2>&1; }
! condition || fail "the unit starts without a display"
DISPLAY=:0 condition || fail "the unit does not start on X11"
WAYLAND_DISPLAY=wayland-0 condition || fail "the unit does not start on Wayland"
# Stopping the unit (or the program's end on unplug) must not kill what a button started.
grep -qx 'KillMode=process' "$unit_in" || fail "the unit would kill the programs a button started"

# no_display NAME ENV... -- ARGS...: one line, status 1.
no_display() {
  local name=$1 rc=0
  shift
  local envs=()
  while [ "$1" != -- ]; do envs+=("$1"); shift; done
  shift
  env "${envs[@]}" timeout 30 "$work/kestran-k510" "$@" >"$mouse/$name.out" 2>"$mouse/$name.err" ||
    rc=$?
  [ $rc -eq 1 ] || fail "$name: exit status $rc, expected 1: $(cat "$mouse/$name.err")"
  [ ! -s "$mouse/$name.out" ] || fail "$name: stdout: $(cat "$mouse/$name.out")"
  [ "$(wc -l <"$mouse/$name.err")" -eq 1 ] || fail "$name: not one line: $(cat "$mouse/$name.err")"
  grep -q 'needs a graphical session' "$mouse/$name.err" || fail "$name: $(cat "$mouse/$name.err")"
}
no_display window -- 
no_display hidden -- --hidden
# A display that names no server (a stale DISPLAY): Qt's fatal end becomes the same line.
no_display stale-x11 DISPLAY=:127 -- --hidden
no_display stale-x11-window DISPLAY=:127 --
no_display stale-wayland WAYLAND_DISPLAY=kestran-none QT_QPA_PLATFORM=wayland -- --hidden
[ ! -s "$mouse/reports.log" ] || fail "something reached the mouse"
echo "ok: no display"
