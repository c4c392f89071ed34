# Helpers for the tray tests: a private session bus and the tray icon's menu. Source after
# lib.sh and window_lib.sh.

# start_session_bus: a private session bus for this test only (never the machine's own).
start_session_bus() {
  local out
  out=$(mktemp /tmp/kestran-e2e-bus-XXXXXX)
  dbus-daemon --session --nofork --nopidfile --print-address=1 >"$out" 2>/dev/null &
  PIDS+=($!)
  for _ in $(seq 100); do
    if [ -s "$out" ]; then
      DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$out")
      export DBUS_SESSION_BUS_ADDRESS
      return 0
    fi
    sleep 0.05
  done
  fail "no private session bus"
}

# wait_gone PID SECONDS: fails unless the process ends within SECONDS.
wait_gone() {
  local code=0
  wait_exit "$1" "$2" || code=$?
  [ "$code" -ne 124 ] || fail "process $1 still runs ${2}s later"
}

# is_viewable WID: the window is mapped and shown.
is_viewable() {
  xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'
}

# start_before_tray: the English program (see english_program) starts while no tray is there;
# sets app and win. Closing then leaves the window where it can be reached (minimised; without
# a window manager it stays mapped), never hidden for good.
start_before_tray() {
  QT_LOGGING_RULES="kestran.*.debug=true" KESTRAN_VIRTUAL_MOUSE="$vm" "$work/kestran-k510" \
    2>"$E2E_OUT/app.log" &
  app=$!
  PIDS+=($app)
  win=$(wait_window "KESTRAN Gaming Mouse" 60) || fail "no main window"
  press_region "$win" "$main_ini" 13
  sleep 1  # nothing to wait for: a window in which a wrong hide would show
  is_viewable "$win" || fail "closing without a tray hid the window"
}

# The program's XEmbed icon in trayer's panel (a window id in hex), or nothing.
tray_icon() {
  xwininfo -root -tree 2>/dev/null |
    awk '/"panel": \("panel" "trayer"\)/ { p = 1 } p && /"kestran-k510": \("kestran-k510"/ { print $1; exit }'
}
has_icon() { [ -n "$(tray_icon)" ]; }
# The centre of the icon window $icon while it is shown, or nothing.
icon_centre() {
  xwininfo -id "$icon" 2>/dev/null | awk '/Absolute upper-left X/ { x = $4 }
    /Absolute upper-left Y/ { y = $4 } /Width/ { w = $2 } /Height/ { h = $2 }
    /Map State: IsViewable/ { v = 1 } END { if (v) print x + int(w / 2), y + int(h / 2) }'
}
# trayer grows its panel to the left once the icon is in: the icon moves with it.
icon_settled() {
  local before
  before=$(icon_centre)
  sleep 0.2  # the interval of the stillness check
  [ -n "$before" ] && [ "$(icon_centre)" = "$before" ]
}
