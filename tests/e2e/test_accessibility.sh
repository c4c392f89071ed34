#!/usr/bin/env bash
# A screen reader (AT-SPI through pyatspi) and the keyboard on the skinned window. The tree
# names the page tabs, profiles, button fields, DPI cells and Save/Cancel/Apply in the interface
# language, with their states; doing an object's action changes the window as a click does;
# Tab, the arrows and Space work the regions, while Return and Escape never close the window.
source "$(dirname "$0")/a11y_session.sh"
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/window_lib.sh"
source "$(dirname "$0")/tray_lib.sh"
start_accessible_program

TITLE="KESTRAN Gaming Mouse|KESTRAN宏编程游戏鼠标"  # the title follows the language
# The client itself (libatspi) may abort on a bus timeout under load: ask again, a few times.
tree() {
  local attempt out
  for attempt in 1 2 3; do
    out=$("${client[@]}" tree "$app" "$TITLE" 2>/dev/null) && printf '%s\n' "$out" && return 0
  done
  return 1
}
act() { "${client[@]}" do "$app" "$TITLE" "$1" || fail "no action on '$1'"; }
# has LINE: the tree has a child described exactly so (role|name|states).
has() { tree | grep -qxF "$1"; }
# shows ROLE NAME [STATE]: a child with that role and name (and that state among its states).
shows() {
  tree | awk -F'|' -v r="$1" -v n="$2" -v s="${3:-}" \
    '$1 == r && $2 == n && (s == "" || ("," $3 ",") ~ ("," s ",")) { found = 1 } END { exit !found }'
}
wait_until 30 shows "page tab" "Buttons & DPI" selected || { tree >&2 || true; fail "no page tabs in the tree"; }
tree >"$E2E_OUT/tree-main-en.txt" || fail "the accessibility client cannot read the tree"

# What a user of the main page needs is named.
for want in "page tab|Macros & Speed" "page tab|Lighting" "radio button|Profile 3" \
  "push button|Left button: Left click" "push button|Top button: DPI cycle" \
  "radio button|Stage 2: 1600 DPI" "check box|Stage 6 on" "push button|Stage 1 LED colour" \
  "push button|Save" "push button|Cancel" "push button|Apply" "radio button|English" \
  "radio button|Wheel: Reversed" "push button|Close"; do
  grep -q "^${want}|" "$E2E_OUT/tree-main-en.txt" || fail "the tree lacks $want"
done
if grep '^[^|]*||' "$E2E_OUT/tree-main-en.txt"; then fail "unnamed objects"; fi

# Actions do what clicks do: a DPI cell, a profile, a page tab.
act "Stage 2: 1600 DPI"
wait_until 10 shows "radio button" "Stage 2: 1600 DPI" checked || fail "the DPI cell's action did nothing"
# A screen reader hears of the change: the profile announces that it is checked now.
"${client[@]}" event "$app" "$TITLE" "Profile 3" object:state-changed:checked ||
  fail "no state change event for the profile"
wait_until 10 shows "radio button" "Profile 3" checked || fail "the profile's action did nothing"
act "Macros & Speed"
wait_until 10 shows "page tab" "Macros & Speed" selected || fail "the tab's action did nothing"
shows "text" "Macro name" || fail "the macro page's controls have no names"
shows "list" "Events" || fail "the event list has no name"
act "Pointer speed 7"
wait_until 10 shows "radio button" "Pointer speed 7" checked || fail "the speed's action did nothing"
# The fire interval is a slider: setting its value clicks the bar there (about 1.8 ms a pixel).
"${client[@]}" value "$app" "$TITLE" "Fire interval" 100 || fail "the slider takes no value"
fire_near_100() {
  local v
  v=$("${client[@]}" value "$app" "$TITLE" "Fire interval") && [ "$v" -ge 100 ] && [ "$v" -le 102 ]
}
wait_until 10 fire_near_100 || fail "the slider's value did not follow"
# Apply sends and saves as the click does: profile 3 now holds pointer speed step 7.
before=$(report_count "$vm")
act "Apply"
applied() { [ "$(ini_value "$work/config.ini" Config3 DPI_SPEED)" = 6 ]; }
wait_until 15 applied || fail "Apply's action did not save profile 3"
[ "$(report_count "$vm")" -gt "$before" ] || fail "Apply's action sent nothing to the mouse"
fire=$(ini_value "$work/config.ini" Config3 FIRE_TIME)
[ "$fire" -ge 100 ] && [ "$fire" -le 102 ] || fail "the slider's value was not applied: $fire"
screenshot a11y-advanced-en

# The other language: every name follows it.
act "中文"
wait_until 10 shows "radio button" "中文" checked || { tree >&2 || true; fail "the language's action did nothing"; }
wait_until 10 shows "page tab" "宏与速度" selected || { tree >&2 || true; fail "no Chinese names"; }
shows "radio button" "指针速度 7" checked || fail "no Chinese speed names"
shows "text" "宏名称" || fail "the macro page's controls keep English names"
act "按键与 DPI"
wait_until 10 shows "radio button" "第 2 档：1600 DPI" || fail "no Chinese DPI cell names"
shows "push button" "应用" || fail "no Chinese Apply"
tree >"$E2E_OUT/tree-main-cn.txt" || fail "the accessibility client cannot read the tree"

# The keyboard: the first Tab rings the first tab of the sidebar, the arrows move the ring,
# Space clicks what it surrounds. Return and Escape change nothing.
xdotool windowfocus --sync "$win"
xdotool key Tab
wait_until 10 shows "page tab" "按键与 DPI" focused || { tree >&2 || true; fail "Tab rang nothing"; }
screenshot a11y-focus-ring
xdotool key Down
wait_until 10 shows "page tab" "宏与速度" focused || fail "Down did not move the ring"
xdotool key space
wait_until 10 shows "page tab" "宏与速度" selected || fail "Space did not click the ringed tab"
xdotool key Return Escape
sleep 1  # nothing to wait for: a window in which a close or a page change would show
is_viewable "$win" || fail "Return or Escape closed the window"
shows "page tab" "宏与速度" selected || fail "Return or Escape changed the page"
# Tab walks on through the macro page's controls.
for _ in $(seq 70); do
  xdotool key Tab
  focused=$(tree | awk -F'|' '("," $3 ",") ~ /,focused,/ { print $2 }')
  [ "$focused" = "宏名称" ] && break
done
[ "$focused" = "宏名称" ] || fail "Tab never reached the macro name field"
echo "PASS"
