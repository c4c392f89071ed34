#!/usr/bin/env bash
# The command line as a table: output and exit status of each option, with and without the
# (virtual) mouse and with and without a running instance.
source "$(dirname "$0")/lib.sh"
work=$(copy_program)
sed -i -e 's/^CurConfig=.*/CurConfig=1/' -e 's/^VER_SEL=.*/VER_SEL=1/' "$work/config.ini"
bin=$work/kestran-k510
out=$(mktemp -d /tmp/kestran-e2e-cli-XXXXXX)

# run NAME STATUS STDOUT_PATTERN STDERR_PATTERN ARGS...: runs without a display; empty
# patterns mean that stream must be empty.
run() {
  local name=$1 status=$2 stdout=$3 stderr=$4 rc=0
  shift 4
  timeout 20 "$bin" "$@" >"$out/$name.out" 2>"$out/$name.err" || rc=$?
  [ $rc -eq "$status" ] || fail "$name: exit status $rc, expected $status ($(cat "$out/$name.err"))"
  check "$name" out "$stdout"
  check "$name" err "$stderr"
}
check() {
  local name=$1 stream=$2 pattern=$3
  if [ -z "$pattern" ]; then
    [ ! -s "$out/$name.$stream" ] || fail "$name: unexpected std$stream: $(cat "$out/$name.$stream")"
  else
    grep -qE -- "$pattern" "$out/$name.$stream" || fail "$name: std$stream lacks '$pattern': $(cat "$out/$name.$stream")"
  fi
}
reports() { cut -d' ' -f2- "$1/reports.log" 2>/dev/null | wc -l; }
curconfig() { sed -n '/^\[Init\]/,/^\[/ s/^CurConfig=//p' "$work/config.ini"; }

# Options that need neither display nor mouse.
unset DISPLAY WAYLAND_DISPLAY
run help 0 '--apply +Send profile N' '' --help
run version 0 '^kestran-k510 [0-9]+\.[0-9]+\.[0-9]+$' '' --version
run unknown 2 '' "^Unknown option '--bogus'\.$" --bogus
run bad-profile 2 '' "'9' is not a profile" --apply 9
run apply-hidden 2 '' 'cannot be combined' --apply --hidden
[ "$(wc -l <"$out/unknown.err")" -eq 2 ] || fail "unknown: more than the message and the hint"
# Without XDG_RUNTIME_DIR (cron, a bare ssh login) stderr holds our lines only, not Qt's
# complaint about the variable: here, in the failed --apply below and in apply-current.
no_runtime=$(mktemp -d /tmp/kestran-e2e-tmp-XXXXXX)
XDG_RUNTIME_DIR='' TMPDIR=$no_runtime run bad-number 2 '' "^'9' is not a profile" --apply 9
XDG_RUNTIME_DIR='' TMPDIR=$no_runtime run bad-text 2 '' "^'abc' is not a profile" --apply abc
for name in bad-number bad-text; do
  [ "$(wc -l <"$out/$name.err")" -eq 2 ] || fail "$name: more than the message and the hint"
done

# Without a mouse (hidraw, no K510): --apply and --hidden fail with one line, no dialog.
if ! has_k510; then
  unset KESTRAN_VIRTUAL_MOUSE
  XDG_RUNTIME_DIR='' TMPDIR=$no_runtime run apply-no-mouse 1 '' '^Please plug-in【Tavrin K510】USB Mouse$' --apply 2
  [ "$(wc -l <"$out/apply-no-mouse.err")" -eq 1 ] || fail "apply: not one line: $(cat "$out/apply-no-mouse.err")"
  start_xvfb
  run hidden-no-mouse 1 '' '^Please plug-in【Tavrin K510】USB Mouse$' --hidden
  [ "$(wc -l <"$out/hidden-no-mouse.err")" -eq 1 ] || fail "hidden: not one line: $(cat "$out/hidden-no-mouse.err")"
  unset DISPLAY
