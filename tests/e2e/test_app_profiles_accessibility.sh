#!/usr/bin/env bash
# The "Application Profiles" dialog as a screen reader meets it (AT-SPI through pyatspi): every
# control has its name (a list box's is its label's, through the label's relation, as AT-SPI has
# it), Tab goes round all of them once and Shift+Tab back the same way.
source "$(dirname "$0")/a11y_session.sh"
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/window_lib.sh"
start_accessible_program

TITLE="Application Profiles"
"$work/kestran-k510" --app-profiles >"$E2E_OUT/second.log" 2>&1 ||
  fail "--app-profiles to the running copy: $(cat "$E2E_OUT/second.log")"
dialog=$(wait_window "^$TITLE\$" 30) || fail "no dialog"
# No window manager here: the program gives its dialog the keyboard itself.
wait_until 30 bash -c "[ \"\$(xdotool getwindowfocus)\" = $dialog ]" ||
  fail "the dialog does not have the keyboard"

# The client (libatspi) may abort on a bus timeout under load: ask again, a few times.
tree() {
  local attempt out
  for attempt in 1 2 3; do
    out=$("${client[@]}" tree "$app" "$TITLE" 2>/dev/null) && printf '%s\n' "$out" && return 0
  done
  return 1
}
wait_until 30 tree >/dev/null || fail "the dialog is not on the accessibility bus"
tree >"$E2E_OUT/tree.txt"
for control in "check box|Follow applications: switch the profile with the application in front" \
  "list|Rules, the first that matches wins" "push button|Add" "push button|Move Up" \
  "label|Profile:" "combo box|Profile 1" "label|When no rule matches:" \
  "combo box|Keep the current profile" "push button|OK" "push button|Cancel"; do
  grep -q "^$control|" "$E2E_OUT/tree.txt" || fail "no '$control' in: $(cat "$E2E_OUT/tree.txt")"
done
"${client[@]}" walk "$app" "$TITLE" >"$E2E_OUT/walk.txt" 2>"$E2E_OUT/walk.err" ||
  fail "the keyboard's round: $(cat "$E2E_OUT/walk.err")"
echo "ok: the dialog's $(wc -l <"$E2E_OUT/walk.txt") stops are named and reached by Tab"
