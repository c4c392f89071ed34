#!/usr/bin/env bash
# Profiles follow the application in front on GNOME Shell: the real shell headless on Wayland
# (gnome-shell --headless) with our extension copied where a user puts it before the login, the
# program started before the extension is enabled (it must notice), and two windows with chosen
# app ids; closing the front one gives the focus back to the other.
# The test set-up installs GNOME Shell (on Debian 12 134 packages, 94 MB to fetch, 329 MB on
# disk; about two minutes); a run without it skips this test (exit 77).
source "$(dirname "$0")/lib.sh"
command -v gnome-shell >/dev/null || { echo "skip: gnome-shell is not installed"; exit 77; }
TEST_WINDOW=$(cd "$DIST/.." && pwd)/tests/kestran-test-window
[ -x "$TEST_WINDOW" ] || fail "no $TEST_WINDOW: build the focus tests first"
uuid=kestran-k510@kestran-k510.example.org
[ "$(gnome-shell --version | sed 's/[^0-9]*\([0-9]*\).*/\1/')" -ge 45 ] ||
  uuid=kestran-k510-gnome43@kestran-k510.example.org

# A session of its own: home, runtime folder, session bus, and a system bus for the shell's
# login manager (it quits without one).
home=$(mktemp -d /tmp/kestran-e2e-gnome-XXXXXX)
mkdir -p "$home/.local/share/gnome-shell/extensions"
cp -r "$DIST/gnome-shell/extensions/$uuid" "$home/.local/share/gnome-shell/extensions/"
# The buses start the settings service for the shell and gnome-extensions: with this home.
export HOME=$home XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_TYPE=wayland
for b in session system; do
  dbus-daemon --session --nofork --print-address=3 3>"$home/$b.address" >/dev/null 2>&1 &
  PIDS+=($!)
  wait_until 10 test -s "$home/$b.address" || fail "no $b bus"
done
DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$home/session.address")
DBUS_SYSTEM_BUS_ADDRESS=$(head -n 1 "$home/system.address")
export DBUS_SESSION_BUS_ADDRESS DBUS_SYSTEM_BUS_ADDRESS
env -u DISPLAY -u WAYLAND_DISPLAY gnome-shell --headless --wayland --no-x11 \
  --virtual-monitor 1280x800 >"$E2E_OUT/shell.log" 2>&1 &
shell_pid=$!
PIDS+=($shell_pid)
shell_state() { kill -0 $shell_pid 2>/dev/null && echo "the shell runs" || { wait $shell_pid; echo "the shell ended: $?"; }; }
shell() { gdbus call --session -d org.gnome.Shell "$@"; }
overview() {
  shell -o /org/gnome/Shell -m org.freedesktop.DBus.Properties.Get org.gnome.Shell OverviewActive \
    2>/dev/null | grep -q "$1"
}
# The shell shows the overview, where no window has the focus, once its start is complete.
wait_until 60 overview true || fail "GNOME Shell did not start: $(tail -n 5 "$E2E_OUT/shell.log")"
shell -o /org/gnome/Shell -m org.freedesktop.DBus.Properties.Set org.gnome.Shell \
  OverviewActive '<false>' >/dev/null
wait_until 30 overview false || fail "the overview stays"
# Wayland only, on the shell's display; started with & it is the process whose id $! gives.
on_shell() { exec env -u DISPLAY QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY=wayland-0 "$@"; }

work=$(copy_program)
mouse=$(mktemp -d /tmp/kestran-e2e-mouse-XXXXXX)
sed -i -e 's/^CurConfig=.*/CurConfig=1/' -e 's/^VER_SEL=.*/VER_SEL=1/' "$work/config.ini"
printf '[Follow]\nEnabled=1\nOtherwise=0\n[Rules]\nsteam_app_*=4\n' >"$work/app-profiles.ini"
KESTRAN_VIRTUAL_MOUSE=$mouse QT_LOGGING_RULES='kestran.focus.debug=true' \
  on_shell "$work/kestran-k510" --hidden >"$E2E_OUT/app.log" 2>&1 &
PIDS+=($!)
wait_until 30 grep -qs 'GNOME Shell extension does not run' "$E2E_OUT/app.log" ||
  fail "the program did not say that the extension does not run"
gnome-extensions enable "$uuid" || fail "gnome-extensions enable $uuid"
reports() { wc -l <"$mouse/reports.log"; }
profile_is() { [ "$(sed -n 's/^CurConfig=//p' "$work/config.ini" | tr -d '\r')" = "$1" ]; }
wait_until 30 test -f "$mouse/reports.log" || fail "the virtual mouse did not start"
start=$(reports)

on_shell "$TEST_WINDOW" steam_app_7 >/dev/null 2>&1 &
PIDS+=($!)
wait_until 30 profile_is 4 || fail "steam_app_7's rule did not make profile 4 current" \
  "(extension: $(gnome-extensions info "$uuid" | grep State); in front:" \
  "$(shell -o /org/example/kestran_k510/FocusReporter -m org.example.kestran_k510.FocusReporter.Current 2>&1))"
wait_until 30 bash -c "[ \$(wc -l <'$mouse/reports.log') -ge $((start + 21)) ]" ||
  fail "profile 4 was not sent"

on_shell "$TEST_WINDOW" org.example.editor >/dev/null 2>&1 &
editor=$!
PIDS+=($editor)
wait_until 30 grep -q 'in front: \[org.example.editor, kestran-test-window\] (no rule: profile kept)' "$E2E_OUT/app.log" ||
  fail "the editor was not seen"
kill "$editor"
wait_until 30 grep -q "the rule's profile is in effect already" "$E2E_OUT/app.log" ||
  fail "back to the game: no sign that profile 4 was found in effect ($(shell_state))"
[ "$(reports)" -eq $((start + 21)) ] || fail "$(($(reports) - start)) reports where one upload was due"
profile_is 4 || fail "the editor changed the profile"
echo "ok: profiles follow the application in front on $(gnome-shell --version)"
