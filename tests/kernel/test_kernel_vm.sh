#!/usr/bin/env bash
# The program on the real Linux HID core: Debian's kernel under QEMU runs scenarios.sh on a uhid
# K510 (tools/uhid-k510). One VM boot for all scenarios.
#   tests/kernel/test_kernel_vm.sh BUILD-DIR
# Skipped (exit 77) only when the kernel package cannot be fetched.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
dist=$build/dist
tool=$build/tools/uhid-k510/kestran-uhid-k510
kernel=$build/kernel
results=$build/kernel-results
[ -x "$dist/kestran-k510" ] && [ -x "$tool" ] || { echo "FAIL: build dist and kestran-uhid-k510 first"; exit 1; }

status=0
"$here/fetch_kernel.sh" "$kernel" || status=$?
if [ $status -eq 3 ]; then
  echo "SKIPPED: kernel tests: the Debian kernel package (apt-get download of linux-image-amd64's kernel) could not be fetched"
  exit 77
fi
[ $status -eq 0 ] || { echo "FAIL: unpacking the kernel"; exit 1; }

rm -rf "$results"
mkdir -p "$results"
# What --apply 1 sends to the virtual mouse, to compare with what reaches the kernel.
work=$(mktemp -d /tmp/kestran-kernel-ref-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/dist" "$work/mouse" "$work/run"
chmod 700 "$work/run"
cp -r "$dist"/. "$work/dist"/
sed -i 's/^CurConfig=.*/CurConfig=1/; s/^VER_SEL=.*/VER_SEL=1/' "$work/dist/config.ini"
ASAN_OPTIONS=detect_leaks=0 KESTRAN_VIRTUAL_MOUSE=$work/mouse XDG_RUNTIME_DIR=$work/run \
  timeout --kill-after=10 120 "$work/dist/kestran-k510" --apply 1 >/dev/null || { echo "FAIL: --apply 1 on the virtual mouse"; exit 1; }
cut -d' ' -f2- "$work/mouse/reports.log" >"$results/reference.txt"
[ "$(wc -l <"$results/reference.txt")" -eq 21 ] || { echo "FAIL: the reference has no 21 reports"; exit 1; }

# The guest has /tmp and /run of its own and sees the results share wherever the build lies:
# the program and the emulator go to it.
mkdir -p "$results/stage/dist"
cp -r "$dist"/. "$results/stage/dist"/
cp "$tool" "$results/stage/"
cp "$here/../e2e/macro_data.sh" "$results/"  # sourced by the scenarios
status=0
"$here/vm.sh" "$kernel" "$results" "$here/scenarios.sh" /kvm-results/stage/dist \
  "/kvm-results/stage/$(basename "$tool")" /kvm-results /kvm-results/reference.txt || status=$?
cat "$results/summary" 2>/dev/null || true
if [ $status -ne 0 ]; then
  echo "FAIL: the kernel scenarios ($status); logs in $results"
  tail -n 30 "$results/guest.log" 2>/dev/null || true
  exit 1
fi
grep -q '^FAIL' "$results/summary" && exit 1
echo "ok: $(grep -c '^ok' "$results/summary") kernel scenarios passed"
