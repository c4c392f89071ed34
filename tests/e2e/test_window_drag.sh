#!/usr/bin/env bash
# Moving the window by its empty background under a window manager (openbox): a tap there (a
# press and release at once, as a touchpad or xdotool gives them) leaves the window where it
# is, however the pointer moves next, and a drag moves it by the pointer's way and ends with
# the release.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/window_lib.sh"
start_xvfb
start_openbox || fail "no window manager"
english_program
KESTRAN_VIRTUAL_MOUSE="$vm" "$work/kestran-k510" 2>"$E2E_OUT/app.log" &
PIDS+=($!)
win=$(wait_window "KESTRAN Gaming Mouse") || fail "no main window"

# A point of the background, left of the title bar's buttons: in the window, in no region.
bx=400 by=25
python3 - "$main_ini" "$bx" "$by" <<'PY' || fail "($bx, $by) is not empty background in this skin"
import sys
path, px, py = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
for line in open(path, encoding="utf-8"):
    key, _, value = line.strip().partition("=")
    fields = value.split(",")
    if key.isdigit() and int(key) <= 149 and len(fields) > 4 and fields[1].lstrip("-").isdigit():
        x, y, w, h = map(int, fields[1:5])
        if x <= px < x + w and y <= py < y + h:
            sys.exit(1)
PY

# Where openbox has placed the window, once it stays there.
origin_settled() {
  local before
  before=$(window_origin "$win")
  sleep 0.2  # the interval of the stillness check
  [ "$(window_origin "$win")" = "$before" ]
}
wait_until 30 origin_settled || fail "the window keeps moving"
read -r ox oy <<<"$(window_origin "$win")"
xdotool mousemove --sync $((ox + bx)) $((oy + by))
wait_screen_still

# Taps: xdotool's click (about 12 ms between press and release) and a press and release sent
# together. Then the pointer goes to the Profile 3 button; once the screen has settled there,
# the window has not followed it.
read -r px py <<<"$(centre "$main_ini" 6)"
for tap in "click 1" "mousedown 1 mouseup 1"; do
  xdotool mousemove --sync $((ox + bx)) $((oy + by))
  # shellcheck disable=SC2086 # the tap's words are xdotool's commands
  xdotool $tap
  hover_at $((ox + px)) $((oy + py))
  [ "$(window_origin "$win")" = "$ox $oy" ] ||
    fail "after a tap ($tap) the window followed the pointer: at $(window_origin "$win"), was $ox $oy"
done

# A drag moves it by the pointer's way; the release ends the move.
xdotool mousemove --sync $((ox + bx)) $((oy + by)) mousedown 1
for step in 1 2 3 4; do
  xdotool mousemove --sync $((ox + bx + 15 * step)) $((oy + by + 10 * step))
done
xdotool mouseup 1
moved_to() { [ "$(window_origin "$win")" = "$1 $2" ]; }
wait_until 30 moved_to $((ox + 60)) $((oy + 40)) ||
  fail "the drag left the window at $(window_origin "$win"), not $((ox + 60)) $((oy + 40))"
hover_at $((ox + 60 + px)) $((oy + 40 + py))
moved_to $((ox + 60)) $((oy + 40)) || fail "the window went on following the pointer after the drag"
echo "PASS"
