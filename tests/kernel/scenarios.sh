#!/usr/bin/env bash
# Runs inside the kernel VM (see vm.sh), as root: the program on a uhid K510 that the kernel
# turned into a real hidraw node, found through the real sysfs, without udevd.
#   scenarios.sh DIST UHID-TOOL RESULTS REFERENCE
# REFERENCE holds the 21 reports `--apply 1` sends to the virtual mouse. One line per check goes
# to RESULTS/summary ("ok: ..." or "FAIL: ..."); the exit status counts the failures.
set -uo pipefail
dist=$1 tool=$2 out=$3 reference=$4
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QT_QPA_PLATFORM=offscreen
export QT_LOGGING_RULES="kestran.*.debug=true"
failures=0
pass() { echo "ok: $*" | tee -a "$out/summary"; }
fail() {
  echo "FAIL: $*" | tee -a "$out/summary"
  failures=$((failures + 1))
}
# wait_for SECONDS COMMAND...: true once COMMAND succeeds, false when SECONDS of wall time have
# passed (a deadline, not a count of tries: under TCG one try can take long).
wait_for() {
  local deadline=$((SECONDS + $1))
  shift
  while ((SECONDS < deadline)); do
    "$@" && return 0
    sleep 0.1
  done
  "$@"
}
# Every program run has a limit; a run past it is killed and counts as a failed run (status 124
# or 137). Generous: TCG on a busy machine is slow, a hang is what this catches.
run_limit=300
limited() { timeout --kill-after=10 "$run_limit" "$@"; }
# stop PID: SIGTERM, then SIGKILL if it has not ended within 30 s; reaps it either way.
stop() {
  local pid=$1 i
  kill "$pid" 2>/dev/null
  for ((i = 0; i < 300; i++)); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    echo "stop: $pid did not end within 30 s of SIGTERM, killing it"
    kill -9 "$pid" 2>/dev/null
  fi
  wait "$pid" 2>/dev/null
}
# The e2e tests' macro files (tests/e2e/macro_data.sh, staged beside this script).
source "$(dirname "$0")/macro_data.sh"
show() { sed 's/^/    | /' "$@" | tail -n 15; }

# The program's folder, copied once into memory; each scenario gets hard links to it with its
# own config.ini and macro files, in English.
base=$(mktemp -d /tmp/kvm-base-XXXXXX)
cp -r "$dist"/. "$base"/
fresh() {
  local w
  w=$(mktemp -d /tmp/kvm-prog-XXXXXX)
  cp -al "$base"/. "$w"/
  for f in config.ini Macro_EN.dat Macro_CN.dat; do
    rm -f "$w/$f"
    [ -f "$base/$f" ] && cp "$base/$f" "$w/$f"
  done
  chmod 755 "$w"
  sed -i -e 's/^CurConfig=.*/CurConfig=1/' -e 's/^VER_SEL=.*/VER_SEL=1/' "$w/config.ini"
  echo "$w"
}
cur_config() { sed -n '/^\[Init\]/,/^\[/ s/^CurConfig=//p' "$1/config.ini"; }
runtime() {
  local r
  r=$(mktemp -d /tmp/kvm-run-XXXXXX)
  chmod 700 "$r"
  echo "$r"
}

# The mouse.
mouse=$(mktemp -d /tmp/kvm-mouse-XXXXXX)
"$tool" "$mouse" >"$mouse/events" 2>&1 &
emulator=$!
has_node() { compgen -G "/dev/hidraw*" >/dev/null; }
wait_for 60 has_node || {
  fail "the uhid K510 became no hidraw node"
  show "$mouse/events"
  exit 1
}
# One command line to the emulator. Opening its FIFO for writing blocks for good once the
# emulator has died (no reader is left), so the write has a limit; a dead or stuck emulator
# ends the scenarios with one line instead of hanging until the VM's timeout.
send() {
  if ! kill -0 "$emulator" 2>/dev/null ||
    ! timeout 20 bash -c 'printf "%s\n" "$1" >"$2"' _ "$*" "$mouse/input"; then
    fail "the emulator took no \"$*\" (it has ended or stopped reading)"
    show "$mouse/events"
    echo "$failures failed"
    exit "$failures"
  fi
}
reports() { cut -d' ' -f2- "$mouse/reports.log" 2>/dev/null; }
count() { reports | wc -l; }
count_is_at_least() { [ "$(count)" -ge "$1" ]; }
# The reports after the first N.
reports_after() { reports | tail -n +$(($1 + 1)); }

