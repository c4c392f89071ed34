#!/usr/bin/env bash
# Native Wayland, under a headless weston that this script starts: the real program starts,
# uploads the profile and ends with exit code 0 when the mouse is unplugged; the function menu,
# its submenu and the warning window open as popups of their owner at their places relative to
# it (the skin test, run under the same compositor; the client's protocol log shows the popups
# and the positions the compositor configured).
source "$(dirname "$0")/lib.sh"
command -v weston >/dev/null || fail "weston is not installed (scripts/setup)"
ls /usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so >/dev/null 2>&1 ||
  fail "qt6-wayland is not installed (scripts/setup)"
SKIN_TESTS=$(cd "$DIST/.." && pwd)/tests/skin_tests
[ -x "$SKIN_TESTS" ] || fail "no $SKIN_TESTS: build the skin tests first"

socket=kestran-e2e-$$
weston --backend=headless-backend.so --no-config --socket="$socket" --width=1600 --height=1200 \
  --idle-time=0 >"$E2E_OUT/weston.log" 2>&1 &
PIDS+=($!)
wait_until 30 test -S "$XDG_RUNTIME_DIR/$socket" || fail "weston did not start: $(tail -n 5 "$E2E_OUT/weston.log")"

# Wayland only: no X display to fall back on.
on_wayland() { env -u DISPLAY QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY="$socket" "$@"; }

# The program itself.
work=$(copy_program)
mouse=$(mktemp -d /tmp/kestran-e2e-mouse-XXXXXX)
since=$(stat -c '%i %y' "$work/config.ini")
KESTRAN_VIRTUAL_MOUSE=$mouse on_wayland "$work/kestran-k510" 2>"$E2E_OUT/wayland-program.log" &
app=$!
PIDS+=($app)
reports() { cat "$mouse/reports.log" 2>/dev/null | wc -l; }
for _ in $(seq 300); do
  [ "$(reports)" -ge 21 ] && break
  kill -0 $app 2>/dev/null || fail "the program ended early: $(cat "$E2E_OUT/wayland-program.log")"
  sleep 0.05
done
[ "$(reports)" -ge 21 ] || fail "no upload under Wayland"
# The start is over once the upload's save has replaced config.ini.
saved() { [ "$(stat -c '%i %y' "$work/config.ini")" != "$since" ]; }
wait_until 30 saved || fail "no save after the upload under Wayland"
echo unplug >"$mouse/input"
code=0
wait_exit $app 10 || code=$?
[ "$code" -eq 0 ] || fail "the program ended with $code under Wayland"
# No tray here: nothing of Qt's tray code starts (it would warn about the X11 tray's signal).
! grep -E 'QObject::connect|systemTrayWindowChanged' "$E2E_OUT/wayland-program.log" ||
  fail "tray code started where there is no tray"

# The popups, placed by the compositor relative to their owner.
WAYLAND_DEBUG=client on_wayland "$SKIN_TESTS" \
  --gtest_filter='FunctionMenuTest.PopupsSitAtTheirPlacesRelativeToTheirOwner' \
  >"$E2E_OUT/wayland-popups.log" 2>"$E2E_OUT/wayland-protocol.log" ||
  fail "popup placement under Wayland: $(cat "$E2E_OUT/wayland-popups.log")"
grep -q "PASSED.* 1 test" "$E2E_OUT/wayland-popups.log" || fail "the placement test did not run"
popups=$(grep -c "get_popup(" "$E2E_OUT/wayland-protocol.log" || true)
[ "$popups" -ge 3 ] || fail "expected the warning, menu and submenu as xdg popups, saw $popups"
# xdg_popup.configure(x, y, w, h): the menu at +60+90 of its owner, the submenu beside the menu.
grep -q "xdg_popup@[0-9]*\.configure(60, 90, " "$E2E_OUT/wayland-protocol.log" ||
  fail "the compositor did not put the menu at +60+90 of its owner"
grep -q "xdg_popup@[0-9]*\.configure(120, -40, " "$E2E_OUT/wayland-protocol.log" ||
  fail "the compositor did not put the submenu beside the menu"
echo "ok: program and popups under Wayland ($(grep '^placed:' "$E2E_OUT/wayland-popups.log"))"
