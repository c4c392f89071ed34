#!/usr/bin/env bash
# The first right click on a new XEmbed tray icon, on a busy machine: the tray (trayer, no
# window manager) and the program start together, the other core is busy, and the icon is
# right-clicked as soon as it is there. The menu opens and stays open: its About works. Seen
# before: a tray that came while the program opened its display went unnoticed (no icon ever),
# and the first menu closed as soon as it opened.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/window_lib.sh"
source "$(dirname "$0")/tray_lib.sh"
start_xvfb
start_session_bus  # no StatusNotifierItem watcher: the icon is an XEmbed one
english_program

# The program keeps to one core while a loop keeps the other one busy.
pin=()
if [ "$(nproc)" -ge 2 ] && command -v taskset >/dev/null; then
  taskset -c 1 yes >/dev/null &
  PIDS+=($!)
  pin=(taskset -c 0)
fi
# Tray and program start together. trayer itself sometimes ends while the icon docks during its
# own start (an open question, kept apart from this test's point): then both start once more.
for attempt in 1 2; do
  trayer --edge bottom --align right --widthtype request --height 32 --SetDockType false \
    >"$E2E_OUT/trayer.log" 2>&1 &
  tray=$!
  PIDS+=($tray)
  QT_LOGGING_RULES="kestran.*.debug=true" KESTRAN_VIRTUAL_MOUSE="$vm" \
    "${pin[@]}" "$work/kestran-k510" 2>"$E2E_OUT/app.log" &
  app=$!
  PIDS+=($app)
  wait_until 60 has_icon && break
  kill -0 "$tray" 2>/dev/null || {
    echo "attempt $attempt: trayer ended: $(tail -n 5 "$E2E_OUT/trayer.log")" >&2
    kill "$app" 2>/dev/null || true
    wait_exit "$app" 30 >/dev/null || true
    [ "$attempt" -eq 1 ] && continue
    fail "trayer ended twice while the program docked"
  }
  fail "the icon never appeared in the tray that started with the program"
done
icon=$(($(tray_icon)))
wait_until 30 icon_settled || fail "the icon was never shown in the tray, or keeps moving"
read -r ix iy <<<"$(icon_centre)"

others() {
  local w
  for w in $(xdotool search --onlyvisible --classname kestran-k510 2>/dev/null); do
    [ "$w" = "$icon" ] || xwininfo -id "$w" | grep -q '"KESTRAN Gaming Mouse"' || echo "$w"
  done
}
menu_open() { [ -n "$(others)" ]; }
xdotool mousemove "$ix" "$iy" click 3
wait_until 60 menu_open || fail "the first right click opened no menu"
menu=$(others | sed -n 1p)
eval "$(xdotool getwindowgeometry --shell "$menu")"
# About, row 4 of 6: a menu that closed again has nothing there to click.
hover_at $((X + WIDTH / 2)) $((Y + HEIGHT * 9 / 12))
xdotool click 1
about() {
  xdotool search --onlyvisible --name '^kestran-k510$' 2>/dev/null | grep -vx -e "$icon" -e "$menu" |
    grep -q .
}
wait_until 60 about || fail "the first menu did not stay open: About showed nothing"
grep -q "tray: menu hidden" "$E2E_OUT/app.log" || fail "no menu hidden line after About"
[ "$(grep -c 'tray: menu shown' "$E2E_OUT/app.log")" -eq 1 ] || fail "the menu was opened again"
echo "PASS"
