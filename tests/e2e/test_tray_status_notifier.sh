#!/usr/bin/env bash
# A StatusNotifierItem tray (Plasma, GNOME's AppIndicator) that starts after the program: until
# its watcher and host are on the bus, closing only minimises; then the icon registers itself,
# its menu has its items and they work: Show Window, About, Exit Driver, and the Profile
# submenu, whose entries are checked by the current profile and apply theirs (the icon's tip then
# names it, as after an --apply). A click on the icon brings the window back.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/window_lib.sh"
source "$(dirname "$0")/tray_lib.sh"
start_xvfb
start_session_bus
english_program
host=(/usr/bin/python3 "$(dirname "$0")/sni_host.py")
start_before_tray

items="$E2E_OUT/sni-items"
: >"$items"
"${host[@]}" serve "$items" >/dev/null &
host_pid=$!
PIDS+=($host_pid)
registered() { [ -s "$items" ]; }
wait_until 20 registered || fail "the icon never registered with the tray that came later"
item=$(head -n1 "$items")

labels=$("${host[@]}" menu "$item") || fail "the icon's menu cannot be read"
expected=$'Show Window\nProfile\n  Profile 1 [x]\n  Profile 2 [ ]\n  Profile 3 [ ]\n  Profile 4 [ ]
  Profile 5 [ ]\nFollow applications [ ]\nApplication Profiles…\nAbout\nExit Driver'
[ "$labels" = "$expected" ] || fail "menu items: $labels"
tip_is() { [ "$("${host[@]}" tip "$item")" = "KESTRAN Gaming Mouse – Profile $1" ]; }
wait_until 30 tip_is 1 || fail "the tip: $("${host[@]}" tip "$item")"
sent=$(report_count "$vm")
"${host[@]}" click "$item" "Profile/Profile 3" || fail "Profile 3 cannot be clicked"
wait_until 30 bash -c "[ \"\$(sed -n 's/^CurConfig=//p' '$work/config.ini' | tr -d '\r')\" = 3 ]" ||
  fail "Profile 3 did not become current"
wait_until 30 bash -c "[ \$(wc -l <'$vm/reports.log') -ge $((sent + 21)) ]" ||
  fail "profile 3 was not sent"
wait_until 30 tip_is 3 || fail "the tip after Profile 3: $("${host[@]}" tip "$item")"
labels=$("${host[@]}" menu "$item") || fail "the icon's menu cannot be read"
grep -qx '  Profile 3 \[x\]' <<<"$labels" || fail "Profile 3 is not checked: $labels"
# A script's --apply, answered by the running copy, shows in the tip and the menu too.
"$work/kestran-k510" --apply 4 >/dev/null || fail "--apply 4 failed"
wait_until 30 tip_is 4 || fail "the tip after --apply 4: $("${host[@]}" tip "$item")"
labels=$("${host[@]}" menu "$item") || fail "the icon's menu cannot be read"
grep -qx '  Profile 4 \[x\]' <<<"$labels" || fail "Profile 4 is not checked: $labels"

hidden() { ! is_viewable "$win"; }
press_region "$win" "$main_ini" 13
wait_until 30 hidden || fail "closing with a tray did not hide"
"${host[@]}" click "$item" "Show Window" || fail "Show Window cannot be clicked"
wait_until 30 is_viewable "$win" || fail "Show Window did not show the window"
press_region "$win" "$main_ini" 13
wait_until 30 hidden || fail "closing did not hide"
"${host[@]}" activate "$item" || fail "the icon cannot be clicked"
wait_until 30 is_viewable "$win" || fail "a click on the icon did not bring the window back"

about_box() { xdotool search --onlyvisible --name '^kestran-k510$' 2>/dev/null | head -n1; }
has_about() { [ -n "$(about_box)" ]; }
"${host[@]}" click "$item" "About" || fail "About cannot be clicked"
wait_until 30 has_about || fail "About showed nothing"
box=$(about_box)
xdotool windowfocus --sync "$box" key Return
no_about() { ! has_about; }
wait_until 30 no_about || fail "the About box stays"

"${host[@]}" click "$item" "Exit Driver" || fail "Exit Driver cannot be clicked"
wait_gone "$app" 5

# The automatic start at login: straight into the tray, before the desktop's tray is up. The
# icon comes with the tray, and its Show Window brings up the window.
kill "$host_pid"
wait "$host_pid" 2>/dev/null || true
rm -f "$vm/reports.log"
KESTRAN_VIRTUAL_MOUSE="$vm" "$work/kestran-k510" --hidden 2>>"$E2E_OUT/app.log" &
app=$!
PIDS+=($app)
started() { [ "$(report_count "$vm")" -gt 0 ]; }
wait_until 20 started || fail "the hidden start sent nothing to the mouse"
: >"$items"
"${host[@]}" serve "$items" >/dev/null &
PIDS+=($!)
wait_until 20 registered || fail "after a hidden start, the icon never came with the tray"
item=$(head -n1 "$items")
"${host[@]}" click "$item" "Show Window" || fail "Show Window cannot be clicked"
wait_window "KESTRAN Gaming Mouse" >/dev/null || fail "Show Window after a hidden start showed nothing"
"${host[@]}" click "$item" "Exit Driver" || fail "Exit Driver cannot be clicked"
wait_gone "$app" 5
echo "PASS"
