#!/usr/bin/env bash
# Fast user switching on a logind stand-in: while our session is inactive the program acts on
# no press and lets the mouse go, so the other user's copy can drive it; when the session is
# active again the program takes the mouse back and uploads its profile, as on plug-in.
source "$(dirname "$0")/lib.sh"
here=$(cd "$(dirname "$0")" && pwd)
work=$(copy_program)
mouse=$(mktemp -d /tmp/kestran-e2e-mouse-XXXXXX)
bus=$(mktemp -d /tmp/kestran-e2e-bus-XXXXXX)
# Profile 1, English; slot 3 is Volume Increment (code 24), sent by the program itself.
sed -i -e 's/^CurConfig=.*/CurConfig=1/' -e 's/^VER_SEL=.*/VER_SEL=1/' \
  -e '/^\[Config1\]/,/^\[/ s/^K3=.*/K3=24/' "$work/config.ini"

dbus-daemon --session --nofork --address="unix:path=$bus/socket" --print-pid=3 3>"$bus/pid" \
  >/dev/null 2>&1 &
PIDS+=($!)
export DBUS_SYSTEM_BUS_ADDRESS=unix:path=$bus/socket
unset DBUS_SESSION_BUS_ADDRESS
for _ in $(seq 200); do [ -S "$bus/socket" ] && break; sleep 0.05; done
/usr/bin/python3 "$here/fake_logind.py" &
PIDS+=($!)
logind() { dbus-send --bus="$DBUS_SYSTEM_BUS_ADDRESS" --print-reply --dest=org.freedesktop.login1 "$@"; }
for _ in $(seq 200); do
  logind /org/freedesktop/login1/session/c1 org.freedesktop.DBus.Properties.Get \
    string:org.freedesktop.login1.Session string:Active >/dev/null 2>&1 && break
  sleep 0.05
done
set_active() { logind /org/freedesktop/login1/session/c1 org.kestran.Test.SetActive "boolean:$1" >/dev/null; }

export KESTRAN_VIRTUAL_MOUSE=$mouse QT_QPA_PLATFORM=offscreen XDG_SESSION_ID=c1
reports() { cut -d' ' -f2- "$mouse/reports.log" 2>/dev/null || true; }
count() { reports | wc -l; }
wait_for() {  # wait_for DESCRIPTION COMMAND...: up to 30 s
  wait_until 30 "${@:2}" || fail "timed out waiting for $1"
}
at_least() { [ "$(count)" -ge "$1" ]; }
volume_sent() { reports | grep -q '^07 17 00 E9'; }

"$work/kestran-k510" --hidden 2>"$bus/stderr" &
app=$!
PIDS+=($app)
wait_for "the upload" at_least 21
echo "06 F5 01 00 00 00 00 00" >"$mouse/input"
wait_for "the press acted on while active" volume_sent
presses=$(reports | grep -c '^07 17')

# Another user takes the seat: their copy (another runtime folder) drives the mouse.
set_active false
other_copy() {
  XDG_RUNTIME_DIR=$(mktemp -d /tmp/kestran-e2e-run-XXXXXX) XDG_SESSION_ID= \
    DBUS_SYSTEM_BUS_ADDRESS= "$work/kestran-k510" --apply 2 >/dev/null 2>&1
}
wait_for "the mouse let go for the other user" other_copy
kill -0 $app 2>/dev/null || fail "the program ended when its session went inactive"
# --apply to our copy meanwhile: it says why nothing is sent, with its own status.
rc=0
said=$("$work/kestran-k510" --apply 1 2>&1) || rc=$?
[ $rc -eq 3 ] || fail "--apply while inactive: status $rc ($said)"
case $said in *"another user's session"*) ;; *) fail "--apply while inactive said: $said" ;; esac
before=$(count)
echo "06 F5 01 00 00 00 00 00" >"$mouse/input"  # the other user's press
# The program has read it from the FIFO (nothing is left unread) before our session is back.
fifo_drained() {
  /usr/bin/python3 -c 'import fcntl, os, struct, sys, termios
fd = os.open(sys.argv[1], os.O_RDWR | os.O_NONBLOCK)
sys.exit(struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD, b"\0" * 4))[0] != 0)' "$mouse/input"
}
wait_for "the FIFO read" fifo_drained
# Our session comes back: the mouse is opened again and our profile uploaded.
set_active true
wait_for "the upload after the session came back" at_least $((before + 21))
[ "$(reports | grep -c '^07 17')" -eq "$presses" ] || fail "a press of the other user was acted on"
[ "$(sed -n '/^\[Init\]/,/^\[/ s/^CurConfig=//p' "$work/config.ini")" = 1 ] || fail "CurConfig"
more_presses() { [ "$(reports | grep -c '^07 17')" -gt "$presses" ]; }
echo "06 F5 01 00 00 00 00 00" >"$mouse/input"
wait_for "the press acted on again" more_presses

echo unplug >"$mouse/input"
rc=0
wait_exit $app 30 || rc=$?
[ $rc -eq 0 ] || fail "unplugged: exit status $rc ($(cat "$bus/stderr"))"
echo "ok: user switching"
