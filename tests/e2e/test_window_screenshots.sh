#!/usr/bin/env bash
# The three pages and the open function menu with a submenu, in English and in Chinese.
# Screenshots go to $E2E_OUT; tools/skin-generator/take-screenshots makes the docs/screenshots set.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/window_lib.sh"
start_xvfb

shoot_language() {
  local lang=$1 versel=$2 title=$3 suffix=$4
  local work vm app win ox oy sx sy sw sh ax ay mw mh h
  work=$(copy_program)
  vm="$work/vm"
  mkdir -p "$vm"
  sed -i "s/^VER_SEL=.*/VER_SEL=$versel/" "$work/config.ini"
  local main_ini="$work/skins/INI_$lang/skin_main$suffix.ini"
  KESTRAN_VIRTUAL_MOUSE="$vm" "$work/kestran-k510" &
  app=$!
  PIDS+=($app)
  win=$(wait_window "$title") || fail "no main window ($lang)"
  wait_screen_still
  local tag
  tag=$(echo "$lang" | tr 'A-Z' 'a-z')
  screenshot "main-page-$tag"
  click_region "$win" "$main_ini" 10
  screenshot "advanced-page-$tag"
  click_region "$win" "$main_ini" 11
  screenshot "colour-page-$tag"
  click_region "$win" "$main_ini" 9
  read -r ox oy <<<"$(window_origin "$win")"
  read -r sx sy sw sh <<<"$(region "$main_ini" 22)"
  press_region "$win" "$main_ini" 22
  wait_window MainMenuDlg >/dev/null || fail "no function menu ($lang)"
  ax=$((ox + sx)); ay=$((oy + sy + sh))
  read -r mw mh <<<"$(python3 -c "import struct,sys
d=open(sys.argv[1],'rb').read(); i=2
while i < len(d):
    m=d[i+1]; n=struct.unpack('>H',d[i+2:i+4])[0]
    if m in (0xC0,0xC1,0xC2): print(struct.unpack('>H',d[i+7:i+9])[0], struct.unpack('>H',d[i+5:i+7])[0]); break
    i+=2+n" "$work/skins/menu_mask.jpg")"
  h=$((mh / 10))
  hover_at $((ax + mw / 2)) $((ay + 7 * h + h / 2))
  hover_at $((ax + mw + 40)) $((ay - 2 * h + 3 * h + h / 2))
  screenshot "menu-with-submenu-$tag"
  kill "$app"
}

shoot_language EN 1 "KESTRAN Gaming Mouse" _en
shoot_language CN 0 "KESTRAN宏编程游戏鼠标" ""
for f in main-page advanced-page colour-page menu-with-submenu; do
  for l in en cn; do [ -s "$E2E_OUT/$f-$l.png" ] || fail "missing $f-$l.png"; done
done
echo "ok: screenshots in $E2E_OUT"
