#!/usr/bin/env bash
# The program's popups with real keys and clicks, under openbox on X11 and under weston on
# Wayland (weston's X11 back end inside Xvfb: xdotool's keys and clicks reach weston as a
# keyboard and a mouse, and weston hands them to the program as any compositor does).
# - The event list's menu: Escape closes it; Down to "Modify Delay" and Return open the delay
#   editor, where 250 and Return set the delay (Set writes it to Macro_EN.dat).
# - A click on another macro while the menu is open closes the menu and selects that macro.
# - The function menu from the keyboard: Tab, Right and Down ring the right button's field,
#   Space opens its menu; the arrows go down to row 8 and into its submenu, Tab changes nothing
#   behind, Return chooses item 4 (code 24); Escape closes a menu opened again. Apply writes K1.
# - The warning before the only left click is given away, by keyboard: Escape cancels it, Tab
#   moves its ring, Return confirms and the menu opens.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/window_lib.sh"
command -v openbox >/dev/null || fail "openbox is not installed (scripts/setup)"
command -v weston >/dev/null || fail "weston is not installed (scripts/setup)"
ls /usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so >/dev/null 2>&1 ||
  fail "qt6-wayland is not installed (scripts/setup)"
start_xvfb 1600x1200x24

# box KEY: "x y w h" of an edit or list box of the advanced layout.
box() {
  python3 - "$adv_ini" "$1" <<'PY'
import sys
path, key = sys.argv[1], sys.argv[2]
for line in open(path, encoding="utf-8"):
    name, _, value = line.strip().partition("=")
    fields = value.split(",")
    if len(fields) > 4 and fields[0] == key:
        print(*fields[1:5])
        break
PY
}

# band X Y H: "top height" of the selection's blue band in the screen column X from Y down.
band() {
  /usr/bin/import -window root -crop "1x$3+$1+$2" -depth 8 txt:- 2>/dev/null | python3 -c "
import sys
band = []
for line in sys.stdin.read().splitlines()[1:]:
    pos, rgb = line.split(':')[0], line.split('(')[1].split(')')[0]
    r, g, b = (float(v) for v in rgb.split(',')[:3])
    if b > 120 and b > r + 40:
        band.append(int(pos.split(',')[1]))
print($2 + band[0], len(band)) if band else print(0, 0)"
}

# event_delay N: the delay of the first event of user macro N in Macro_EN.dat.
event_delay() {
  python3 - "$work/Macro_EN.dat" "$1" <<'PY'
import sys
for line in open(sys.argv[1], encoding="utf-8"):
    key, _, value = line.strip().partition("=")
    if key == sys.argv[2]:
        f = [int(value[i:i + 3]) for i in range(0, len(value), 3)]
        print(f[46] + 256 * f[47])
PY
}

# at FILE KEY: the screen point of a region's centre of the main window at ox, oy.
at() {
  local cx cy
  read -r cx cy <<<"$(centre "$1" "$2")"
  echo $((ox + cx)) $((oy + cy))
}

# window_on_weston: "x y" of the main window on weston's output (1200 x 900 at the screen's
# corner): the left and top of the rows that hold a stretch of the window, with weston's
# background around it. Nothing while weston has not drawn its background yet (a black output
# is no window at 0 0) or the window is not there.
window_on_weston() {
  python3 - "$(grab weston)" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
header, pos = [], 0
while len(header) < 4:  # P6 width height maxval, then one whitespace byte
    while data[pos:pos + 1].isspace():
        pos += 1
    end = pos
    while not data[end:end + 1].isspace():
        end += 1
    header.append(data[pos:end])
    pos = end
pixels, width = data[pos + 1:], int(header[1])
background = bytes((0x8A, 0x96, 0xA3))
rows, left, shown, plain = [], None, 0, background * 1200
for y in range(900):
    row = pixels[3 * width * y:3 * width * y + 3 * 1200]
    if row == plain:
        shown += 1200
        continue
    other = [x for x in range(1200) if row[3 * x:3 * x + 3] != background]
    shown += 1200 - len(other)
    if len(other) >= 200:  # a pointer or a stray pixel is not the window
        rows.append(y)
        left = other[0] if left is None else min(left, other[0])
if rows and shown > 1200 * 900 // 4:
    print(left, rows[0])
PY
}
window_found() {
  wait_screen_still 10 || return 1
  read -r ox oy <<<"$(window_on_weston)"
  [ -n "$ox" ]
}

