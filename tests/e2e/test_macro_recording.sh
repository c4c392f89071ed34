#!/usr/bin/env bash
# A new user makes a macro from the window alone: add it, record "a" (held long enough to
# repeat), Shift+1 and Return with real X key events (visiting another page in between), insert a left-button press after the last
# event and set the first delay to 250 ms through the event list's menu and editor, save, bind it
# to slot 3 through the function menu, apply, and press the button on the virtual mouse: the
# replay in reports.log is exactly what was recorded.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/window_lib.sh"
start_xvfb
english_program
sed -i 's/^CurConfig=.*/CurConfig=1/' "$work/config.ini"
macros_before=$(sed -n 's/^macroNum=//p' "$work/Macro_EN.dat" | tr -d '\r')

KESTRAN_VIRTUAL_MOUSE="$vm" "$work/kestran-k510" 2>"$E2E_OUT/stderr.log" &
app=$!
PIDS+=($app)
win=$(wait_window "KESTRAN Gaming Mouse") || fail "no main window"
wait_screen_still
read -r ox oy <<<"$(window_origin "$win")"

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
key_tap() {  # real key events (XTEST), as a keyboard gives them; the pauses are the input's
  xdotool keydown "$1"
  sleep "${2:-0.1}"
  xdotool keyup "$1"
  sleep 0.1
}

click_region "$win" "$main_ini" 10  # the macro page
read -r nx ny nw nh <<<"$(box macro_name)"
press_at $((ox + nx + nw / 2)) $((oy + ny + nh / 2))
xdotool key ctrl+a
expect_change xdotool type --delay 50 "keys"
click_region "$win" "$adv_ini" 2  # Add
click_region "$win" "$adv_ini" 4  # Record
# "a" held for 0.9 s: the X server repeats it; the recording keeps one press.
key_tap a 0.9
# The lighting page and back while recording: the list shows the whole recording again, and the
# rows used below name the events they show.
click_region "$win" "$main_ini" 11
click_region "$win" "$main_ini" 10
xdotool keydown Shift_L
sleep 0.1  # the time Shift is held before "1": part of the recorded input
key_tap 1
xdotool keyup Shift_L
sleep 0.1
key_tap Return
wait_screen_still
screenshot recording-en
click_region "$win" "$adv_ini" 4  # Stop
kill -0 $app || fail "the program ended while recording"

# Rows of the event list: 8 events give 15 rows; the newest, row 14 (Return's release), is
# selected. Its highlighted band in the screenshot gives the row height and the list's top.
read -r ex ey ew eh <<<"$(box event_list)"
read -r row_top row_h <<<"$(python3 - "$E2E_OUT/recording-en.png" $((ox + ex + ew - 12)) \
  $((oy + ey)) "$eh" <<'PY'
import subprocess, sys
png, x, y, h = sys.argv[1], *map(int, sys.argv[2:])
out = subprocess.run(["/usr/bin/convert", png, "-crop", f"1x{h}+{x}+{y}", "-depth", "8",
                      "txt:-"], capture_output=True, text=True, check=True).stdout
band = []
for line in out.splitlines()[1:]:
    pos, rgb = line.split(":")[0], line.split("(")[1].split(")")[0]
    r, g, b = (float(v) for v in rgb.split(",")[:3])
    if b > 120 and b > r + 40:  # the selection's blue
        band.append(int(pos.split(",")[1]))
print(y + band[0], len(band)) if band else print(0, 0)
PY
)"
[ "$row_h" -gt 8 ] || fail "no selected row in the event list after recording"
list_top=$((row_top - 14 * row_h))
row_y() { echo $((list_top + $1 * row_h + row_h / 2)); }
row_x=$((ox + ex + 40))

# The menu opens at the pointer, items are 20 pixels high; a submenu opens beside its item,
# where flat_from finds it.
right_click_row() {
  hover_at $row_x "$(row_y "$1")"
  expect_change xdotool click 3
}
right_click_row 14
mx=$row_x; my=$(row_y 14)
xdotool mousemove --sync $((mx + 40)) $((my + 20 + 10))  # Add Backward
sub1=$(wait_output 30 flat_from $((mx + 40)) $((my + 20 + 10))) || true
[ -n "$sub1" ] || fail "the Add Backward submenu did not open"
xdotool mousemove --sync $((sub1 + 20)) $((my + 20 + 10))  # Left Button
sub2=$(wait_output 30 flat_from $((sub1 + 20)) $((my + 20 + 10))) || true
[ -n "$sub2" ] || fail "the Left Button submenu did not open"
wait_screen_still
screenshot context-menu-en
click_at $((sub2 + 12)) $((my + 20 + 10))  # Down

