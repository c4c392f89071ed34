#!/usr/bin/env bash
# Checks the Debian package: lintian, its file list, dependencies and hardening, the shipped
# desktop entries,
# metainfo and user unit with their validators, the udev rule on a recorded device
# (umockdev), and the program installed into a scratch root: --version and --apply on the
# virtual mouse, with the first-start language from the locale.
# Usage: check_package.sh PACKAGE.deb
set -euo pipefail
deb=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d /tmp/kestran-package-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
id=org.example.kestran_k510  # the application id: desktop entry, icons, metainfo
# The GNOME Shell extension: GNOME 45 and later, and GNOME 43 and 44.
extensions=(kestran-k510@kestran-k510.example.org kestran-k510-gnome43@kestran-k510.example.org)
checks=0
fail() { echo "FAIL: $*" >&2; exit 1; }
ok() { checks=$((checks + 1)); echo "ok: $*"; }

# Files in their system places.
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$scratch/files"
for f in /usr/bin/kestran-k510 \
  /usr/share/kestran-k510/config.ini /usr/share/kestran-k510/constMacro.dat \
  /usr/share/kestran-k510/Macro_EN.dat /usr/share/kestran-k510/Macro_CN.dat \
  /usr/share/kestran-k510/skins/main_mask.jpg /usr/share/kestran-k510/skins/INI_EN/defMacro.dat \
  /usr/share/applications/$id.desktop /usr/share/metainfo/$id.metainfo.xml \
  /usr/share/man/man1/kestran-k510.1.gz /usr/lib/udev/rules.d/70-kestran-k510.rules \
  /usr/share/systemd/user/kestran-k510.service /etc/xdg/autostart/kestran-k510-autostart.desktop \
  /usr/share/icons/hicolor/48x48/apps/$id.png /usr/share/doc/kestran-k510/copyright \
  /usr/share/doc/kestran-k510/changelog.gz \
  "${extensions[@]/#//usr/share/gnome-shell/extensions/}"; do
  case $f in */gnome-shell/extensions/*) f=$f/extension.js ;; esac
  grep -qxF "$f" "$scratch/files" || fail "$f is not in the package"
done
! grep -qE 'gtest|gmock|/include/|\.a$' "$scratch/files" || fail "test or development files packaged"
ok "file list"
depends=$(dpkg-deb -f "$deb" Depends)
for d in libqt6widgets6 libqt6network6 libqt6dbus6 libudev1 libglib2.0-0 udev; do
  grep -q "$d" <<<"$depends" || fail "Depends lacks $d: $depends"
done
ok "dependencies: $depends"
dpkg-deb -I "$deb" conffiles | grep -qx /etc/xdg/autostart/kestran-k510-autostart.desktop ||
  fail "the autostart entry is not a conffile"

# No error and no warning; the tree carries no lintian override.
lintian --tag-display-limit 0 "$deb" >"$scratch/lintian" 2>&1 || true
! grep -E '^[EW]: ' "$scratch/lintian" || fail "lintian"
ok "lintian: no error, no warning"

root=$scratch/root
dpkg-deb -x "$deb" "$root"
bin=$root/usr/bin/kestran-k510
# The distribution's hardening: full relro, bind now, stack protector and fortified calls.
elf=$(readelf -lW -dW --dyn-syms "$bin")  # whole, before grep -q (pipefail)
grep -q GNU_RELRO <<<"$elf" || fail "not built with relro"
grep -qE 'FLAGS.*\bNOW\b' <<<"$elf" || fail "not linked with -z now"
grep -q '__stack_chk_fail' <<<"$elf" || fail "no stack protector"
grep -qE '__[a-z]+_chk@' <<<"$elf" || fail "no fortified calls"
ok "hardening: relro, bind now, stack protector, fortify"

# The shell loads an extension only from the folder named by its metadata's uuid, and only for
# the versions listed; each format must keep to its versions.
for uuid in "${extensions[@]}"; do
  python3 - "$root/usr/share/gnome-shell/extensions/$uuid" "$uuid" <<'PY' || fail "$uuid metadata"
import json, sys
folder, uuid = sys.argv[1:]
meta = json.load(open(folder + "/metadata.json"))
versions = [int(v) for v in meta["shell-version"]]
module = "export default class" in open(folder + "/extension.js").read()
assert meta["uuid"] == uuid, meta["uuid"]
assert versions, "no shell-version"
if module:
    assert min(versions) >= 45, versions  # the module format needs GNOME 45
else:
    assert max(versions) <= 44, versions  # GNOME 45 no longer loads the script format
PY
done
ok "GNOME Shell extensions: ${extensions[*]}"
desktop-file-validate "$root/usr/share/applications/$id.desktop" \
  "$root/etc/xdg/autostart/kestran-k510-autostart.desktop"
grep -qx "Icon=$id" "$root/usr/share/applications/$id.desktop" || fail "desktop entry icon"
# A conffile outlives the package's removal: the entry must not start a missing program.
grep -qx 'TryExec=kestran-k510' "$root/etc/xdg/autostart/kestran-k510-autostart.desktop" ||
  fail "the autostart entry lacks TryExec"
ok "desktop-file-validate"
metainfo=$root/usr/share/metainfo/$id.metainfo.xml
appstreamcli validate --no-net "$metainfo" >"$scratch/as" 2>&1 ||
  { cat "$scratch/as"; fail "appstreamcli validate"; }
! grep -E '^[EW]: ' "$scratch/as" || fail "appstreamcli validate warns"
grep -q "<id>$id</id>" "$metainfo" || fail "metainfo id"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
  fail "metainfo launchable"
grep -q '<modalias>usb:v18F8p1086d\*</modalias>' "$metainfo" || fail "metainfo lacks the modalias"
ok "appstreamcli validate"
# systemd-analyze checks that ExecStart exists on this system: verify a copy that starts the
# extracted binary instead. It reports problems as messages with exit status 0: any output fails.
unit=$root/usr/share/systemd/user/kestran-k510.service
mkdir -p "$scratch/unit" "$scratch/unit-run"
sed "s|^ExecStart=/|ExecStart=$root/|" "$unit" >"$scratch/unit/kestran-k510.service"
verify=$(XDG_RUNTIME_DIR="$scratch/unit-run" systemd-analyze --user --man=no verify \
  "$scratch/unit/kestran-k510.service" 2>&1) || fail "systemd-analyze verify: $verify"
[ -z "$verify" ] || fail "systemd-analyze verify: $verify"
grep -qx 'ExecStart=/usr/bin/kestran-k510 --hidden' "$root/usr/share/systemd/user/kestran-k510.service" ||
  fail "the unit does not start the installed program hidden"
ok "systemd-analyze verify"
warnings=$(LC_ALL=C.UTF-8 man --warnings -E UTF-8 -l -Tutf8 -Z \
  "$root/usr/share/man/man1/kestran-k510.1.gz" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "man page: $warnings"
ok "man page"

# The installed program, first start in a Chinese locale, on the virtual mouse.
"$bin" --version | grep -qxE 'kestran-k510 [0-9]+\.[0-9]+\.[0-9]+' || fail "--version"
ok "--version: $("$bin" --version)"
mouse=$scratch/mouse
mkdir -p "$mouse" "$scratch/config" "$scratch/run"
chmod 700 "$scratch/run"
answer=$(env -u DISPLAY -u WAYLAND_DISPLAY LANG=zh_CN.UTF-8 LC_ALL= XDG_CONFIG_HOME="$scratch/config" \
  XDG_RUNTIME_DIR="$scratch/run" KESTRAN_VIRTUAL_MOUSE="$mouse" "$bin" --apply 1) || fail "--apply 1"
[ "$answer" = "已将配置 1 发送到 Tavrin K510。" ] || fail "--apply answer: $answer"
[ "$(wc -l <"$mouse/reports.log")" -eq 21 ] || fail "--apply sent $(wc -l <"$mouse/reports.log") reports"
grep -qx 'VER_SEL=0' "$scratch/config/kestran-k510/config.ini" || fail "first start in zh_CN is not Chinese"
ok "--apply 1 on the virtual mouse, first start Chinese"

# The udev rule on a recorded K510 and another mouse, with only this rule loaded. udevadm test
# writes into /dev/char and /run/udev: those are private tmpfs mounts of a mount namespace.
if [ "$(id -u)" -ne 0 ]; then
  echo "skip: the udev rule check needs root (mount namespace)"
else
  mkdir -p "$scratch/rules" "$scratch/none"
  cp "$root/usr/lib/udev/rules.d/70-kestran-k510.rules" "$scratch/rules/"
  made=()
  for d in /dev/char /run/udev; do [ -d $d ] || made+=($d); done
  udev_test() {
    unshare -m bash -c '
      set -e
      mount --make-rprivate /
      for d in /dev/char /run/udev; do mkdir -p $d; mount -t tmpfs tmpfs $d; done
      mount --bind "$1" /etc/udev/rules.d
      mount --bind "$2" /usr/lib/udev/rules.d
      umockdev-run -d "$3" -- udevadm test "$4" 2>/dev/null' _ \
      "$scratch/rules" "$scratch/none" "$here/k510-and-other-mouse.umockdev" "$1"
  }
  k510=$(udev_test /sys/class/hidraw/hidraw1)
  other=$(udev_test /sys/class/hidraw/hidraw2)
  for d in "${made[@]}"; do rmdir "$d" 2>/dev/null || true; done
  grep -qx 'CURRENT_TAGS=.*:uaccess:.*' <<<"$k510" || fail "K510: no uaccess tag"
  grep -qx 'CURRENT_TAGS=.*:systemd:.*' <<<"$k510" || fail "K510: no systemd tag"
  grep -qx 'SYSTEMD_USER_WANTS=kestran-k510.service' <<<"$k510" || fail "K510: no user unit wanted"
  grep -q 'DEVPATH=.*046D:C077' <<<"$other" || fail "other mouse: udevadm test did not run"
  ! grep -qE 'TAGS=|SYSTEMD_USER_WANTS' <<<"$other" || fail "other mouse: tagged"
  ok "udev rule: uaccess and systemd for 18F8:1086, nothing for 046D:C077"
fi
echo "package: $checks checks passed"
