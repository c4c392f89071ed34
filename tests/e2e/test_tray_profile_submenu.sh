#!/usr/bin/env bash
# The tray's Profile submenu as a user drives it in a classic XEmbed tray (trayer), in English
# and in Chinese: with the mouse (right click on the icon, the pointer over "Profile", a click on
# a profile) and with the keyboard (Down, Down, Right, Down four times, Return). Each choice
# reaches the virtual mouse as that profile's upload, and the icon's tip names it. Leaves a
# picture of the open submenu per language: tray-profile-en.png and tray-profile-cn.png.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/window_lib.sh"
source "$(dirname "$0")/tray_lib.sh"
start_xvfb
start_session_bus # no StatusNotifierItem watcher: the icon is an XEmbed one
trayer --edge bottom --align right --widthtype request --height 32 --SetDockType false \
  >"$E2E_OUT/trayer.log" 2>&1 &
PIDS+=($!)

# The program's popups: every shown window of it but the icon (the main window stays hidden).
popups() {
  local w
  for w in $(xdotool search --onlyvisible --classname kestran-k510 2>/dev/null); do
    [ "$w" = "$icon" ] || echo "$w"
  done
}
popup_count() { popups | wc -l; }
popups_at_least() { [ "$(popup_count)" -ge "$1" ]; }
no_popups() { [ "$(popup_count)" -eq 0 ]; }
# popup_of_rows N: the popup N items (of 20 pixels) high.
popup_of_rows() {
  local w
  for w in $(popups); do
    eval "$(xdotool getwindowgeometry --shell "$w")"
    [ "$HEIGHT" -eq $(($1 * 20)) ] && echo "$w"
  done
  return 0
}
has_rows() { [ -n "$(popup_of_rows "$1")" ]; }
# row_centre WINDOW N: the screen point in the middle of item N (from 0).
row_centre() {
  eval "$(xdotool getwindowgeometry --shell "$1")"
  echo "$((X + WIDTH / 2)) $((Y + 20 * $2 + 10))"
}
open_menu() {
  xdotool mousemove "$ix" "$iy" click 3
  wait_until 30 popups_at_least 1 || fail "$lang: a right click on the icon opened no menu"
  wait_until 30 has_rows 6 || fail "$lang: the menu is not six items high"
  menu=$(popup_of_rows 6)
}
cur_config() { sed -n 's/^CurConfig=//p' "$work/config.ini" | tr -d '\r'; }
# chosen N: profile N became current and its upload reached the mouse, fire interval included.
chosen() {
  local n=$1 before=$2
  wait_until 30 bash -c "[ \"\$(sed -n 's/^CurConfig=//p' '$work/config.ini' | tr -d '\r')\" = $n ]" ||
    fail "$lang: profile $n did not become current (CurConfig=$(cur_config))"
  wait_until 30 bash -c "[ \$(wc -l <'$vm/reports.log') -ge $((before + 21)) ]" ||
    fail "$lang: profile $n was not sent"
  tail -n +$((before + 1)) "$vm/reports.log" | grep -q " 07 12 00 $(printf '%02X' $((10 + n))) " ||
    fail "$lang: the upload was not profile $n's: $(tail -n +$((before + 1)) "$vm/reports.log")"
}
tip_is() { grep 'tray: tip ' "$log" | tail -n1 | grep -qF "tray: tip $1"; }

for lang in en cn; do
  if [ $lang = en ]; then versel=1 title="KESTRAN Gaming Mouse" word="Profile"
  else versel=0 title="KESTRAN宏编程游戏鼠标" word="配置"; fi
  work=$(copy_program)
  vm="$work/vm"
  mkdir -p "$vm"
  log="$E2E_OUT/app-$lang.log"
  sed -i -e "s/^VER_SEL=.*/VER_SEL=$versel/" -e 's/^CurConfig=.*/CurConfig=1/' "$work/config.ini"
  # Profiles told apart on the wire by their fire interval: profile N sends 10 + N ticks.
  for n in 1 2 3 4 5; do
    sed -i "/^\[Config$n\]/,/^\[/ s/^FIRE_TIME=.*/FIRE_TIME=$((8 * (10 + n)))/" "$work/config.ini"
  done
  QT_LOGGING_RULES="kestran.app.debug=true" KESTRAN_VIRTUAL_MOUSE="$vm" "$work/kestran-k510" \
    --hidden 2>"$log" &
  app=$!
  PIDS+=($app)
  wait_until 60 has_icon || fail "$lang: the icon never appeared in the tray"
  icon=$(($(tray_icon)))
  wait_until 30 icon_settled || fail "$lang: the icon keeps moving in the tray"
  read -r ix iy <<<"$(icon_centre)"
  wait_until 30 bash -c "[ \$(cat '$vm/reports.log' 2>/dev/null | wc -l) -ge 21 ]" ||
    fail "$lang: the start-up upload did not reach the mouse"
  wait_until 30 tip_is "$title – $word 1" || fail "$lang: the tip does not name profile 1"

  # The mouse: over "Profile" the submenu opens beside it; a click on the third profile.
  open_menu
  read -r x y <<<"$(row_centre "$menu" 1)"
  hover_at "$x" "$y"
  wait_until 30 popups_at_least 2 || fail "$lang: the pointer over Profile opened no submenu"
  wait_until 30 has_rows 5 || fail "$lang: the submenu is not five items high"
  sub=$(popup_of_rows 5)
  read -r x y <<<"$(row_centre "$sub" 2)"
  hover_at "$x" "$y"
  # The picture: the menu, its open submenu with the current profile checked and the pointer's
  # row lit, and the icon, on the screen's black.
  left=1280 top=1024 right=0 bottom=0
  for w in "$menu" "$sub" "$icon"; do
    eval "$(xdotool getwindowgeometry --shell "$w")"
    left=$((X < left ? X : left)) top=$((Y < top ? Y : top))
    right=$((X + WIDTH > right ? X + WIDTH : right)) bottom=$((Y + HEIGHT > bottom ? Y + HEIGHT : bottom))
  done
  left=$((left > 8 ? left - 8 : 0)) top=$((top > 8 ? top - 8 : 0))
  right=$((right + 8 < 1280 ? right + 8 : 1280)) bottom=$((bottom + 8 < 1024 ? bottom + 8 : 1024))
  /usr/bin/import -window root -crop "$((right - left))x$((bottom - top))+$left+$top" +repage \
    "$E2E_OUT/tray-profile-$lang.png"
  before=$(report_count "$vm")
  xdotool click 1
  chosen 3 "$before"
  wait_until 30 tip_is "$title – $word 3" || fail "$lang: the tip does not name profile 3"
  wait_until 30 no_popups || fail "$lang: the menu stays open after the choice"

  # The keyboard: the pointer away from the menu, then only keys.
  open_menu
  xdotool mousemove 5 5
  before=$(report_count "$vm")
  xdotool key Down Down Right
  wait_until 30 popups_at_least 2 || fail "$lang: Right on Profile opened no submenu"
  xdotool key Down Down Down Down Return
  chosen 5 "$before"
  wait_until 30 tip_is "$title – $word 5" || fail "$lang: the tip does not name profile 5"

  kill "$app"
  wait_gone "$app" 10
  wait_until 30 bash -c "! { xwininfo -root -tree | grep -q '\"kestran-k510\": (\"kestran-k510\"'; }" ||
    fail "$lang: the icon stays after the end"
done
echo "PASS"
