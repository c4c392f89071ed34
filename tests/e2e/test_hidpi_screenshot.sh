#!/usr/bin/env bash
# The window at QT_SCALE_FACTOR=2 under Xvfb: it is twice the size and shows the skin's @2x
# pictures, so on screen it is closer to main_normal@2x.jpg than to main_normal.jpg scaled up.
# The screenshot (main_scale2.png in $E2E_OUT) is the documentation's picture at scale 2.
source "$(dirname "$0")/lib.sh"
start_xvfb 2560x1600x24  # room for the window at twice its size
work=$(copy_program)
mkdir -p "$work/vm"
sed -i "s/^VER_SEL=.*/VER_SEL=1/" "$work/config.ini"
QT_SCALE_FACTOR=2 KESTRAN_VIRTUAL_MOUSE="$work/vm" "$work/kestran-k510" 2>"$E2E_OUT/hidpi.log" &
PIDS+=($!)
win=$(wait_window "KESTRAN Gaming Mouse" 30) || fail "no main window at scale 2"
read -r w h <<<"$(/usr/bin/identify -format '%w %h' "$work/skins/main_mask.jpg")"
geometry() { xdotool getwindowgeometry "$win" | awk '/Geometry/ { sub("x", " ", $2); print $2 }'; }
for _ in $(seq 100); do
  [ "$(geometry)" = "$((2 * w)) $((2 * h))" ] && break
  sleep 0.1
done
[ "$(geometry)" = "$((2 * w)) $((2 * h))" ] || fail "window is $(geometry), not twice ${w}x$h"
read -r x y <<<"$(xdotool getwindowgeometry "$win" | awk '/Position/ { split($2, p, ","); print p[1], p[2] }')"
shot=$E2E_OUT/main_scale2.png
# Where the @2x picture and the plain one scaled up differ, the screen is near the first: the
# mean difference there to each of them, as raw RGB bytes from ImageMagick.
/usr/bin/convert "$work/skins/main_normal.jpg" -filter point -resize 200% "$E2E_OUT/upscaled.png"
closer() {
  python3 - "$@" <<'PY'
import subprocess, sys
rgb = lambda path: subprocess.run(["/usr/bin/convert", path, "-depth", "8", "rgb:-"],
                                  check=True, capture_output=True).stdout
shot, sharp, soft = (rgb(p) for p in sys.argv[1:4])
if not len(shot) == len(sharp) == len(soft):
    sys.exit("sizes differ")
to_sharp = to_soft = n = 0
for i in range(0, len(shot) - 2, 3):
    if sum(abs(sharp[i + k] - soft[i + k]) for k in range(3)) < 90:
        continue
    n += 1
    to_sharp += sum(abs(shot[i + k] - sharp[i + k]) for k in range(3))
    to_soft += sum(abs(shot[i + k] - soft[i + k]) for k in range(3))
print(f"{n} pixels where the pictures differ; mean difference to @2x {to_sharp / max(n, 1):.1f}, "
      f"to the plain one scaled up {to_soft / max(n, 1):.1f}")
sys.exit(0 if n > 0 and to_sharp < 0.6 * to_soft else 1)
PY
}
# The window is painted once its first frame is out: screenshots until it shows the page.
result=
for _ in $(seq 30); do
  /usr/bin/import -window root -crop "$((2 * w))x$((2 * h))+$x+$y" +repage "$shot"
  if result=$(closer "$shot" "$work/skins/main_normal@2x.jpg" "$E2E_OUT/upscaled.png"); then
    break
  fi
  result=
  sleep 1
done
[ -n "$result" ] || fail "at scale 2 the window does not show the @2x pictures: $(closer "$shot" \
  "$work/skins/main_normal@2x.jpg" "$E2E_OUT/upscaled.png" 2>&1)"
echo "$result"
echo "ok: scale 2 shows the @2x pictures ($shot)"
