#!/usr/bin/env bash
# Profiles follow the application in front on X11 (openbox names the active window): a window
# with a rule gets its profile on the mouse, one without a rule keeps the current profile when
# the rules say so, and the profile in effect is not sent again. Prints the figure "focus change
# -> first report" (from the xdotool command to the virtual mouse's first report line).
source "$(dirname "$0")/lib.sh"
start_xvfb
start_openbox || fail "no window manager"

work=$(copy_program)
mouse=$(mktemp -d /tmp/kestran-e2e-mouse-XXXXXX)
sed -i -e 's/^CurConfig=.*/CurConfig=1/' -e 's/^VER_SEL=.*/VER_SEL=1/' "$work/config.ini"
printf '[Follow]\nEnabled=1\nOtherwise=0\n[Rules]\nsun*=3\nRAINY=2\n' >"$work/app-profiles.ini"

KESTRAN_VIRTUAL_MOUSE=$mouse QT_LOGGING_RULES='kestran.focus.debug=true' \
  "$work/kestran-k510" --hidden >"$E2E_OUT/app.log" 2>&1 &
PIDS+=($!)
wait_until 30 grep -qs 'kestran.focus: in front' "$E2E_OUT/app.log" || fail "no front window seen"
reports() { wc -l <"$mouse/reports.log"; }
cur_config() { sed -n 's/^CurConfig=//p' "$work/config.ini" | tr -d '\r'; }
# The start-up upload first: a count taken in its middle would see its rest as a switch.
wait_until 30 bash -c "[ \$(cat '$mouse/reports.log' 2>/dev/null | wc -l) -ge 21 ]" ||
  fail "the start-up upload did not reach the mouse"
start=$(reports)

# window NAME: an X client whose WM_CLASS instance is NAME; prints its window id.
window() {
  xlogo -name "$1" >/dev/null 2>&1 &
  PIDS+=($!)
  wait_output 30 xdotool search --classname "^$1\$" || fail "no window $1"
}
sunny=$(window sunny)
cloudy=$(window cloudy)
rainy=$(window rainy)

ms=$(ms_to_next_line "$mouse/reports.log" "$start" xdotool windowactivate "$sunny") ||
  fail "no report after sunny came to the front"
echo "figure: focus change -> first report (X11, openbox): $ms ms"
wait_until 30 bash -c "[ \"\$(sed -n 's/^CurConfig=//p' '$work/config.ini' | tr -d '\r')\" = 3 ]" ||
  fail "sunny's rule did not make profile 3 current (CurConfig=$(cur_config))"
wait_until 30 bash -c "[ \$(wc -l <'$mouse/reports.log') -ge $((start + 21)) ]" ||
  fail "profile 3 was not sent: $(($(reports) - start)) reports"

# No rule, Otherwise=0: the profile stays; back to sunny: profile 3 is in effect already.
xdotool windowactivate "$cloudy"
wait_until 30 grep -q 'in front: \[cloudy.*no rule: profile kept' "$E2E_OUT/app.log" ||
  fail "cloudy was not seen"
xdotool windowactivate "$sunny"
wait_until 30 grep -q "the rule's profile is in effect already" "$E2E_OUT/app.log" ||
  fail "sunny again: no sign that profile 3 was found in effect"
# Rules ignore case: RAINY matches rainy.
ms=$(ms_to_next_line "$mouse/reports.log" "$((start + 21))" xdotool windowactivate "$rainy") ||
  fail "no report after rainy came to the front"
echo "figure: focus change -> first report (X11, openbox): $ms ms"
wait_until 30 bash -c "[ \"\$(sed -n 's/^CurConfig=//p' '$work/config.ini' | tr -d '\r')\" = 2 ]" ||
  fail "rainy's rule did not make profile 2 current (CurConfig=$(cur_config))"
wait_until 30 bash -c "[ \$(wc -l <'$mouse/reports.log') -ge $((start + 42)) ]" ||
  fail "profile 2 was not sent"
[ "$(reports)" -eq $((start + 42)) ] ||
  fail "$(($(reports) - start)) reports where two uploads of 21 were due"
echo "ok: profiles follow the application in front on X11"
