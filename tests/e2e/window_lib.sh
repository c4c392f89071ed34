# Helpers for driving the skinned main window: region centres from the layout files and
# clicks at window or screen coordinates. Source after lib.sh.

# region FILE KEY: "x y w h" of BUTTONPOS key KEY of a layout file.
region() {
  python3 - "$1" "$2" <<'PY'
import sys
path, key = sys.argv[1], sys.argv[2]
section = None
for line in open(path, encoding="utf-8"):
    line = line.strip()
    if line.startswith("["):
        section = line[1:-1].upper()
    elif section == "BUTTONPOS" and line.split("=", 1)[0] == key:
        f = line.split("=", 1)[1].split(",")
        print(f[1], f[2], f[3], f[4])
        break
PY
}

# centre FILE KEY: "x y" of the region's centre.
centre() {
  local x y w h
  read -r x y w h <<<"$(region "$1" "$2")"
  echo "$((x + w / 2)) $((y + h / 2))"
}

# window_origin WID: "x y" of the window on the screen.
window_origin() {
  xdotool getwindowgeometry "$1" | awk '/Position/ { split($2, p, ","); print p[1], p[2] }'
}

# Waits on the screen's pixels: grabs are compared by the number of pixels that differ, so a
# blinking text caret (a few dozen pixels) neither counts as a change nor keeps the screen from
# being still. A picture that blinks between two states (the colour page's preview) is still
# when a grab repeats the one before the last. The pointer is not part of a grab.
SCREEN_NOISE=${SCREEN_NOISE:-40}
SCREEN_GRABS=$(mktemp -d /tmp/kestran-e2e-grab-XXXXXX)

# grab NAME: the screen's pixels into a file of SCREEN_GRABS; prints its path.
grab() {
  /usr/bin/import -window root -depth 8 "ppm:$SCREEN_GRABS/$1.ppm" 2>/dev/null
  echo "$SCREEN_GRABS/$1.ppm"
}

# pixels_differ A B: how many pixels differ between two grabs.
pixels_differ() {
  /usr/bin/compare -metric AE "$1" "$2" null: 2>&1 >/dev/null | awk '{ printf "%d", $1 }'
}

# same_screen A B: the grabs agree but for the noise.
same_screen() {
  cmp -s "$1" "$2" || [ "$(pixels_differ "$1" "$2")" -le "$SCREEN_NOISE" ]
}

# wait_screen_still [SECONDS]: waits until drawing has settled: a grab repeats the last one or
# the one before it. Keeps the settled pictures as settled-0 and settled-1.
wait_screen_still() {
  local deadline=$((SECONDS + ${1:-30})) g="$SCREEN_GRABS"
  grab still-1 >/dev/null
  grab still-0 >/dev/null
  while [ "$SECONDS" -lt "$deadline" ]; do
    grab still-new >/dev/null
    if same_screen "$g/still-0.ppm" "$g/still-new.ppm" ||
      same_screen "$g/still-1.ppm" "$g/still-new.ppm"; then
      mv "$g/still-new.ppm" "$g/settled-0.ppm"
      cp "$g/still-0.ppm" "$g/settled-1.ppm"
      return 0
    fi
    mv "$g/still-0.ppm" "$g/still-1.ppm"
    mv "$g/still-new.ppm" "$g/still-0.ppm"
  done
  echo "the screen did not settle within ${1:-30} s" >&2
  return 1
}

# screen_left_settled: the screen shows neither of the settled pictures.
screen_left_settled() {
  local now
  now=$(grab now)
  ! same_screen "$SCREEN_GRABS/settled-0.ppm" "$now" &&
    ! same_screen "$SCREEN_GRABS/settled-1.ppm" "$now"
}

# expect_change CMD...: runs CMD (an input action) on a settled screen, then waits until the
# screen shows its effect and has settled. Fails when nothing changed within a generous timeout.
expect_change() {
  wait_screen_still
  "$@"
  wait_until 30 screen_left_settled || fail "the screen did not change after: $*"
  wait_screen_still
}

# has_focus WID: the window holds the keyboard focus.
has_focus() {
  [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]
}

# hover_at X Y: moves there (so the window sees the hover) and waits until drawing settles.
hover_at() {
  xdotool mousemove --sync "$1" "$2"
  xdotool mousemove --sync "$(($1 + 1))" "$2"
  wait_screen_still
}

# click_at X Y: hovers there, clicks, and waits until the click shows on the screen.
click_at() {
  hover_at "$1" "$2"
  expect_change xdotool click 1
}

# press_at X Y: hovers there and clicks, for a click whose effect the caller waits for itself
# (a file, a report, a window) or that shows no more than a caret. X delivers the events in
# order, so keys typed next reach what the click focused.
press_at() {
  hover_at "$1" "$2"
  xdotool click 1
}

# click_region WID FILE KEY: clicks the centre of a region of the main window.
click_region() {
  local ox oy cx cy
  read -r ox oy <<<"$(window_origin "$1")"
  read -r cx cy <<<"$(centre "$2" "$3")"
  click_at $((ox + cx)) $((oy + cy))
}

# press_region WID FILE KEY: press_at the centre of a region of the main window.
press_region() {
  local ox oy cx cy
  read -r ox oy <<<"$(window_origin "$1")"
  read -r cx cy <<<"$(centre "$2" "$3")"
  press_at $((ox + cx)) $((oy + cy))
}

report_count() {
  [ -f "$1/reports.log" ] && wc -l <"$1/reports.log" || echo 0
}

# ini_value FILE SECTION KEY
ini_value() {
  awk -F= -v s="[$2]" -v k="$3" '
    { sub(/\r$/, "") }
    /^\[/ { in_s = (toupper($0) == toupper(s)) ; next }
    in_s && toupper($1) == toupper(k) { print $2; exit }' "$1"
}

# flat_from X Y: the first screen x from X rightwards on row Y in the menus' flat colour
# (0, 120, 153): past a highlighted item of the program's popup menus, the submenu it opened.
# Menu items are as wide as their texts in the platform's font, so submenus are found on screen.
flat_from() {
  /usr/bin/import -window root -crop "600x1+$1+$2" -depth 8 txt:- 2>/dev/null |
    awk -F'[,:]' -v x0="$1" '/#007899/ && !found { print x0 + $1; found = 1 }'
}

# Screenshots through ImageMagick's import: xwd -root was seen to leave freshly mapped popups
# black under Xvfb while they were drawn.
screenshot() {
  /usr/bin/import -window root "$E2E_OUT/$1.png"
}

# english_program: a copy of the program in English with a folder for its virtual mouse; sets
# work, vm and the English layout files main_ini, adv_ini and warn_ini.
english_program() {
  work=$(copy_program)
  vm="$work/vm"
  mkdir -p "$vm"
  main_ini="$work/skins/INI_EN/skin_main_en.ini"
  adv_ini="$work/skins/INI_EN/skin_advance_en.ini"
  warn_ini="$work/skins/INI_EN/LBWarning_en.ini"
  sed -i 's/^VER_SEL=.*/VER_SEL=1/' "$work/config.ini"
}

# start_accessible_program: the English program copy on the virtual mouse with its objects
# shown to screen readers, on a private Xvfb; sets client (the AT-SPI client), app and win.
start_accessible_program() {
  start_xvfb
  english_program
  client=(/usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/a11y_client.py")
  QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 KESTRAN_VIRTUAL_MOUSE="$vm" "$work/kestran-k510" \
    2>"$E2E_OUT/app.log" &
  app=$!
  PIDS+=($app)
  win=$(wait_window "KESTRAN Gaming Mouse") || fail "no main window"
}