# 1. --apply 1: the virtual mouse's 21 reports, byte for byte, through HIDIOCSFEATURE.
w=$(fresh)
before=$(count)
if limited "$w/kestran-k510" --apply 1 >"$w/out" 2>"$w/err" &&
  [ "$(reports_after "$before")" = "$(cat "$reference")" ]; then
  pass "--apply 1 sends the virtual mouse's 21 reports byte for byte"
else
  fail "--apply 1 on the kernel's hidraw node"
  show "$w/err"
  diff <(reports_after "$before") "$reference" | head -n 10
fi

# 2. The program running hidden (runtime folder A) on a profile with a multimedia key on slot 4
# (code 24, volume up) and user macro 2 on slot 3 (code 43).
wa=$(fresh)
sed -i -e '/^\[Config1\]/,/^\[/ s/^K3=.*/K3=43/' -e '/^\[Config1\]/,/^\[/ s/^K4=.*/K4=24/' \
  "$wa/config.ini"
three_macros >"$wa/Macro_EN.dat"
rta=$(runtime)
before=$(count)
XDG_RUNTIME_DIR=$rta "$wa/kestran-k510" --hidden >"$rta/out" 2>"$rta/err" &
app=$!
running() { kill -0 "$app" 2>/dev/null; }
if wait_for 180 count_is_at_least $((before + 21)); then
  pass "--hidden starts and uploads its profile"
else
  fail "--hidden start ($(($(count) - before)) reports)"
  show "$rta/err"
fi

# Reports of other IDs (mouse, keyboard) and a report too short for ID 6 reach no action; the
# multimedia press after them is the next report.
before=$(count)
send "01 00 F5 01 00 00 00"
send "02 00 00 F5 01 00 00 00 00"
send "06 F5 01"
send "06 F4 01 00 00 00 00 00"
send "06 F4 80 00 00 00 00 00"
# The half second after the first report is a window in which a stray second one would show.
if wait_for 60 count_is_at_least $((before + 1)) && sleep 0.5 && [ "$(count)" -eq $((before + 1)) ] &&
  [ "$(reports_after "$before" | cut -c1-11)" = "07 17 00 E9" ]; then
  pass "only full reports of ID 6 act: volume up went out as 07 17 00 E9"
else
  fail "other report IDs and the multimedia key"
  reports_after "$before" | head -n 5
fi
if dmesg | grep -q "Event data for report 6 was too short"; then
  pass "the kernel dropped the short report 06 F5 01"
else
  fail "no kernel line for the short report"
fi

# The macro: six reports with at least each step's delay between them.
before=$(count)
send "06 F5 01 00 00 00 00 00"
send "06 F5 80 00 00 00 00 00"
if wait_for 60 count_is_at_least $((before + 6)); then
  played=$(reports_after "$before" | head -n 6 | cut -c1-11)
  expected=$'07 15 04 00\n07 15 00 00\n07 16 00 FE\n07 16 00 FF\n07 16 00 FF\n07 15 00 00'
  mapfile -t t < <(tail -n +$((before + 1)) "$mouse/reports.log" | head -n 6 | cut -d' ' -f1)
  delays=(30 30 20 20 10)
  timing=ok
  for i in 0 1 2 3 4; do
    gap=$((t[i + 1] - t[i]))
    [ $gap -ge $((delays[i] * 1000)) ] || timing="step $i took $gap us, less than ${delays[i]} ms"
  done
  if [ "$played" = "$expected" ] && [ "$timing" = ok ]; then
    pass "the macro plays its six reports with their delays (gaps: $(for i in 0 1 2 3 4; do printf '%s ' $(((t[i + 1] - t[i]) / 1000)); done)ms)"
  else
    fail "macro playback: $timing"$'\n'"$played"
  fi
