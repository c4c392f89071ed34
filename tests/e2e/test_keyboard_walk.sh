#!/usr/bin/env bash
# The whole program by keyboard alone: on each page Tab reaches every enabled control once
# before it comes round, Shift+Tab goes back the same way, and the pages are changed with Tab
# and Space. A screen reader's view (AT-SPI) tells where the focus is; the test only presses
# keys. On the lighting page, the speeds that an effect without speed cannot take are passed
# over.
if [ -z "${KESTRAN_A11Y_BUS:-}" ]; then
  KESTRAN_A11Y_BUS=1 exec dbus-run-session -- bash "$0" "$@"
fi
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
