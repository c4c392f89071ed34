# Helpers for end-to-end tests: a private Xvfb, windows found by name, screenshots.
# Each test script sources this file; $DIST is the portable program folder.
set -euo pipefail
DIST=${1:?usage: test_x.sh DIST_DIR}
E2E_OUT=${E2E_OUT:-$(mktemp -d /tmp/kestran-e2e-XXXXXX)}
PIDS=()
# A private runtime folder: the program's single-instance lock does not meet a running copy's.
XDG_RUNTIME_DIR=$(mktemp -d /tmp/kestran-e2e-run-XXXXXX)
export XDG_RUNTIME_DIR

# copy_program: a fresh copy of the portable program to run and change; prints its folder.
copy_program() {
  local dir
  dir=$(mktemp -d /tmp/kestran-e2e-dist-XXXXXX)
  cp -r "$DIST"/. "$dir"/
  echo "$dir"
}

cleanup() {
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
  [ -z "${SCREEN_GRABS:-}" ] || rm -rf "$SCREEN_GRABS"
}
trap cleanup EXIT

# start_xvfb [WxHxD]: a private X server, 1280x1024x24 unless given, on the first free display
# of KESTRAN_XVFB_DISPLAYS (default :150 to :250).
start_xvfb() {
  local n size=${1:-1280x1024x24}
  for n in ${KESTRAN_XVFB_DISPLAYS:-$(seq 150 250)}; do
    [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ] && continue
    Xvfb ":$n" -screen 0 "$size" -nolisten tcp >/dev/null 2>&1 &
    local pid=$!
    PIDS+=($pid)
    export DISPLAY=":$n"
    for _ in $(seq 100); do
      # Ours only: a test starting beside this one may have taken the same number first (then
      # our server ends at once and the other's answers).
      kill -0 "$pid" 2>/dev/null || break
      if xdotool getdisplaygeometry >/dev/null 2>&1; then
        [ "$(tr -d ' \n' <"/tmp/.X$n-lock" 2>/dev/null)" = "$pid" ] && return 0
        break
      fi
      sleep 0.05
    done
  done
  echo "could not start Xvfb" >&2
  return 1
}

# wait_window NAME [SECONDS]: prints the id of the first visible window whose name matches.
wait_window() {
  local name=$1 seconds=${2:-15} id
  for _ in $(seq $((seconds * 10))); do
    id=$(xdotool search --onlyvisible --name "$name" 2>/dev/null | head -n1 || true)
    if [ -n "$id" ]; then echo "$id"; return 0; fi
    sleep 0.1
  done
  echo "no window named '$name' appeared" >&2
  return 1
}

# start_openbox: the openbox window manager on $DISPLAY, waited for until it names itself on
# the root window; started once more if it ended on the way (its log: $E2E_OUT/openbox.log).
start_openbox() {
  local try pid
  for try in 1 2; do
    openbox >>"$E2E_OUT/openbox.log" 2>&1 &
    pid=$!
    PIDS+=($pid)
    if wait_until 60 bash -c "xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'"; then
      return 0
    fi
    kill -0 "$pid" 2>/dev/null && break
    echo "openbox ended on its start (try $try): $(tail -n 3 "$E2E_OUT/openbox.log")" >&2
  done
  echo "no openbox: $(tail -n 5 "$E2E_OUT/openbox.log")" >&2
  return 1
}

screenshot() {
  /usr/bin/import -window root "$E2E_OUT/$1.png"
}

# ms_to_next_line FILE LINES CMD...: runs CMD and prints the milliseconds from just before it
# until FILE holds more than LINES lines (polled every 2 ms, for at most 30 s). Gives the figure
# "focus change -> first report" when CMD moves the focus and FILE is the virtual mouse's log.
ms_to_next_line() {
  local file=$1 lines=$2 t0 deadline=$((SECONDS + 30))
  shift 2
  t0=$(date +%s%N)
  "$@" || return 1
  until [ "$(wc -l <"$file")" -gt "$lines" ]; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.002
  done
  echo $((($(date +%s%N) - t0) / 1000000))
}

# wait_until SECONDS CMD...: runs CMD every 50 ms until it succeeds; fails after SECONDS.
wait_until() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.05
  done
}

# wait_output SECONDS CMD...: prints CMD's first non-empty output, polling as wait_until does.
wait_output() {
  local deadline=$((SECONDS + $1)) out
  shift
  while :; do
    out=$("$@" 2>/dev/null || true)
    if [ -n "$out" ]; then echo "$out"; return 0; fi
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.05
  done
}

# wait_exit PID SECONDS: the process's exit code, or 124 when it is still running.
wait_exit() {
  local pid=$1 seconds=$2
  for _ in $(seq $((seconds * 20))); do
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid" && return 0 || return $?
    fi
    sleep 0.05
  done
  return 124
}

has_k510() {
  grep -qi '^HID_ID=.*:000018F8:00001086$' /sys/class/hidraw/*/device/uevent 2>/dev/null
}

# fail MESSAGE: ends the test; what the program logged and the screen go with it.
fail() {
  echo "FAIL: $*" >&2
  if [ -s "$E2E_OUT/app.log" ]; then
    echo "the program's last lines ($E2E_OUT/app.log):" >&2
    tail -n 20 "$E2E_OUT/app.log" | sed 's/^/    | /' >&2
  fi
  if [ -n "${DISPLAY:-}" ] && /usr/bin/import -window root "$E2E_OUT/failure.png" 2>/dev/null; then
    echo "the screen: $E2E_OUT/failure.png" >&2
  fi
  exit 1
}
