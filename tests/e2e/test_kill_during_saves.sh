#!/usr/bin/env bash
# Killing the program while it saves never damages config.ini: the virtual mouse reports DPI
# stages of a button that follows them, the program writes DPI_LEVEL on every report, and it
# is killed at a random moment, in turn with SIGKILL, SIGTERM, SIGINT and SIGHUP. After each
# kill config.ini holds every section and key it had. The end signals end it in order: status
# 0 and no temporary file of ours left at all (the end waits for the save under way). After
# SIGKILL the next start removes what was left.
# Usage: test_kill_during_saves.sh DIST [KILLS] (default 30).
source "$(dirname "$0")/lib.sh"
kills=${2:-30}
start_xvfb
work=$(copy_program)
# Profile 1; its slot 5 keeps the mouse's own DPI function (code 6), which follows the stage.
sed -i -e 's/^CurConfig=.*/CurConfig=1/' -e '/^\[Config1\]/,/^\[/ s/^K5=.*/K5=6/' \
  "$work/config.ini"

# "section/key" of every key line, in file order.
keys() { awk '/^\[/ { s = $0 } /=/ { sub(/=.*/, ""); print s "/" $0 }' "$1" | tr -d '\r'; }
expected_keys=$(keys "$work/config.ini")
[ "$(echo "$expected_keys" | wc -l)" -gt 300 ] || fail "the shipped config.ini looks too small"
temps() { find "$work" -maxdepth 1 -name '.kestran-??????' | wc -l; }
no_temps() { [ "$(temps)" -eq 0 ]; }

app=""
writer=""
# The start's own save: config.ini replaced (another inode or time) since SINCE.
saved_since() { [ "$(stat -c '%i %y' "$work/config.ini")" != "$1" ]; }
start() {
  local since
  since=$(stat -c '%i %y' "$work/config.ini")
  mouse=$(mktemp -d /tmp/kestran-e2e-mouse-XXXXXX)
  KESTRAN_VIRTUAL_MOUSE=$mouse "$work/kestran-k510" 2>>"$E2E_OUT/kill-test-stderr.log" &
  app=$!
  PIDS+=($app)
  # Started and uploaded: the 21 reports of the upload are out, then its save.
  for _ in $(seq 400); do
    if [ "$(cat "$mouse/reports.log" 2>/dev/null | wc -l)" -ge 21 ]; then
      wait_until 30 saved_since "$since" || fail "no save after the upload"
      return 0
    fi
    kill -0 $app 2>/dev/null || fail "the program ended at start"
    sleep 0.05
  done
  fail "no upload within 20 s"
}

signals=(KILL TERM INT HUP)
left_behind=0
saved=0  # kills after which config.ini had been replaced (a new inode) during the stream
for i in $(seq "$kills"); do
  start
  # The start's saves may still run: a stale file would stay.
  wait_until 30 no_temps || fail "start $i: temporary files remain after the start"
  inode=$(stat -c %i "$work/config.ini")
  # DPI stage reports as fast as they go; each one is a save.
  (while :; do echo "06 F6 0$((RANDOM % 6)) 00 00 00 00 00"; sleep 0.002; done > "$mouse/input") 2>/dev/null &
  writer=$!
  PIDS+=($writer)
  sleep "0.$((RANDOM % 400 + 50))"  # the random moment of the kill
  signal=${signals[$((i % ${#signals[@]}))]}
  kill -"$signal" $app
  rc=0
  wait_exit $app 30 || rc=$?
  kill $writer 2>/dev/null || true
  wait $writer 2>/dev/null || true
  if [ "$signal" != KILL ]; then
    [ $rc -eq 0 ] || fail "kill $i: SIG$signal: exit status $rc"
    [ "$(temps)" -eq 0 ] || fail "kill $i: SIG$signal left a temporary file: $(ls -A "$work" | tr "\n" " ")"
  elif [ $rc -eq 124 ]; then
    fail "kill $i: still running after SIGKILL"
  fi
  [ "$(keys "$work/config.ini")" = "$expected_keys" ] || fail "kill $i: config.ini lost keys"
  level=$(sed -n '/^\[Config1\]/,/^\[/ s/^DPI_LEVEL=//p' "$work/config.ini" | tr -d '\r')
  [[ "$level" =~ ^[0-5]$ ]] || fail "kill $i: DPI_LEVEL is '$level'"
  [ "$(stat -c %i "$work/config.ini")" = "$inode" ] || saved=$((saved + 1))
  left_behind=$((left_behind + $(temps)))
  rm -rf "$mouse"
done
# The last kill's leftovers go at the next start too.
start
wait_until 30 no_temps || fail "temporary files remain after the last start"
kill $app
[ $saved -gt 0 ] || fail "no save happened while the stage reports came in"
echo "ok: $kills kills, at least $saved of them while saves ran, config.ini intact every time;" \
  "$left_behind temporary files left by kills, all removed at the next start"
