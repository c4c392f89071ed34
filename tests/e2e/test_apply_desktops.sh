#!/usr/bin/env bash
# `--apply` runs without a GUI application object: on every desktop setting it sends the
# profile and exits 0, without a display (a login script, the autostart before the desktop).
source "$(dirname "$0")/lib.sh"
work=$(copy_program)
mouse=$(mktemp -d /tmp/kestran-e2e-mouse-XXXXXX)
home=$(mktemp -d /tmp/kestran-e2e-home-XXXXXX)
# Profile 1, English, 7 wheel lines (WHEEL_SPEED 6).
sed -i -e 's/^CurConfig=.*/CurConfig=1/' -e 's/^VER_SEL=.*/VER_SEL=1/' \
  -e '/^\[Config1\]/,/^\[/ s/^WHEEL_SPEED=.*/WHEEL_SPEED=6/' "$work/config.ini"
mkdir -p "$home/config"
printf '[KDE]\nWheelScrollLines=3\n' >"$home/config/kdeglobals"
export KESTRAN_VIRTUAL_MOUSE=$mouse XDG_CONFIG_HOME=$home/config GSETTINGS_BACKEND=memory
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS

reports() { { cut -d' ' -f2- "$mouse/reports.log" 2>/dev/null || true; } | wc -l; }
for desktop in "" GNOME KDE; do
  before=$(reports)
  rc=0
  out=$(XDG_CURRENT_DESKTOP=$desktop timeout 30 "$work/kestran-k510" --apply 1 2>&1) || rc=$?
  [ $rc -eq 0 ] || fail "desktop '$desktop': exit status $rc: $out"
  grep -q '^Profile 1 sent to the Tavrin K510\.$' <<<"$out" || fail "desktop '$desktop': $out"
  [ "$(reports)" -eq $((before + 21)) ] || fail "desktop '$desktop': $(($(reports) - before)) reports"
done
# KDE: the profile's wheel lines are the desktop's now (--apply leaves what the upload set).
grep -qx 'WheelScrollLines=7' "$home/config/kdeglobals" ||
  fail "KDE's wheel lines: $(cat "$home/config/kdeglobals")"
echo "ok: --apply on every desktop"
