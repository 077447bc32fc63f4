#!/usr/bin/env bash
# The settings file under stress: a process killed outright in the middle of saving never leaves
# a damaged file, and two copies of the application started from one folder both run, keep the
# file valid, and the last one to save wins. And the sound card vanishing under the running
# application: the status line says so, the LED bars fall dark, and it picks the card up again
# when it returns.
# Usage: reliability_test.sh path/to/Vemora path/to/vemora_save_loop path/to/vemora_jack_monitor
#        (needs DISPLAY with a window manager running)
set -u

app="$1"
saver="$2"
monitor="$3"
[ -n "${DISPLAY:-}" ] || { echo "DISPLAY is not set: run this under scripts/test"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$app" "$work/Vemora"
cp "$saver" "$work/vemora_save_loop"
settings="$work/Vemora.settings"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# shellcheck source=../../scripts/services.sh
source "$(dirname "$0")/../../scripts/services.sh"

stored() { xmllint --xpath "string(//VALUE[@name=\"$1\"]/@val)" "$settings" 2>/dev/null; }

# --- Killed while saving -------------------------------------------------------------------
# The saver alternates between two sets of values: inputGain 1, eq0 -1, compThreshold 0 and
# inputGain 2, eq0 -2, compThreshold -1. Whatever the moment of the kill, the file must parse
# and hold one whole set.
kills=40
for round in $(seq 1 "$kills"); do
    "$work/vemora_save_loop" >"$work/saver.out" 2>/dev/null &
    pid=$!
    for _ in $(seq 1 200); do
        grep -q saving "$work/saver.out" 2>/dev/null && break
        sleep 0.05
    done
    sleep "$(printf '0.%03d' $((RANDOM % 1000)))"
    kill -KILL "$pid"
    wait "$pid" 2>/dev/null

    if ! xmllint --noout "$settings" 2>/dev/null; then
        fail "kill $round: the settings file does not parse"
        continue
    fi
    values=$(printf '%g %g %g' "$(stored inputGain)" "$(stored eq0)" "$(stored compThreshold)")
    case "$values" in
        "1 -1 0" | "2 -2 -1") ;;
        *) fail "kill $round: the file holds a mix of old and new values: $values" ;;
    esac
done
leftovers=$(find "$work" -name 'Vemora_temp*' | wc -l)
echo "killed $kills times while saving; temporary files left behind: $leftovers"

# --- The next start clears what the killed saves left --------------------------------------------
# Those older than a minute go; a young one may be another copy's save in flight and stays.
find "$work" -name 'Vemora_temp*' -exec touch -d '2 minutes ago' {} +
young="$work/Vemora_temp0123abcd.settings"
printf '<PROPERTIES/>\n' >"$young"
"$work/Vemora" >/dev/null 2>&1 &
pid=$!
if wid=$(find_app_window "$pid"); then
    old_left=$(find "$work" -name 'Vemora_temp*' ! -name "$(basename "$young")" | wc -l)
    [ "$old_left" -eq 0 ] || fail "$old_left old temporary files are still there after the start"
    [ -f "$young" ] || fail "the young temporary file was removed"
    echo "after the start: old temporary files left $old_left, the young one kept: $([ -f "$young" ] && echo yes || echo no)"
    close_and_expect_clean_exit "$wid" "$pid"
else
    fail "the application shows no window"
fi
kill -9 "$pid" 2>/dev/null
rm -f "$settings" "$work"/Vemora_temp*

# --- Two copies from one folder ---------------------------------------------------------------
printf '<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n  <VALUE name="windowState" val="100 100 1200 300"/>\n</PROPERTIES>\n' \
    >"$settings"

"$work/Vemora" >/dev/null 2>&1 &
pid_a=$!
wid_a=$(find_app_window "$pid_a") || fail "the first copy shows no window"
"$work/Vemora" >/dev/null 2>&1 &
pid_b=$!
wid_b=$(find_app_window "$pid_b") || fail "the second copy shows no window"

sleep 1
kill -0 "$pid_a" 2>/dev/null || fail "the first copy stopped when the second started"
xmllint --noout "$settings" 2>/dev/null || fail "the file does not parse with both copies running"

if [ -n "${wid_a:-}" ] && [ -n "${wid_b:-}" ]; then
    # Move the second copy's window; it saves the new position once the window stays put.
    xdotool windowmove "$wid_b" 300 200
    sleep 2
    info=$(xwininfo -id "$wid_b")
    b_x=$(echo "$info" | sed -n 's/.*Absolute upper-left X: *//p')
    b_y=$(echo "$info" | sed -n 's/.*Absolute upper-left Y: *//p')

    # The first copy closes first, the second last: the second one's values must be the ones kept.
    wmctrl -ic "$wid_a"
    wait_for_exit "$pid_a" || fail "the first copy did not exit"
    [ "${exit_status:-1}" -eq 0 ] || fail "the first copy exited with $exit_status"
    wmctrl -ic "$wid_b"
    wait_for_exit "$pid_b" || fail "the second copy did not exit"
    [ "${exit_status:-1}" -eq 0 ] || fail "the second copy exited with $exit_status"

    xmllint --noout "$settings" 2>/dev/null || fail "the file does not parse after both copies closed"
    read -r s_x s_y _ <<<"$(stored windowState)"
    [ "$s_x $s_y" = "$b_x $b_y" ] || fail "last writer should win: stored at $s_x $s_y, second copy at $b_x $b_y"
    echo "two copies: both ran; stored window position $s_x $s_y (the copy that closed last: $b_x $b_y)"
