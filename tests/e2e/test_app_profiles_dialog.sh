#!/usr/bin/env bash
# The "Application Profiles" dialog as a user reaches it: `--app-profiles` against a running copy
# opens it there, a rule is added by keyboard and OK writes app-profiles.ini; without a running
# copy `--app-profiles` starts one that shows it (here in Chinese), and Escape leaves the file
# alone. Screenshots of the dialog in both languages: $E2E_OUT/app_profiles_{en,cn}.png.
source "$(dirname "$0")/lib.sh"
start_xvfb
start_openbox || fail "no window manager"

work=$(copy_program)
mouse=$(mktemp -d /tmp/kestran-e2e-mouse-XXXXXX)
sed -i 's/^VER_SEL=.*/VER_SEL=1/' "$work/config.ini"
rules="$work/app-profiles.ini"
printf '[Follow]\nEnabled=0\nOtherwise=0\n[Rules]\nfirefox=2\n' >"$rules"

KESTRAN_VIRTUAL_MOUSE=$mouse "$work/kestran-k510" >"$E2E_OUT/app.log" 2>&1 &
app=$!
PIDS+=($app)
wait_window "KESTRAN Gaming Mouse" 30 >/dev/null || fail "no main window"

# dialog_shot NAME ID: the screen, cut to the dialog and its frame.
dialog_shot() {
  local geometry
  geometry=$(xwininfo -id "$2" -frame | awk '/Absolute upper-left X/ {x=$NF}
    /Absolute upper-left Y/ {y=$NF} /Width:/ {w=$NF} /Height:/ {h=$NF}
    END {printf "%dx%d+%d+%d", w, h, x, y}')
  /usr/bin/import -window root -crop "$geometry" +repage "$E2E_OUT/$1.png"
}
# focused ID: the dialog has the keyboard.
focused() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }

# A second start with --app-profiles hands the request to the running copy and ends.
KESTRAN_VIRTUAL_MOUSE=$mouse "$work/kestran-k510" --app-profiles >"$E2E_OUT/second.log" 2>&1 &
second=$!
PIDS+=($second)
status=0
wait_exit "$second" 30 || status=$?
[ "$status" -eq 0 ] || fail "the second start ended with $status: $(cat "$E2E_OUT/second.log")"
kill -0 "$app" || fail "the running copy ended"
dialog=$(wait_window "^Application Profiles$" 30) || fail "no dialog in the running copy"
wait_until 30 focused "$dialog" || xdotool windowactivate --sync "$dialog" ||
  fail "the dialog never had the keyboard"
wait_until 30 focused "$dialog" || fail "the dialog never had the keyboard"

# The application field has the focus: a pattern, Tab to the profile, the last one (5), back,
# Return adds the rule; Return again is OK.
xdotool type --delay 20 'steam_app_*'
xdotool key --delay 50 Tab End shift+Tab Return
dialog_shot app_profiles_en "$dialog"
xdotool key Return
wait_until 30 grep -q '^steam_app_\*=5' "$rules" ||
  fail "OK did not write the rule: $(tr '\n' ' ' <"$rules")"
[ "$(sed -n '/^\[Rules\]/,$p' "$rules" | tr -d '\r' | tail -n +2)" = $'firefox=2\nsteam_app_*=5' ] ||
  fail "the rules are not in the dialog's order: $(tr '\n' ' ' <"$rules")"
wait_until 30 bash -c "! xdotool search --onlyvisible --name '^Application Profiles$' >/dev/null" ||
  fail "the dialog stayed open after OK"

# Without a running copy, in Chinese: the start shows the dialog itself.
kill "$app"
wait_exit "$app" 30 || fail "the program did not end on TERM"
sed -i 's/^VER_SEL=.*/VER_SEL=0/' "$work/config.ini"
before=$(cat "$rules")
KESTRAN_VIRTUAL_MOUSE=$mouse "$work/kestran-k510" --app-profiles >"$E2E_OUT/app.log" 2>&1 &
app=$!
PIDS+=($app)
dialog=$(wait_window "^应用程序配置$" 30) || fail "--app-profiles did not start a copy with the dialog"
wait_until 30 focused "$dialog" || xdotool windowactivate --sync "$dialog" ||
  fail "the Chinese dialog never had the keyboard"
wait_until 30 focused "$dialog" || fail "the Chinese dialog never had the keyboard"
xdotool type --delay 20 'code'
xdotool key Return
dialog_shot app_profiles_cn "$dialog"
xdotool key Escape
wait_until 30 bash -c "! xdotool search --onlyvisible --name '^应用程序配置$' >/dev/null" ||
  fail "Escape did not close the dialog"
kill -0 "$app" || fail "the program ended with its dialog"
[ "$(cat "$rules")" = "$before" ] || fail "Cancel changed app-profiles.ini"
echo "ok: --app-profiles opens the dialog, the keyboard adds a rule, OK writes it, Escape not"