else
  fail "macro playback: $(($(count) - before)) reports"
fi

# A report the mouse answers with an error is one failed report, not a removal: the running
# program counts it, sends the rest, and goes on acting on presses.
before=$(count)
send "fail 1"
XDG_RUNTIME_DIR=$rta limited "$wa/kestran-k510" --apply 1 >"$rta/apply-out" 2>"$rta/apply-err"
rc=$?
if [ $rc -eq 1 ] && grep -q "1 of 21 reports could not be sent" "$rta/apply-err" &&
  [ "$(count)" -eq $((before + 21)) ]; then
  pass "a refused report during --apply through the running copy: 1 of 21 failed, all 21 tried"
else
  fail "refused report through the running copy (exit $rc, $(($(count) - before)) reports)"
  show "$rta/apply-err" "$rta/apply-out"
fi
before=$(count)
send "06 F4 01 00 00 00 00 00"
if wait_for 60 count_is_at_least $((before + 1)) && running; then
  pass "the running copy still acts after the refused report"
else
  fail "the running copy ended or stopped acting after a refused report"
  show "$rta/err"
fi

# A mouse that stops answering: the kernel gives each feature report up after 5 s. The running
# copy's user-interface thread stays free while the upload goes on (it answers a request of
# its own at once), and --apply waits for the real result: all 21 reports failed.
# The upload takes some 105 s in which the mouse answers nothing: the starts that must send
# nothing run meanwhile, and the upload's 21 reports are to be all that reached the mouse.
before=$(count)
send silent
XDG_RUNTIME_DIR=$rta "$wa/kestran-k510" --apply 1 >"$rta/silent-out" 2>"$rta/silent-err" &
applying=$!
answers_at_once() {
  timeout 10 /usr/bin/python3 - "$rta/kestran-k510.socket" <<'PY'
import socket, sys
s = socket.socket(socket.AF_UNIX)
s.settimeout(2)
s.connect(sys.argv[1])
s.sendall(b"apply 9\n")
sys.exit(0 if s.recv(64).startswith(b"error bad request") else 1)
PY
}
if wait_for 60 count_is_at_least $((before + 1)) && answers_at_once; then
  pass "a silent mouse leaves the running copy's user-interface thread free during the upload"
else
  fail "the running copy did not answer while a silent mouse held its upload"
fi
# A second copy from another runtime folder meets the lock on the node.
wb=$(fresh)
rtb=$(runtime)
XDG_RUNTIME_DIR=$rtb limited "$wb/kestran-k510" --apply 2 >"$rtb/out" 2>"$rtb/err"
rc=$?
if [ $rc -eq 1 ] && [ "$(grep -c 'already driven' "$rtb/err")" -eq 1 ] &&
  [ "$(cur_config "$wb")" = 1 ]; then
  pass "--apply of a second copy: the already-driven text, exit 1, CurConfig unchanged"
else
  fail "--apply of a second copy (exit $rc, CurConfig $(cur_config "$wb"))"
  show "$rtb/err" "$rtb/out"
fi
XDG_RUNTIME_DIR=$rtb limited "$wb/kestran-k510" --hidden >"$rtb/out" 2>"$rtb/err"
rc=$?
if [ $rc -eq 1 ] && [ "$(grep -c 'already driven' "$rtb/err")" -eq 1 ]; then
  pass "--hidden of a second copy: the already-driven text once, exit 1"
else
  fail "--hidden of a second copy (exit $rc)"
  show "$rtb/err"
fi

# A user who may not open the root-only node: every start gives the access text once.
w=$(fresh)
rt=$(runtime)
chown 65534:65534 "$w" "$w"/config.ini "$w"/Macro_*.dat "$rt"
nobody() { limited setpriv --reuid=65534 --regid=65534 --clear-groups env HOME="$rt" XDG_RUNTIME_DIR="$rt" "$@"; }
nobody "$w/kestran-k510" --apply 2 >"$rt/out" 2>"$rt/err"
rc=$?
if [ $rc -eq 1 ] && [ "$(grep -c 'may not open' "$rt/err")" -eq 1 ] && grep -q udevadm "$rt/err" &&
  ! grep -q "could not be sent" "$rt/err" "$rt/out" && [ "$(cur_config "$w")" = 1 ]; then
  pass "--apply without access to the node: the access text, exit 1, CurConfig unchanged"