fi
kill -9 "$pid_a" "$pid_b" 2>/dev/null

# --- The audio device vanishes and returns ------------------------------------------------------
# A JACK server of this test's own (the application uses the server JACK_DEFAULT_SERVER names),
# killed outright and started again under the same name.
# At the first-start size: the status line shows the start of a long error.
rm -f "$settings" "$work"/Vemora_temp*
# Only the silence alarm's time is set (the window opens at its first-start size): after the
# server's return the input is silent, and the alarm (tested on its own) must not take the
# status line from "Running: ".
printf '<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n  <VALUE name="silenceSeconds" val="600"/>\n</PROPERTIES>\n' \
    >"$settings"
start_jack || fail "could not start a JACK server"
jack_pid=${started_pids[-1]}

status_now() {
    import -window "$wid" "$work/shot.png" 2>/dev/null
    read_status_line "$work/shot.png"
}

# The number of lit green LED pixels in a screenshot of the window now.
lit_now() {
    import -window "$wid" "$work/leds.png" 2>/dev/null
    convert "$work/leds.png" -fill black +opaque "#32CD32" -fill white -opaque "#32CD32" \
        -format "%[fx:round(mean*w*h)]" info:
}

# Waits up to $2 seconds for the status line to match the pattern $1; prints the last reading.
wait_for_status() {
    local line=""
    for _ in $(seq 1 "$2"); do
        line=$(status_now)
        if echo "$line" | grep -qE "$1"; then
            echo "$line"
            return 0
        fi
        sleep 1
    done
    echo "$line"
    return 1
}

"$work/Vemora" >/dev/null 2>&1 &
pid=$!
if wid=$(find_app_window "$pid"); then
    line=$(wait_for_status "Audio running|Running: " 10) || fail "no running audio at the start: '$line'"

    # A programme through the chain lights the bars.
    "$monitor" >"$work/monitor.out" 2>&1 &
    monitor_pid=$!
    lit=0
    for _ in $(seq 1 20); do
        lit=$(lit_now)
        [ "$lit" -gt 0 ] && break
        sleep 0.5
    done
    [ "$lit" -gt 0 ] || fail "no lit LEDs with a programme playing"
    # The loudness reading follows the programme (its first figure after the first 100 ms).
    reading=""
    for _ in $(seq 1 10); do
        import -window "$wid" "$work/display.png" 2>/dev/null
        reading=$(read_display_box "$work/display.png")
        echo "$reading" | grep -qE -- "-[0-9]+\.[0-9] LUFS +TP [-+][0-9]+\.[0-9]" && break
        sleep 0.5
    done
    echo "$reading" | grep -qE -- "-[0-9]+\.[0-9] LUFS +TP [-+][0-9]+\.[0-9]" ||
        fail "the display box reads '$reading' with a programme playing"

    kill -KILL "$jack_pid"
    wait "$jack_pid" 2>/dev/null
    line=$(wait_for_status "Audio error: " 10) || fail "the status line still says '$line' after the server died"
    echo "server killed: status line '$line'"
    lit_after=$(lit_now)
    [ "$lit_after" -eq 0 ] || fail "$lit_after LED pixels still lit without audio"
    echo "lit LED pixels: $lit with the programme, $lit_after after the server died"
    import -window "$wid" "$work/display.png" 2>/dev/null
    reading_after=$(read_display_box "$work/display.png")
    echo "$reading_after" | grep -qE -- "^-- LUFS" || fail "the display box reads '$reading_after' without audio"
    echo "display box: '$reading' with the programme, '$reading_after' after the server died"
    kill -9 "$monitor_pid" 2>/dev/null
    wait "$monitor_pid" 2>/dev/null
    kill -0 "$pid" 2>/dev/null || fail "the application ended when its audio device vanished"

    # A server killed a moment ago may hold its name for a short while.
    restarted=no
    for _ in 1 2 3; do
        sleep 1
        start_jack >/dev/null && restarted=yes && break
    done
    [ "$restarted" = yes ] || fail "could not start the JACK server again"
    line=$(wait_for_status "Running: " 15) || fail "the device was not reopened: '$line'"
    echo "server back: status line '$line'"
    jack_lsp 2>/dev/null | grep -q "^Vemora" || fail "the application's ports are not on the new server"

    wmctrl -ic "$wid"
    wait_for_exit "$pid" || fail "the application did not exit after its device came back"
    [ "${exit_status:-1}" -eq 0 ] || fail "exit status $exit_status"
else
    fail "the application shows no window"
fi
kill -9 "$pid" 2>/dev/null
stop_services

[ "$failures" -eq 0 ] && echo "reliability test passed"
[ "$failures" -eq 0 ]
