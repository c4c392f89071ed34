#!/usr/bin/env bash
# A new user on the virtual mouse, by clicking only: a multimedia key on slot 4 through the
# function menu, stage 2 at 1600 DPI in another colour, a new pointer speed, apply. Then the
# primary-click warning: slot 0's menu opens only after the warning is confirmed.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/window_lib.sh"
start_xvfb
english_program

KESTRAN_VIRTUAL_MOUSE="$vm" "$work/kestran-k510" &
app=$!
PIDS+=($app)
win=$(wait_window "KESTRAN Gaming Mouse") || fail "no main window"
wait_screen_still
profile=$(ini_value "$work/config.ini" Init CurConfig)
section="Config$profile"

# Function menu geometry from its mask: rows of height h = mask height / 10.
menu_w=$(python3 -c "import struct,sys
d=open(sys.argv[1],'rb').read()
i=2
while i < len(d):
    m=d[i+1]; n=struct.unpack('>H',d[i+2:i+4])[0]
    if m in (0xC0,0xC1,0xC2): print(struct.unpack('>H',d[i+7:i+9])[0], struct.unpack('>H',d[i+5:i+7])[0]); break
    i+=2+n" "$work/skins/menu_mask.jpg")
read -r mw mh <<<"$menu_w"
h=$((mh / 10))

# Slot 4 (region 23): its menu opens below the slot; row 8 opens the multimedia submenu.
read -r ox oy <<<"$(window_origin "$win")"
read -r sx sy sw sh <<<"$(region "$main_ini" 23)"
press_region "$win" "$main_ini" 23
wait_window MainMenuDlg >/dev/null || fail "no function menu"
ax=$((ox + sx)); ay=$((oy + sy + sh))
hover_at $((ax + mw / 2)) $((ay + 7 * h + h / 2))
screenshot menu-with-submenu-en
# Submenu of row 8: beside the menu, 2 rows higher; item 4 sets code 24.
click_at $((ax + mw + 40)) $((ay - 2 * h + 3 * h + h / 2))

# Stage 2 at step 6 (1600 DPI), stage 2's colour through the colour dialog (black).
click_region "$win" "$main_ini" $((66 + 12 * 2 + 6))
press_region "$win" "$main_ini" $((41 + 2))
dialog=$(wait_window "Select Colo") || fail "no colour dialog"
wait_until 30 has_focus "$dialog" || fail "the colour dialog did not take the keyboard"
wait_screen_still
expect_change xdotool key Return  # the colour dialog starts at black
screenshot main-page-en

# Pointer speed step 7 on the advanced page.
click_region "$win" "$main_ini" 10
click_region "$win" "$adv_ini" $((8 + 7))
screenshot advanced-page-en

before=$(report_count "$vm")
press_region "$win" "$main_ini" 3
for _ in $(seq 100); do
  [ "$(report_count "$vm")" -ge $((before + 21)) ] && break
  sleep 0.1
done
sleep 0.5  # a window in which a report beyond the 21 expected would show
after=$(report_count "$vm")
[ $((after - before)) -eq 21 ] || fail "apply sent $((after - before)) reports, expected 21"
[ "$(ini_value "$work/config.ini" "$section" K4)" = 24 ] || fail "K4 is not 24"
[ "$(ini_value "$work/config.ini" "$section" DPI_SET2)" = 6 ] || fail "DPI_SET2 is not 6"
[ "$(ini_value "$work/config.ini" "$section" DPI2_R)" = 15 ] || fail "stage 2 colour unchanged"
[ "$(ini_value "$work/config.ini" "$section" DPI_SPEED)" = 7 ] || fail "DPI_SPEED is not 7"

# Colour page, then back to the main page for the warning.
click_region "$win" "$main_ini" 11
screenshot colour-page-en
click_region "$win" "$main_ini" 9

# Slot 0 holds the only primary click: the warning opens at the menu's place first.
read -r sx sy sw sh <<<"$(region "$main_ini" 19)"
ax=$((ox + sx)); ay=$((oy + sy + sh))
click_region "$win" "$main_ini" 19
screenshot warning-en
read -r wx wy ww wh <<<"$(region "$warn_ini" 0)"
click_at $((ax + wx + ww / 2)) $((ay + wy + wh / 2))
wait_window MainMenuDlg >/dev/null || fail "no function menu after the warning"
click_at $((ax + mw / 2)) $((ay + 1 * h + h / 2))  # row 2: right click
press_region "$win" "$main_ini" 3
for _ in $(seq 100); do
  [ "$(ini_value "$work/config.ini" "$section" K0)" = 2 ] && break
  sleep 0.1
done
[ "$(ini_value "$work/config.ini" "$section" K0)" = 2 ] || fail "K0 is not 2"
[ "$(ini_value "$work/config.ini" "$section" K1)" = 1 ] || fail "the primary click did not move to slot 1"
echo "ok: menu, DPI, colour, pointer speed, apply and warning (screenshots in $E2E_OUT)"