fi

# On the virtual mouse, no instance running: the upload is done here and the window never shows.
mouse=$(mktemp -d /tmp/kestran-e2e-mouse-XXXXXX)
export KESTRAN_VIRTUAL_MOUSE=$mouse
run apply-2 0 '^Profile 2 sent to the Tavrin K510\.$' '' --apply 2
[ "$(reports "$mouse")" -eq 21 ] || fail "apply 2: $(reports "$mouse") reports, expected 21"
[ "$(curconfig)" = 2 ] || fail "apply 2: CurConfig is $(curconfig)"
XDG_RUNTIME_DIR='' TMPDIR=$no_runtime run apply-current 0 '^Profile 2 sent' '' --apply
[ "$(reports "$mouse")" -eq 42 ] || fail "apply: $(reports "$mouse") reports, expected 42"

# A hidden instance on the virtual mouse: tray only, no window.
start_xvfb
"$bin" --hidden 2>"$out/hidden.err" &
app=$!
PIDS+=($app)
for _ in $(seq 200); do [ "$(reports "$mouse")" -ge 63 ] && break; sleep 0.05; done
[ "$(reports "$mouse")" -eq 63 ] || fail "hidden start: $(reports "$mouse") reports, expected 63"
sleep 0.5  # a window in which an early end or a window would show
kill -0 $app 2>/dev/null || fail "the hidden instance ended"
[ -z "$(xdotool search --onlyvisible --name 'KESTRAN' 2>/dev/null)" ] || fail "hidden start shows a window"

# With it running: --apply is answered by it (the mouse is written by one process only) ...
run apply-running 0 '^Profile 3 sent to the Tavrin K510\.$' '' --apply 3
[ "$(reports "$mouse")" -eq 84 ] || fail "apply to the running instance: $(reports "$mouse") reports"
[ "$(curconfig)" = 3 ] || fail "apply to the running instance: CurConfig is $(curconfig)"
# ... a hidden start leaves it alone, a plain start brings its window.
run hidden-again 0 '' '' --hidden
sleep 0.5  # a window in which a restored window would show
[ -z "$(xdotool search --onlyvisible --name 'KESTRAN' 2>/dev/null)" ] || fail "--hidden restored the window"
run second-start 0 '' '' 
wait_window 'KESTRAN Gaming Mouse' 10 >/dev/null || fail "a plain second start did not restore the window"
kill -0 $app 2>/dev/null || fail "the first instance ended"
# A copy whose single-instance lock lives elsewhere (another login's runtime folder) finds the
# mouse driven by the first and leaves it alone.
# Every start says so once, and --apply leaves config.ini's CurConfig as it was.
other_run=$(mktemp -d /tmp/kestran-e2e-run-XXXXXX)
XDG_RUNTIME_DIR=$other_run run other-session 1 '' 'already driven by another running copy' --hidden
[ "$(grep -c 'already driven' "$out/other-session.err")" -eq 1 ] ||
  fail "other session: the text more than once: $(cat "$out/other-session.err")"
current=$(curconfig)
XDG_RUNTIME_DIR=$other_run run other-apply 1 '' 'already driven by another running copy' --apply 3
[ "$(grep -c 'already driven' "$out/other-apply.err")" -eq 1 ] ||
  fail "other apply: $(cat "$out/other-apply.err")"
[ "$(curconfig)" = "$current" ] || fail "a refused --apply changed CurConfig to $(curconfig)"
[ "$(reports "$mouse")" -eq 84 ] || fail "a second copy wrote to the mouse: $(reports "$mouse") reports"
kill -0 $app 2>/dev/null || fail "the first instance ended"

echo unplug >"$mouse/input"
rc=0
wait_exit $app 10 || rc=$?
[ $rc -eq 0 ] || fail "unplugged: exit status $rc"
echo "ok: command line table"
