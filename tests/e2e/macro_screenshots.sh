#!/usr/bin/env bash
# Pictures of the macro page in both languages (run by tools/skin-generator/take-screenshots):
# the event list's context menu with the insert-after submenus open, and the page while a
# recording runs. Writes context-menu-LANG.png and recording-LANG.png into $E2E_OUT.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/window_lib.sh"
start_xvfb
for lang in EN CN; do
  if [ $lang = EN ]; then versel=1; suffix=_en; title="KESTRAN Gaming Mouse"
  else versel=0; suffix=; title="KESTRAN宏编程游戏鼠标"; fi
  work=$(copy_program)
  mkdir -p "$work/vm"
  sed -i "s/^VER_SEL=.*/VER_SEL=$versel/" "$work/config.ini"
  main_ini="$work/skins/INI_$lang/skin_main$suffix.ini"
  adv_ini="$work/skins/INI_$lang/skin_advance$suffix.ini"
  KESTRAN_VIRTUAL_MOUSE="$work/vm" "$work/kestran-k510" &
  app=$!
  PIDS+=($app)
  win=$(wait_window "$title")
  wait_screen_still
  read -r ox oy <<<"$(window_origin "$win")"
  click_region "$win" "$main_ini" 10
  # The first event row of the macro shown; the menu opens at the pointer, 20-pixel items.
  read -r ex ey _ <<<"$(sed -n 's/^2=[^,]*,\([0-9]*\),\([0-9]*\),.*/\1 \2/p' "$adv_ini" | tail -n1)"
  mx=$((ox + ex + 30)); my=$((oy + ey + 8))
  hover_at $mx $my
  expect_change xdotool click 3
  xdotool mousemove --sync $((mx + 40)) $((my + 30))
  # Items are as wide as their texts in the menu's font: find where the submenu begins.
  sub=$(wait_output 30 flat_from $((mx + 40)) $((my + 30))) || sub=$((mx + 120))
  hover_at $((sub + 12)) $((my + 30))
  screenshot "context-menu-$(echo $lang | tr A-Z a-z)"
  expect_change xdotool key Escape Escape Escape
  click_region "$win" "$adv_ini" 4
  # Key holds and gaps are the recorded input; the list shows the events once drawing settles.
  for k in h i; do xdotool keydown $k; sleep 0.1; xdotool keyup $k; sleep 0.15; done
  wait_screen_still
  screenshot "recording-$(echo $lang | tr A-Z a-z)"
  click_region "$win" "$adv_ini" 4
  kill $app
  wait $app 2>/dev/null || true
done