# Modify Delay on row 1 (the pause after "a" was pressed): type 250, Return. The list has
# scrolled to the inserted row; the wheel takes it back to the top.
hover_at $row_x "$(row_y 3)"
expect_change xdotool click --repeat 4 --delay 100 4
right_click_row 1
mx=$row_x; my=$(row_y 1)
click_at $((mx + 40)) $((my + 40 + 10))
xdotool type --delay 50 250
expect_change key_tap Return
screenshot delay-edited-en

macro_count() { sed -n 's/^macroNum=//p' "$work/Macro_EN.dat" | tr -d '\r'; }
press_region "$win" "$adv_ini" 5  # Set: saves the user macros
macros_saved() { [ "$(macro_count)" != "$macros_before" ]; }
wait_until 30 macros_saved || true
macros_after=$(macro_count)
[ "$macros_after" -eq $((macros_before + 1)) ] || fail "macroNum $macros_after after saving"

# Bind it to slot 3 (region 22) through the function menu: row 9 opens the user macros, the
# submenu starts (9 - macroNum) rows below the menu's top; the new macro is the last.
menu_size=$(python3 -c "import struct,sys
d=open(sys.argv[1],'rb').read()
i=2
while i < len(d):
    m=d[i+1]; n=struct.unpack('>H',d[i+2:i+4])[0]
    if m in (0xC0,0xC1,0xC2): print(struct.unpack('>H',d[i+7:i+9])[0], struct.unpack('>H',d[i+5:i+7])[0]); break
    i+=2+n" "$work/skins/menu_mask.jpg")
read -r mw mh <<<"$menu_size"
h=$((mh / 10))
click_region "$win" "$main_ini" 9
read -r sx sy sw sh <<<"$(region "$main_ini" 22)"
press_region "$win" "$main_ini" 22
wait_window MainMenuDlg >/dev/null || fail "no function menu"
ax=$((ox + sx)); ay=$((oy + sy + sh))
hover_at $((ax + mw / 2)) $((ay + 8 * h + h / 2))
sub_y=$((ay + (9 - macros_after) * h))
click_at $((ax + mw + 40)) $((sub_y + (macros_after - 1) * h + h / 2))
code=$((41 + macros_after - 1))

before=$(report_count "$vm")
press_region "$win" "$main_ini" 3  # Apply
for _ in $(seq 100); do
  [ "$(report_count "$vm")" -ge $((before + 21)) ] && break
  sleep 0.1
done
k3_bound() { [ "$(ini_value "$work/config.ini" Config1 K3)" = "$code" ]; }
wait_until 30 k3_bound || true
[ "$(ini_value "$work/config.ini" Config1 K3)" = "$code" ] || fail "K3 is not $code"

# The button of slot 3 on the virtual mouse plays the macro: each key as the keyboard report
# of the keys held, the inserted left-button press, then everything released.
start=$(report_count "$vm")
echo "06 F5 01 00 00 00 00 00" > "$vm/input"
# The recorded pauses include the page switch, which takes seconds on a loaded machine.
for _ in $(seq 900); do
  [ "$(report_count "$vm")" -ge $((start + 11)) ] && break
  sleep 0.1
done
sleep 0.5  # a window in which a stray report after the macro's last would show
played=$(tail -n +$((start + 1)) "$vm/reports.log" | cut -d' ' -f2- | cut -c1-11)
expected=$'07 15 04 00\n07 15 00 00\n07 15 E1 00\n07 15 E1 1E\n07 15 E1 00\n07 15 00 00
07 15 28 00\n07 15 00 00\n07 16 00 FE\n07 16 00 FF\n07 15 00 00'
[ "$played" = "$expected" ] || fail "playback:"$'\n'"$played"
# The edited pause: "a" released 250 ms after its press (it was held about 900 ms).
mapfile -t t < <(tail -n +$((start + 1)) "$vm/reports.log" | cut -d' ' -f1)
gap=$((t[1] - t[0]))
[ $gap -ge 250000 ] && [ $gap -lt 600000 ] || fail "A was released after ${gap} us, not 250 ms"
grep -q "kestran.macro" "$E2E_OUT/stderr.log" && fail "warnings: $(cat "$E2E_OUT/stderr.log")"
echo "ok: recorded, edited, saved, bound and played (screenshots in $E2E_OUT)"
