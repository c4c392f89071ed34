#!/usr/bin/env bash
# The main window under a headless weston that draws (pixman) and takes screenshots (--debug
# allows its screenshooter), on a plain grey background: the window's rounded shape shows
# through its transparent corners, and a second start brings the minimised window back
# (WaylandWindow.* of the app tests; they skip on any other platform).
source "$(dirname "$0")/lib.sh"
command -v weston-screenshooter >/dev/null || fail "weston is not installed (scripts/setup)"
ls /usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so >/dev/null 2>&1 ||
  fail "qt6-wayland is not installed (scripts/setup)"
APP_TESTS=$(cd "$DIST/.." && pwd)/tests/app_tests
[ -x "$APP_TESTS" ] || fail "no $APP_TESTS: build the app tests first"

cat >"$E2E_OUT/weston.ini" <<'INI'
[core]
idle-time=0
[shell]
background-color=0xff8a96a3
panel-position=none
INI
socket=k510-e2e-$$
weston --backend=headless-backend.so --use-pixman --debug --config="$E2E_OUT/weston.ini" \
  --socket="$socket" --width=1600 --height=1200 >"$E2E_OUT/weston.log" 2>&1 &
PIDS+=($!)
wait_until 30 test -S "$XDG_RUNTIME_DIR/$socket" || fail "weston did not start: $(tail -n 5 "$E2E_OUT/weston.log")"

env -u DISPLAY QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY="$socket" \
  KESTRAN_SCREENSHOT_OUT="$E2E_OUT/main_wayland.png" \
  "$APP_TESTS" --gtest_filter='WaylandWindow.*' >"$E2E_OUT/wayland-window.log" 2>&1 ||
  fail "the window under Wayland: $(grep -E 'Failure|Expected|Which is|error|shot|window' "$E2E_OUT/wayland-window.log" | head -n 20)"
grep -q "PASSED.* 1 test" "$E2E_OUT/wayland-window.log" || fail "the Wayland window test did not run"
! grep -q "SKIPPED" "$E2E_OUT/wayland-window.log" || fail "the Wayland window test skipped"
[ -s "$E2E_OUT/main_wayland.png" ] || fail "no screenshot of the window"
echo "ok: shaped window and restore from minimised under Wayland ($E2E_OUT/main_wayland.png)"
