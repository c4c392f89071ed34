#!/usr/bin/env bash
# The whole program by keyboard alone: on each page Tab reaches every enabled control once
# before it comes round, Shift+Tab goes back the same way, and the pages are changed with Tab
# and Space; the warning before the only left click is given away is answered too. A screen
# reader's view (AT-SPI) tells where the focus is; the test only presses keys. On the lighting
# page, the speeds that an effect without speed cannot take are passed over.
source "$(dirname "$0")/a11y_session.sh"
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/window_lib.sh"
start_accessible_program
TITLE="KESTRAN Gaming Mouse"

tree() { "${client[@]}" tree "$app" "$TITLE" 2>/dev/null; }
# shows ROLE NAME [STATE]: a child with that role and name (and that state among its states).
shows() {
  tree | awk -F'|' -v r="$1" -v n="$2" -v s="${3:-}" \
    '$1 == r && $2 == n && (s == "" || ("," $3 ",") ~ ("," s ",")) { found = 1 } END { exit !found }'
}
# walk PAGE: the round of Tab and Shift+Tab on the page shown; the order goes to E2E_OUT.
walk() {
  "${client[@]}" walk "$app" "$TITLE" >"$E2E_OUT/walk-$1.txt" 2>"$E2E_OUT/walk-$1.err" ||
    fail "on the $1 page: $(cat "$E2E_OUT/walk-$1.err")"
  echo "$1: $(wc -l <"$E2E_OUT/walk-$1.txt") stops"
}
# page NAME: Tab to the page's tab and Space on it.
page() {
  "${client[@]}" tabto "$app" "$TITLE" "$1" || fail "Tab never reached the tab $1"
  xdotool key space
  wait_until 20 shows "page tab" "$1" selected || fail "Space on the tab did not show $1"
}

wait_until 30 shows "page tab" "Buttons & DPI" selected || fail "no page tabs in the tree"
xdotool windowfocus --sync "$win"
wait_until 10 has_focus "$win" || fail "the window did not take the keyboard"

walk main
# The DPI table is read along each stage: its number, LED colour, switch, then its cells.
stage2=$(grep -A3 -x "Active stage 2" "$E2E_OUT/walk-main.txt" | tr '\n' '|')
[[ "$stage2" == "Active stage 2|Stage 2 LED colour|Stage 2 on|Stage 2: "*" DPI|" ]] ||
  fail "the DPI table is not read along stage 2: $stage2"
screenshot keyboard-main

# The warning before the only left click is given away, by keys alone and as a screen reader
# reads it: an alert named by its question with OK and Cancel; the focus starts on OK, Tab
# moves it, Return answers with the focused one (Cancel: no menu; OK: the menu opens).
WARNING="Change the only left-click button?"
warning_focus_on() {
  "${client[@]}" tree "$app" "$WARNING" 2>/dev/null | awk -F'|' -v n="$1" \
    '$1 == "push button" && $2 == n && ("," $3 ",") ~ /,focused,/ { found = 1 } END { exit !found }'
}
warning_gone() { ! "${client[@]}" tree "$app" "$WARNING" >/dev/null 2>&1; }
menu_gone() { ! xdotool search --onlyvisible --name MainMenuDlg >/dev/null 2>&1; }
"${client[@]}" tabto "$app" "$TITLE" "Left button: Left click" || fail "Tab never reached the left button"
xdotool key space
wait_until 20 warning_focus_on OK || fail "Space on the left button showed no warning focused on OK"
xdotool key Tab
wait_until 20 warning_focus_on Cancel || fail "Tab did not move the warning's focus to Cancel"
xdotool key Return
wait_until 20 warning_gone || fail "Return on Cancel left the warning open"
menu_gone || fail "Cancel on the warning opened the menu"
xdotool key space
wait_until 20 warning_focus_on OK || fail "the warning came back with its focus elsewhere than on OK"
xdotool key Return
wait_window MainMenuDlg >/dev/null || fail "Return on OK opened no menu"
xdotool key Escape
wait_until 20 menu_gone || fail "Escape left the menu open"

page "Macros & Speed"
walk macros
for want in "Macro name" "Macro list" "Events" "Set repeat count" "Loop while the button is held" \
  "Report rate 1000 Hz" "Cancel" "Apply"; do
  grep -qx "$want" "$E2E_OUT/walk-macros.txt" || fail "Tab on the macro page never reached $want"
done
screenshot keyboard-macros

page "Lighting"
walk lighting
# An effect without speed: its speeds but the first cannot be chosen, and Tab passes them.
"${client[@]}" tabto "$app" "$TITLE" "Mode: Steady" || fail "Tab never reached Mode: Steady"
xdotool key space
wait_until 20 shows "radio button" "Mode: Steady" checked || fail "Space did not choose Steady"
walk lighting-steady
[ "$(wc -l <"$E2E_OUT/walk-lighting-steady.txt")" -lt "$(wc -l <"$E2E_OUT/walk-lighting.txt")" ] ||
  fail "Tab still stops on the speeds of an effect without speed"
echo "PASS"