else
  fail "--apply without access (exit $rc, CurConfig $(cur_config "$w"))"
  show "$rt/err" "$rt/out"
fi
nobody "$w/kestran-k510" --hidden >"$rt/out" 2>"$rt/err"
rc=$?
if [ $rc -eq 1 ] && [ "$(grep -c 'may not open' "$rt/err")" -eq 1 ] && grep -q udevadm "$rt/err"; then
  pass "--hidden without access: the access text once, exit 1"
else
  fail "--hidden without access (exit $rc)"
  show "$rt/err"
fi
# The window start shows the text in a box (which stays open here) and prints it once.
nobody "$w/kestran-k510" >"$rt/out" 2>"$rt/err" &
boxed=$!
if wait_for 120 grep -q udevadm "$rt/err" && [ "$(grep -c 'may not open' "$rt/err")" -eq 1 ]; then
  pass "the window start without access prints the access text once"
else
  fail "the window start without access"
  show "$rt/err"
fi
stop "$boxed"

if timeout 200 tail --pid=$applying -f /dev/null; then
  wait $applying
  rc=$?
  if [ $rc -eq 1 ] && grep -q "21 of 21 reports could not be sent" "$rta/silent-err"; then
    pass "--apply to a silent mouse through the running copy: reported as failed (exit 1)"
  else
    fail "--apply to a silent mouse: exit $rc"
    show "$rta/silent-err" "$rta/silent-out"
  fi
else
  fail "--apply to a silent mouse did not end"
  kill -9 $applying
fi
if [ "$(count)" -eq $((before + 21)) ]; then
  pass "the starts during the silent upload sent nothing: its 21 reports were all the mouse got"
else
  fail "$(($(count) - before)) reports reached the mouse during the silent upload, not its 21"
fi
send ok

# UHID_DESTROY: no udevd here, so the failed read alone tells of the removal. The program ends
# as on unplug (exit 0), and its CPU time shows it did not spin before that.
cpu() { awk '{ print $14 + $15 }' "/proc/$app/stat" 2>/dev/null; }
ticks=$(cpu)
send unplug
ended() { ! running; }
if wait_for 120 ended; then
  wait "$app"
  rc=$?
  if [ $rc -eq 0 ] && grep -q "the mouse is gone" "$rta/err"; then
    pass "UHID_DESTROY ends the running program as an unplug does (exit 0)"
  else
    fail "after UHID_DESTROY the program ended with $rc"
    show "$rta/err"
  fi
else
  fail "the program did not end after UHID_DESTROY (CPU ticks $ticks -> $(cpu))"
  show "$rta/err"
  stop "$app"
fi

# The same refusal without a running copy: the upload goes on after the failed report.
send plug
if ! wait_for 60 has_node; then
  fail "after plug the uhid K510 became no hidraw node again"
  show "$mouse/events"
  echo "$failures failed"
  exit "$failures"
fi
w=$(fresh)
before=$(count)
send "fail 1"
limited "$w/kestran-k510" --apply 1 >"$w/out" 2>"$w/err"
rc=$?
if [ $rc -eq 1 ] && grep -q "1 of 21 reports could not be sent" "$w/err" &&
  [ "$(count)" -eq $((before + 21)) ]; then
  pass "--apply with a refused report: all 21 tried, 1 counted as failed, exit 1"
else
  fail "--apply with a refused report (exit $rc, $(($(count) - before)) reports)"
  show "$w/err"
fi

send quit
emulator_ended() { ! kill -0 "$emulator" 2>/dev/null; }
wait_for 30 emulator_ended || { echo "the emulator did not end on quit, killing it"; stop "$emulator"; }
cp "$mouse/events" "$out/uhid-events.log"
echo "$failures failed"
exit "$failures"
