# Helpers for end-to-end tests: a private Xvfb, windows found by name, screenshots.
# Each test script sources this file; $DIST is the portable program folder.
set -euo pipefail
DIST=${1:?usage: test_x.sh DIST_DIR}
E2E_OUT=${E2E_OUT:-$(mktemp -d /tmp/kestran-e2e-XXXXXX)}
PIDS=()
# A private runtime folder: the program's single-instance lock does not meet a running copy's.
XDG_RUNTIME_DIR=$(mktemp -d /tmp/kestran-e2e-run-XXXXXX)
export XDG_RUNTIME_DIR

cleanup() {
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
}
trap cleanup EXIT

# KESTRAN_XVFB_DISPLAYS lists the display numbers to try (default 150..250).
start_xvfb() {
  local n
  for n in ${KESTRAN_XVFB_DISPLAYS:-$(seq 150 250)}; do
    [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ] && continue
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    PIDS+=($!)
    export DISPLAY=":$n"
    for _ in $(seq 100); do
      xdotool getdisplaygeometry >/dev/null 2>&1 && return 0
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

screenshot() {
  xwd -root -silent | /usr/bin/convert xwd:- "$E2E_OUT/$1.png"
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

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
