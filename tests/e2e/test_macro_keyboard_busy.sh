#!/usr/bin/env bash
# Another program holds the keyboard (an X grab): Record leaves the macro page idle with a note
# and one warning line on stderr; keys typed then reach no recording and the macro shown keeps
# its events. Once the keyboard is free, Record records real key events into it.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/window_lib.sh"
grabber=${KESTRAN_GRAB_KEYBOARD:-$DIST/../tests/e2e/kestran-grab-keyboard}
[ -x "$grabber" ] || fail "no keyboard grabber at $grabber"
start_xvfb
english_program
last=$(($(sed -n 's/^macroNum=//p' "$work/Macro_EN.dat" | tr -d '\r') - 1))
record() { sed -n "s/^$last=//p" "$work/Macro_EN.dat" | tr -d '\r'; }
before=$(record)

KESTRAN_VIRTUAL_MOUSE="$vm" "$work/kestran-k510" 2>"$E2E_OUT/stderr.log" &
app=$!
PIDS+=($app)
win=$(wait_window "KESTRAN Gaming Mouse") || fail "no main window"
wait_screen_still
click_region "$win" "$main_ini" 10  # the macro page shows the last macro

"$grabber" >"$E2E_OUT/grab.out" &
grab=$!
PIDS+=($grab)
for _ in $(seq 100); do grep -q grabbed "$E2E_OUT/grab.out" && break; sleep 0.1; done
grep -q grabbed "$E2E_OUT/grab.out" || fail "the grabber could not take the keyboard"

busy_lines() { grep -c "held by another program" "$E2E_OUT/stderr.log" || true; }
press_region "$win" "$adv_ini" 4  # Record
for _ in $(seq 100); do [ "$(busy_lines)" -ge 1 ] && break; sleep 0.1; done
[ "$(busy_lines)" -eq 1 ] || fail "no warning about the busy keyboard: $(cat "$E2E_OUT/stderr.log")"
wait_screen_still
screenshot keyboard-busy-en
xdotool key b  # reaches no recording
kill $grab
wait $grab 2>/dev/null || true
press_region "$win" "$adv_ini" 5  # Set: saves the user macros as they are
for _ in $(seq 100); do [ -n "$(record)" ] && break; sleep 0.1; done
[ "$(record)" = "$before" ] || fail "the macro changed although nothing was recorded"

# The keyboard is free again: Record takes it and records.
"$grabber" --probe || fail "the keyboard is not free after the grabber ended"
# A started recording empties the event list: the top of the list box turns black.
read -r ox oy <<<"$(window_origin "$win")"
read -r ex ey ew _ <<<"$(sed -n 's/^[0-9]*=event_list,\([0-9]*\),\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3 \4/p' "$adv_ini" | head -n1)"
[ -n "$ew" ] || fail "no event list box in $adv_ini"
list_ink() {
  /usr/bin/import -window root -crop "$((ew - 8))x60+$((ox + ex + 4))+$((oy + ey + 4))" \
    -depth 8 txt:- | tail -n +2 | grep -vc '#000000' || true
}
[ "$(list_ink)" -gt 0 ] || fail "the macro shown has no event rows to begin with"
press_region "$win" "$adv_ini" 4  # Record
for _ in $(seq 100); do [ "$(list_ink)" -eq 0 ] && break; sleep 0.1; done
[ "$(list_ink)" -eq 0 ] || { screenshot record-not-started; fail "Record did not start"; }
"$grabber" --probe && fail "Record did not take the keyboard"
xdotool keydown a; sleep 0.1; xdotool keyup a  # a short press: the hold is the input
press_region "$win" "$adv_ini" 4  # Stop
for _ in $(seq 100); do "$grabber" --probe && break; sleep 0.1; done
"$grabber" --probe || fail "Stop did not give the keyboard back"
press_region "$win" "$adv_ini" 5  # Set
for _ in $(seq 100); do [ "$(record)" != "$before" ] && break; sleep 0.1; done
[ "$(record)" != "$before" ] || fail "the recording after the grab ended was not saved"
[ "$(busy_lines)" -eq 1 ] || fail "more busy-keyboard warnings: $(cat "$E2E_OUT/stderr.log")"
kill -0 $app || fail "the program ended"
echo "ok: a busy keyboard leaves the recorder idle, a free one records (screenshots in $E2E_OUT)"
