#!/usr/bin/env bash
# The silence alarm on a real JACK server: the dummy server's capture is silent, so the alarm
# rises on the input and the output after the set time; the status line and the tray tooltip
# say so (read by OCR at the first-start size) and the title and the icon turn red. A programme
# (the JACK monitor) clears it after the recovery time, a gap shorter than the time raises
# nothing, and Vemora.log holds a line for each start and end.
# Usage: alarm_test.sh path/to/Vemora path/to/vemora_jack_monitor
#        (needs DISPLAY with a window manager running)
set -u

app="$1"
monitor="$2"
[ -n "${DISPLAY:-}" ] || { echo "DISPLAY is not set: run this under scripts/test"; exit 1; }

work=$(mktemp -d)
pid=""
monitor_pid=""
trayer_pid=""
trap 'kill $trayer_pid $monitor_pid 2>/dev/null; kill -9 $pid 2>/dev/null; stop_services; rm -rf "$work"' EXIT
cp "$app" "$work/Vemora"
log="$work/Vemora.log"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# shellcheck source=../../scripts/services.sh
source "$(dirname "$0")/../../scripts/services.sh"
start_jack || { echo "could not start a JACK server"; exit 1; }

silence_seconds=5
printf '<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n  <VALUE name="silenceSeconds" val="%s"/>\n  <VALUE name="silenceRecoverySeconds" val="1"/>\n</PROPERTIES>\n' \
    "$silence_seconds" >"$work/Vemora.settings"

trayer --edge top --align right --widthtype request --height 32 --SetDockType true --transparent false \
    --tint 0x333333 >/dev/null 2>&1 &
trayer_pid=$!

status_now() {
    import -window "$wid" "$work/shot.png" 2>/dev/null
    read_status_line "$work/shot.png"
}

# Waits up to $2 seconds for the status line to match the pattern $1; prints the last reading.
wait_for_status() {
    local line=""
    for _ in $(seq 1 $(($2 * 2))); do
        line=$(status_now)
        if echo "$line" | grep -qE "$1"; then
            echo "$line"
            return 0
        fi
        sleep 0.5
    done
    echo "$line"
    return 1
}

# The number of pixels of the alarm red in window $1.
alarm_pixels() {
    import -window "$1" "$work/red.png" 2>/dev/null
    convert "$work/red.png" -fill black +opaque "#E00000" -fill white -opaque "#E00000" \
        -format "%[fx:round(mean*w*h)]" info:
}

# The tray's tooltip: the pointer comes in from outside and rests on the icon.
read_tooltip() {
    xdotool mousemove 800 600
    sleep 0.3
    xdotool mousemove --window "$tray" 12 12
    sleep 1.5
    import -window root "$work/root.png"
    convert "$work/root.png" -crop 700x300+900+0 +repage -resize 300% -colorspace Gray -threshold 60% "$work/dark.png"
    tesseract "$work/dark.png" - --psm 6 2>/dev/null
    xdotool mousemove 800 600
}

started=$(date +%s%N)
"$work/Vemora" >/dev/null 2>&1 &
pid=$!
wid=$(find_app_window "$pid") || { fail "the application shows no window"; exit 1; }
tray=$(xdotool search --name '^Vemora tray$' 2>/dev/null | head -n 1)

# --- Silence from the start: raised after the set time, on both sides ---------------------------
line=$(status_now)
elapsed_ms=$((($(date +%s%N) - started) / 1000000))
if [ "$elapsed_ms" -lt $(((silence_seconds - 1) * 1000)) ]; then
    echo "$line" | grep -q "SILENCE" && fail "the alarm rose after $elapsed_ms ms, before its $silence_seconds s"
fi
line=$(wait_for_status "SILENCE on input for 0:(0[5-9]|1[0-9])" 10) || fail "no silence alarm on the status line: '$line'"
echo "silent input: status line '$line'"
[ "$(alarm_pixels "$wid")" -gt 500 ] || fail "the title carries no red mark"
if [ -n "$tray" ]; then
    tip=$(read_tooltip)
    echo "$tip" | grep -q "SILENCE on input" || fail "the tray tooltip does not say it: $tip"
    [ "$(alarm_pixels "$tray")" -gt 20 ] || fail "the tray icon carries no red mark"
else
    fail "no tray icon"
fi
grep -q "SILENCE began on input" "$log" 2>/dev/null || fail "no log line for the input's silence"
grep -q "SILENCE began on output" "$log" 2>/dev/null || fail "no log line for the output's silence"

# --- A programme clears it after the recovery time ---------------------------------------------
"$monitor" >"$work/monitor.out" 2>&1 &
monitor_pid=$!
line=$(wait_for_status "Audio running" 10) || fail "the alarm stays with a programme playing: '$line'"
echo "programme: status line '$line'"
[ "$(alarm_pixels "$wid")" -lt 50 ] || fail "the title is still red"
grep -q "SILENCE ended on input after" "$log" 2>/dev/null || fail "no log line for the input's recovery"
grep -q "SILENCE ended on output after" "$log" 2>/dev/null || fail "no log line for the output's recovery"
tip=$(read_tooltip)
echo "$tip" | grep -q "SILENCE" && fail "the tray tooltip still reads the alarm: $tip"

# --- A gap shorter than the time raises nothing ----------------------------------------------------
lines_before=$(wc -l <"$log")
kill -TERM "$monitor_pid"
wait "$monitor_pid" 2>/dev/null
sleep 1.5
"$monitor" >"$work/monitor.out" 2>&1 &
monitor_pid=$!
sleep $((silence_seconds + 1))
[ "$(wc -l <"$log")" -eq "$lines_before" ] || fail "a short gap was logged: $(tail -n 2 "$log")"
line=$(status_now)
[ "$line" = "Audio running" ] || fail "after a short gap the status line reads '$line'"

echo "Vemora.log:"
sed 's/^/  /' "$log"
close_and_expect_clean_exit "$wid" "$pid"
pid=""

[ "$failures" -eq 0 ] && echo "alarm test passed"
[ "$failures" -eq 0 ]
