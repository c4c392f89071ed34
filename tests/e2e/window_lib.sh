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

# click_at X Y: moves there (so the window sees the hover), then clicks.
click_at() {
  xdotool mousemove "$1" "$2"
  sleep 0.25
  xdotool mousemove "$(($1 + 1))" "$2"
  sleep 0.25
  xdotool click 1
  sleep 0.4
}

hover_at() {
  xdotool mousemove "$1" "$2"
  sleep 0.25
  xdotool mousemove "$(($1 + 1))" "$2"
  sleep 0.4
}

# click_region WID FILE KEY: clicks the centre of a region of the main window.
click_region() {
  local ox oy cx cy
  read -r ox oy <<<"$(window_origin "$1")"
  read -r cx cy <<<"$(centre "$2" "$3")"
  click_at $((ox + cx)) $((oy + cy))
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
