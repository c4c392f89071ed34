#!/usr/bin/env bash
# A classic XEmbed tray (trayer) that starts after the program, as at a login where the
# program's autostart wins the race: until it comes, closing only minimises; then the icon
# appears, closing hides to it, every right click opens the menu, and its items work: About,
# Show Window, and Exit Driver, which ends the program at once.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/window_lib.sh"
source "$(dirname "$0")/tray_lib.sh"
start_xvfb
start_session_bus  # a bus without any StatusNotifierItem watcher
english_program
start_before_tray

# The tray comes. It sits at the bottom right, clear of the window.
trayer --edge bottom --align right --widthtype request --height 32 --SetDockType false \
  >/dev/null 2>&1 &
PIDS+=($!)
wait_until 20 has_icon || fail "the icon never appeared in the tray that came later"
icon=$(($(tray_icon)))  # as xdotool prints it, in decimal
wait_until 30 icon_settled || fail "the icon keeps moving in the tray"
read -r ix iy <<<"$(icon_centre)"

# With the tray, closing hides the window.
press_region "$win" "$main_ini" 13
wait_until 30 bash -c "! xwininfo -id $win | grep -q IsViewable" || fail "closing did not hide"

# The program's windows that are neither the main window nor the icon: the menu, the About box.
others() {
  local w
  for w in $(xdotool search --onlyvisible --classname kestran-k510 2>/dev/null); do
    [ "$w" = "$win" ] || [ "$w" = "$icon" ] || echo "$w"
  done
}
menu_open() { [ -n "$(others)" ]; }
menu_closed() { [ -z "$(others)" ]; }
open_menu() {
  xdotool mousemove "$ix" "$iy" click 3
  wait_until 30 menu_open || return 1
  others | sed -n 1p  # all of it: a reader that stops early would end `others` with SIGPIPE
}
# menu_item MENU N: clicks row N (0..5) of the open menu: Show Window, Profile, Follow
# applications, Application Profiles…, About, Exit Driver.
menu_item() {
  local x y w h
  eval "$(xdotool getwindowgeometry --shell "$1")"
  x=$((X + WIDTH / 2))
  y=$((Y + HEIGHT * (2 * $2 + 1) / 12))
  hover_at "$x" "$y"
  xdotool click 1
}

# Right clicks in quick succession: the second of two soon after each other is a double click.
for try in $(seq 9); do
  menu=$(open_menu) || fail "right click $try opened no menu"
  [ "$try" = 1 ] && screenshot tray-xembed-menu
  xdotool key Escape
  wait_until 30 menu_closed || fail "Escape left the menu open"
done

# About: a box with the program's name and version.
menu=$(open_menu) || fail "no menu for About"
menu_item "$menu" 4
wait_until 30 bash -c "xdotool search --onlyvisible --name '^kestran-k510$' | grep -vx $icon | grep -q ." ||
  fail "About showed nothing"
box=$(xdotool search --onlyvisible --name '^kestran-k510$' | grep -vx "$icon" | head -n1)
screenshot tray-xembed-about
xdotool windowfocus --sync "$box" key Return
wait_until 30 bash -c "! xwininfo -id $box 2>/dev/null | grep -q IsViewable" || fail "About box stays"

# Show Window brings the window back; a left click on the icon does it too.
menu=$(open_menu) || fail "no menu for Show Window"
menu_item "$menu" 0
wait_until 30 is_viewable "$win" || fail "Show Window did not show the window"
press_region "$win" "$main_ini" 13
wait_until 30 bash -c "! xwininfo -id $win | grep -q IsViewable" || fail "closing did not hide"
xdotool mousemove "$ix" "$iy" click 1
wait_until 30 is_viewable "$win" || fail "a left click did not bring the window back"

# With a window manager too, then Exit Driver ends the program promptly.
start_openbox || fail "no window manager"
# The window manager may place the tray's panel anew: click the icon where it is now, once it
# stays there.
wait_until 30 icon_settled || fail "the icon keeps moving under openbox"
read -r ix iy <<<"$(icon_centre)"
for try in 1 2 3; do
  menu=$(open_menu) || fail "under openbox, right click $try opened no menu"
  xdotool key Escape
  wait_until 30 menu_closed || fail "Escape left the menu open"
done
menu=$(open_menu) || fail "no menu for Exit Driver"
menu_item "$menu" 5
wait_gone "$app" 5
echo "PASS"
