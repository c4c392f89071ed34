#!/usr/bin/env bash
# The real program under a private Xvfb on the virtual mouse:
# - CPU time it uses over SECONDS idle with its window shown, then hidden (the skin's cancel and
#   hide button), from /proc/PID/stat;
# - the spread of its reaction to a multimedia-key press (p95 - min over 150 presses written to
#   DIR/input, each against the log time of the report it causes);
# - its resident memory after start-up.
# Goals: idle CPU <= 0.2 % of one core, p95 - min <= 0.6 ms.
# Usage: bench/running_program.sh DIST_DIR [SECONDS, default 15]
dist=${1:?usage: running_program.sh DIST_DIR [SECONDS]}
seconds=${2:-15}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../tests/e2e/lib.sh" "$dist"
source "$here/../tests/e2e/window_lib.sh"
start_xvfb
work=$(mktemp -d /tmp/kestran-bench-dist-XXXXXX)
vm="$work/vm"
mkdir -p "$vm"
cp -r "$DIST"/. "$work"/
sed -i 's/^VER_SEL=.*/VER_SEL=1/' "$work/config.ini"
# Slot 0 sends Volume Increment (code 24) in the current profile.
profile=$(ini_value "$work/config.ini" Init CurConfig)
sed -i "/^\[Config${profile:-0}\]/,/^\[/ s/^K0=.*/K0=24/" "$work/config.ini"

KESTRAN_VIRTUAL_MOUSE="$vm" "$work/kestran-k510" 2>"$work/stderr.log" &
app=$!
PIDS+=($app)
win=$(wait_window "KESTRAN Gaming Mouse") || fail "no main window"
sleep 2
rss=$(awk '/VmRSS/ { print $2 }' /proc/$app/status)

# Nanoseconds on a CPU of all the program's threads (schedstat is finer than the clock ticks
# of /proc/PID/stat).
cpu_ns() { cat /proc/$app/task/*/schedstat | awk '{ s += $1 } END { printf "%d", s }'; }
idle_percent() {
  local before after
  before=$(cpu_ns)
  sleep "$seconds"
  after=$(cpu_ns)
  python3 -c "print(f'{100.0 * ($after - $before) / 1e9 / $seconds:.4f}')"
}

shown=$(idle_percent)
click_region "$win" "$work/skins/INI_EN/skin_main_en.ini" 2
sleep 1
xdotool search --onlyvisible --name "KESTRAN Gaming Mouse" >/dev/null 2>&1 && fail "window still shown"
hidden=$(idle_percent)

spread=$(python3 - "$vm" <<'PY'
import os, sys, time
vm = sys.argv[1]
log = os.path.join(vm, "reports.log")
fifo = os.open(os.path.join(vm, "input"), os.O_WRONLY)
def lines():
    with open(log) as f:
        return f.read().splitlines()
# Presses at uneven gaps; the log is read once afterwards, so the measuring side stays quiet.
before = len(lines())
pressed = []
for i in range(150):
    pressed.append(time.monotonic_ns() // 1000)
    os.write(fifo, b"06 F1 01 00 00 00 00 00\n")
    time.sleep(0.006 + (i * 7919 % 10) / 1000.0)
time.sleep(0.5)
got = lines()[before:]
# Each press's report against its press time, plus a constant: the offset of the two clocks.
lat = [int(line.split()[0]) - t for line, t in zip(got, pressed)]
lat.sort()
p95 = lat[int(len(lat) * 0.95)]
print(f"{(p95 - lat[0]) / 1000.0:.3f} {(lat[len(lat) // 2] - lat[0]) / 1000.0:.3f} {len(lat)}")
PY
)
read -r jitter median_over_min presses <<<"$spread"
kill "$app"
printf 'resident memory after start-up  %6.1f MB                      goal <= 60 MB\n' "$(python3 -c "print($rss / 1024)")"
printf 'idle CPU over %s s, shown      %7s %% of one core           goal <= 0.2 %%\n' "$seconds" "$shown"
printf 'idle CPU over %s s, hidden     %7s %% of one core           goal <= 0.2 %%\n' "$seconds" "$hidden"
printf 'press reaction spread           %7s ms p95 - min (median - min %s ms, %s presses)   goal <= 0.6 ms\n' \
  "$jitter" "$median_over_min" "$presses"
rm -rf "$work"
