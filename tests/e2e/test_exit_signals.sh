#!/usr/bin/env bash
# SIGTERM (logout, systemctl --user stop), SIGINT and SIGHUP end the program as "Exit Driver"
# does: the driver-exit report, KDE's wheel lines put back, the mouse and the single-instance
# lock free for the next copy. A terminal started by a mouse button holds nothing of the
# program and outlives it.
source "$(dirname "$0")/lib.sh"
work=$(copy_program)
mouse=$(mktemp -d /tmp/kestran-e2e-mouse-XXXXXX)
home=$(mktemp -d /tmp/kestran-e2e-home-XXXXXX)
# Profile 1, English; slot 3 opens a terminal (code 40); 7 wheel lines (WHEEL_SPEED 6).
sed -i -e 's/^CurConfig=.*/CurConfig=1/' -e 's/^VER_SEL=.*/VER_SEL=1/' \
  -e '/^\[Config1\]/,/^\[/ s/^K3=.*/K3=40/' -e '/^\[Config1\]/,/^\[/ s/^WHEEL_SPEED=.*/WHEEL_SPEED=6/' \
  "$work/config.ini"
mkdir -p "$home/config" "$home/bin"
printf '[General]\nColorScheme=Breeze\n\n[KDE]\nWheelScrollLines=3\n' >"$home/config/kdeglobals"
cp "$home/config/kdeglobals" "$home/kdeglobals.orig"
# The "terminal": records its pid, then becomes a plain sleep whose descriptors we can list.
cat >"$home/bin/fake-terminal" <<SCRIPT
#!/bin/sh
echo \$\$ >"$home/terminal.pid"
exec sleep 300
SCRIPT
chmod 755 "$home/bin/fake-terminal"

export KESTRAN_VIRTUAL_MOUSE=$mouse QT_QPA_PLATFORM=offscreen XDG_CURRENT_DESKTOP=KDE \
  XDG_CONFIG_HOME=$home/config TERMINAL=fake-terminal PATH=$home/bin:$PATH
unset DBUS_SESSION_BUS_ADDRESS

reports() { cut -d' ' -f2- "$mouse/reports.log" 2>/dev/null || true; }
wait_for() {  # wait_for DESCRIPTION COMMAND...: up to 30 s
  wait_until 30 "${@:2}" || fail "timed out waiting for $1"
}
lines_at_least() { [ "$(reports | wc -l)" -ge "$1" ]; }

# start: runs the program hidden and waits for its upload; sets $app.
start() {
  local before
  before=$(reports | wc -l)
  cp "$home/kdeglobals.orig" "$home/config/kdeglobals"  # --apply leaves the profile's lines
  "$work/kestran-k510" --hidden 2>>"$home/stderr" &
  app=$!
  PIDS+=($app)
  wait_for "the upload" lines_at_least $((before + 21))
  wait_for "KDE's wheel lines set" grep -qx 'WheelScrollLines=7' "$home/config/kdeglobals"
}

# end_by SIGNAL: the program ends with status 0 through its orderly exit.
end_by() {
  local rc=0
  kill -"$1" "$app"
  wait_exit "$app" 30 || rc=$?
  [ $rc -eq 0 ] || fail "SIG$1: exit status $rc"
  [ "$(reports | tail -n1 | cut -c1-11)" = "07 20 00 00" ] || fail "SIG$1: no driver-exit report last"
  cmp -s "$home/config/kdeglobals" "$home/kdeglobals.orig" ||
    fail "SIG$1: kdeglobals not put back: $(cat "$home/config/kdeglobals")"
}

start
echo "06 F5 01 00 00 00 00 00" >"$mouse/input"  # slot 3: the terminal
terminal_started() {
  local pid
  pid=$(cat "$home/terminal.pid" 2>/dev/null) && [ "$(cat /proc/"$pid"/comm 2>/dev/null)" = sleep ]
}
wait_for "the terminal" terminal_started
terminal=$(cat "$home/terminal.pid")
PIDS+=("$terminal")
fds=$(ls /proc/"$terminal"/fd | sort -n | tr '\n' ' ')
[ "$fds" = "0 1 2 " ] || fail "the terminal inherited descriptors: $fds"
end_by TERM
kill -0 "$terminal" 2>/dev/null || fail "the terminal ended with the program"
# The terminal holds neither the mouse nor the single-instance lock: a new copy drives it.
rc=0
out=$("$work/kestran-k510" --apply 1 2>&1) || rc=$?
[ $rc -eq 0 ] || fail "a new copy could not drive the mouse while the terminal lives: $out"
kill "$terminal"

start
end_by INT
start
end_by HUP
echo "ok: exit signals"
