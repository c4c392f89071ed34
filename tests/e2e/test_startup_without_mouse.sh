#!/usr/bin/env bash
# Without a mouse the program shows one message box, runs ExitDriver and exits with code 0.
source "$(dirname "$0")/lib.sh"
if has_k510; then echo "a K510 is plugged in: nothing to check"; exit 0; fi
start_xvfb
work=$(copy_program)
unset KESTRAN_VIRTUAL_MOUSE
"$work/kestran-k510" &
app=$!
PIDS+=($app)
box=$(wait_window "kestran-k510") || fail "no message box"
screenshot startup-message
xdotool windowfocus --sync "$box" key Return
rc=0
wait_exit $app 10 || rc=$?
[ $rc -eq 0 ] || fail "exit code $rc"
# A second message box would have kept the program running.
echo "ok: one message, exit code 0 (screenshot in $E2E_OUT)"
