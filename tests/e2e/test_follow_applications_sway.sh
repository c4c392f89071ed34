#!/usr/bin/env bash
# Profiles follow the application in front on a wlroots compositor: headless sway (as nobody
# when this runs as root: sway refuses root), the program on native Wayland, and two windows
# with chosen app ids whose focus swaymsg moves. Prints the figure "focus change -> first report"
# (from the swaymsg command to the virtual mouse's first report line).
source "$(dirname "$0")/lib.sh"
command -v sway >/dev/null || fail "sway is not installed (scripts/setup)"
TEST_WINDOW=$(cd "$DIST/.." && pwd)/tests/kestran-test-window
[ -x "$TEST_WINDOW" ] || fail "no $TEST_WINDOW: build the focus tests first"

swayrt=$(mktemp -d /tmp/kestran-e2e-sway-XXXXXX)
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  chown nobody:nogroup "$swayrt"
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
env -u DISPLAY -u WAYLAND_DISPLAY XDG_RUNTIME_DIR="$swayrt" HOME="$swayrt" WLR_BACKENDS=headless \
  WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 "${as_user[@]}" sway -c /dev/null \
  >"$E2E_OUT/sway.log" 2>&1 &
PIDS+=($!)
wait_until 30 test -S "$swayrt/wayland-1" || fail "sway did not start: $(tail -n 5 "$E2E_OUT/sway.log")"
SWAYSOCK=$(wait_output 30 bash -c "ls $swayrt/sway-ipc.*.sock") || fail "no sway IPC socket"
export SWAYSOCK
# Wayland only, on sway's socket by its full path.
on_sway() { env -u DISPLAY QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY="$swayrt/wayland-1" "$@"; }

work=$(copy_program)
mouse=$(mktemp -d /tmp/kestran-e2e-mouse-XXXXXX)
sed -i -e 's/^CurConfig=.*/CurConfig=1/' -e 's/^VER_SEL=.*/VER_SEL=1/' "$work/config.ini"
printf '[Follow]\nEnabled=1\nOtherwise=0\n[Rules]\nsteam_app_*=4\norg.example.viewer=2\n' \
  >"$work/app-profiles.ini"
KESTRAN_VIRTUAL_MOUSE=$mouse QT_LOGGING_RULES='kestran.focus.debug=true' \
  on_sway "$work/kestran-k510" --hidden >"$E2E_OUT/app.log" 2>&1 &
PIDS+=($!)
wait_until 30 grep -qs 'kestran.focus: in front' "$E2E_OUT/app.log" || fail "no front window seen"
reports() { wc -l <"$mouse/reports.log"; }
profile_is() { [ "$(sed -n 's/^CurConfig=//p' "$work/config.ini" | tr -d '\r')" = "$1" ]; }
# The start-up upload first: a count taken in its middle would see its rest as a switch.
wait_until 30 bash -c "[ \$(cat '$mouse/reports.log' 2>/dev/null | wc -l) -ge 21 ]" ||
  fail "the start-up upload did not reach the mouse"
start=$(reports)

on_sway "$TEST_WINDOW" steam_app_7 >/dev/null 2>&1 &
PIDS+=($!)
wait_until 30 profile_is 4 || fail "steam_app_7's rule did not make profile 4 current"
wait_until 30 bash -c "[ \$(wc -l <'$mouse/reports.log') -ge $((start + 21)) ]" ||
  fail "profile 4 was not sent"

on_sway "$TEST_WINDOW" org.example.editor >/dev/null 2>&1 &
PIDS+=($!)
wait_until 30 grep -q 'in front: \[org.example.editor\] (no rule: profile kept)' "$E2E_OUT/app.log" ||
  fail "the editor was not seen"
swaymsg -q '[app_id=steam_app_7] focus' || fail "swaymsg could not focus the game"
wait_until 30 grep -q "the rule's profile is in effect already" "$E2E_OUT/app.log" ||
  fail "back to the game: no sign that profile 4 was found in effect"
[ "$(reports)" -eq $((start + 21)) ] || fail "$(($(reports) - start)) reports where one upload was due"
profile_is 4 || fail "the editor changed the profile"

# Another window with a rule, then the game again by swaymsg: the figure.
on_sway "$TEST_WINDOW" org.example.viewer >/dev/null 2>&1 &
PIDS+=($!)
wait_until 30 profile_is 2 || fail "the viewer's rule did not make profile 2 current"
wait_until 30 bash -c "[ \$(wc -l <'$mouse/reports.log') -ge $((start + 42)) ]" ||
  fail "profile 2 was not sent"
ms=$(ms_to_next_line "$mouse/reports.log" "$((start + 42))" swaymsg -q '[app_id=steam_app_7] focus') ||
  fail "no report after swaymsg focused the game"
echo "figure: focus change -> first report (sway): $ms ms"
wait_until 30 profile_is 4 || fail "the game's focus did not make profile 4 current again"
wait_until 30 bash -c "[ \$(wc -l <'$mouse/reports.log') -ge $((start + 63)) ]" ||
  fail "profile 4 was not sent again"
echo "ok: profiles follow the application in front on sway"