# The menu's flat colour right of a point: a menu item is there.
menu_at() { [ -n "$(flat_from "$1" "$2")" ]; }
no_menu_at() { ! menu_at "$1" "$2"; }

scenario() {
  local platform=$1
  english_program
  sed -i 's/^CurConfig=.*/CurConfig=1/' "$work/config.ini"
  if [ "$platform" = x11 ]; then
    KESTRAN_VIRTUAL_MOUSE="$vm" "$work/kestran-k510" 2>"$E2E_OUT/app.log" &
    app=$!
    PIDS+=($app)
    win=$(wait_window "KESTRAN Gaming Mouse") || fail "no main window"
    wait_screen_still
    xdotool windowfocus --sync "$win"
    read -r ox oy <<<"$(window_origin "$win")"
  else
    env -u DISPLAY QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY="$socket" KESTRAN_VIRTUAL_MOUSE="$vm" \
      "$work/kestran-k510" 2>"$E2E_OUT/app.log" &
    app=$!
    PIDS+=($app)
    xdotool mousemove 1590 1190  # off weston's output: no pointer in the picture
    wait_until 60 window_found || fail "no main window on weston's output"
    xdotool windowfocus --sync "$weston_win"
  fi
  echo "$platform: window at $ox $oy"

  # --- The event list's menu -------------------------------------------------------------
  click_at $(at "$main_ini" 10)  # the macro page
  read -r mx my mw mh <<<"$(box macro_list)"
  read -r ex ey ew eh <<<"$(box event_list)"
  read -r etop rowh <<<"$(band $((ox + ex + ew - 12)) $((oy + ey)) "$eh")"
  [ "$rowh" -gt 8 ] || fail "$platform: no selected row in the event list"
  read -r mtop _ <<<"$(band $((ox + mx + mw - 12)) $((oy + my)) "$mh")"
  [ "$mtop" -gt 0 ] || fail "$platform: no selected macro"
  # The last macro is shown with its last row selected: row 0 is that many rows up.
  rows=$(((etop - oy - ey) / rowh + 1))
  list_top=$((etop - (rows - 1) * rowh))
  shown=$(($(sed -n 's/^macroNum=//p' "$work/Macro_EN.dat" | tr -d '\r') - 1))
  rx=$((ox + ex + 40)); ry=$((list_top + rowh + rowh / 2))  # row 1: the first delay

  hover_at $rx $ry
  xdotool click 3
  wait_until 30 menu_at $((rx + 10)) $((ry + 10)) || fail "$platform: right click opened no menu"
  wait_screen_still
  xdotool key Escape
  wait_until 30 no_menu_at $((rx + 10)) $((ry + 10)) || fail "$platform: Escape left the menu open"

  xdotool click 3
  wait_until 30 menu_at $((rx + 10)) $((ry + 10)) || fail "$platform: right click opened no menu"
  wait_screen_still
  expect_change xdotool key Down Down Down Return  # Modify Delay
  no_menu_at $((rx + 10)) $((ry + 10)) || fail "$platform: Return left the menu open"
  xdotool type --delay 50 250
  expect_change xdotool key Return
  press_at $(at "$adv_ini" 5)  # Set
  delay_set() { [ "$(event_delay $shown)" = 250 ]; }
  wait_until 30 delay_set || fail "$platform: Modify Delay by keyboard stored $(event_delay $shown), not 250"

  # A click on the first macro while the menu is open selects it.
  hover_at $rx $ry
  xdotool click 3
  wait_until 30 menu_at $((rx + 10)) $((ry + 10)) || fail "$platform: right click opened no menu"
  wait_screen_still
  click_at $((ox + mx + 30)) $((list_top - ey + my + rowh / 2))
  no_menu_at $((rx + 10)) $((ry + 10)) || fail "$platform: the click left the menu open"
  read -r now _ <<<"$(band $((ox + mx + mw - 12)) $((oy + my)) "$mh")"
  [ "$now" -lt $((mtop - rowh)) ] ||
    fail "$platform: the click that closed the menu did not select the first macro ($mtop -> $now)"

  # --- The function menu by keyboard -----------------------------------------------------
  click_at $(at "$main_ini" 9)  # the buttons page
  xdotool mousemove 1590 1190
  wait_screen_still
  expect_change xdotool key Tab Right Down  # the sidebar's first tab, the left, the right button
  expect_change xdotool key space
  [ "$platform" = x11 ] && { wait_window MainMenuDlg >/dev/null || fail "Space opened no menu"; }
  for k in Up Up Up Right Tab Down Down Down; do xdotool key $k; done
  wait_screen_still
  screenshot "function-menu-keys-$platform"
  expect_change xdotool key Return
  expect_change xdotool key space  # the ring stayed on the field: its menu again
  expect_change xdotool key Down Escape
  [ "$platform" = x11 ] && { wait_until 30 bash -c '! xdotool search --onlyvisible --name MainMenuDlg >/dev/null' || fail "Escape left the function menu open"; }
  # --- The primary-click warning by keyboard ----------------------------------------------
  # The left button holds the only left click: Space on its field asks first. Escape cancels;
  # Tab moves the ring to Cancel and back to OK, where Return confirms and the menu opens.
  expect_change xdotool key Up  # the left button's field
  cp "$SCREEN_GRABS/settled-0.ppm" "$SCREEN_GRABS/no-warning.ppm"
  expect_change xdotool key space
  [ "$platform" = x11 ] && { wait_window WarningDlg >/dev/null || fail "Space showed no warning"; }
  screenshot "warning-keys-$platform"
  expect_change xdotool key Escape
  same_screen "$SCREEN_GRABS/no-warning.ppm" "$SCREEN_GRABS/settled-0.ppm" ||
    fail "$platform: Escape on the warning left something open"
  expect_change xdotool key space
  expect_change xdotool key Tab
  expect_change xdotool key Tab
  expect_change xdotool key Return
  ! same_screen "$SCREEN_GRABS/no-warning.ppm" "$SCREEN_GRABS/settled-0.ppm" ||
    fail "$platform: Return on the warning opened no menu"
  [ "$platform" = x11 ] && { wait_window MainMenuDlg >/dev/null || fail "Return on the warning opened no menu"; }
  expect_change xdotool key Escape
  same_screen "$SCREEN_GRABS/no-warning.ppm" "$SCREEN_GRABS/settled-0.ppm" ||
    fail "$platform: Escape left the menu open after the warning"

  press_at $(at "$main_ini" 3)  # Apply
  k1_set() { [ "$(ini_value "$work/config.ini" Config1 K1)" = 24 ]; }
  wait_until 30 k1_set || fail "$platform: K1 is $(ini_value "$work/config.ini" Config1 K1), not 24"
  [ "$(ini_value "$work/config.ini" Config1 K0)" = 1 ] || fail "$platform: the warning changed K0"
  kill $app
  wait $app 2>/dev/null || true
  echo "ok: $platform"
}

start_openbox || fail "no openbox"
wm=${PIDS[-1]}
scenario x11
# Weston's window stays where it is made, at the screen's corner, without a window manager.
kill $wm
wait $wm 2>/dev/null || true

socket=kestran-e2e-$$
cat >"$E2E_OUT/weston.ini" <<'INI'
[core]
idle-time=0
[shell]
background-color=0xff8a96a3
panel-position=none
INI
weston --backend=x11-backend.so --use-pixman --config="$E2E_OUT/weston.ini" --socket="$socket" \
  --width=1200 --height=900 >"$E2E_OUT/weston.log" 2>&1 &
PIDS+=($!)
wait_until 30 test -S "$XDG_RUNTIME_DIR/$socket" || fail "weston did not start: $(tail -n 5 "$E2E_OUT/weston.log")"
weston_window() { xdotool search --class 'Weston Compositor' 2>/dev/null | head -n1; }
weston_win=$(wait_output 30 weston_window) || fail "no weston window"
scenario wayland
echo "ok: popups by keys and clicks under openbox and weston ($E2E_OUT)"
