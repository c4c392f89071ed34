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
