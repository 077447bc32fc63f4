#!/usr/bin/env bash
# The true-peak limiter live, in the whole application on a JACK server: with the stage off the
# programme (the JACK monitor's high whistle, through a chain set loud) pushes the display
# box's TP over the -1.0 dBTP ceiling; with "truePeakEnabled" 1 in the settings file the TP reads
# at or under it, reading after reading (by OCR at the first-start size). Then the OUTPUT page of
# the settings window is opened by hand (mouse clicks), shows the switch on and the ceiling, and
# is kept as a screenshot ($VEMORA_SCREENSHOT_DIR, when set, receives it).
# Usage: truepeak_test.sh path/to/Vemora path/to/vemora_jack_monitor
#        (needs DISPLAY with a window manager running)
set -u

app="$1"
monitor="$2"
[ -n "${DISPLAY:-}" ] || { echo "DISPLAY is not set: run this under scripts/test"; exit 1; }

work=$(mktemp -d)
pid=""
monitor_pid=""
trap 'kill $monitor_pid 2>/dev/null; kill -9 $pid 2>/dev/null; stop_services; rm -rf "$work"' EXIT
cp "$app" "$work/Vemora"
settings="$work/Vemora.settings"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# shellcheck source=../../scripts/services.sh
source "$(dirname "$0")/../../scripts/services.sh"
start_jack || { echo "could not start a JACK server"; exit 1; }

"$monitor" --high-tone >"$work/monitor.out" 2>&1 &
monitor_pid=$!

# The settings file of a run: the stage on or off, the silence alarm out of the way.
# The chain is set loud (the AGC's target at -6, the limiter's ceiling at -0.1 dB), so that its
# limiter holds the output against full scale, as a loud station does.
write_settings() {
    printf '<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n  <VALUE name="silenceSeconds" val="600"/>\n  <VALUE name="agcTarget" val="-6"/>\n  <VALUE name="limCeiling" val="-0.1"/>\n  <VALUE name="truePeakEnabled" val="%s"/>\n  <VALUE name="truePeakCeiling" val="-1.0"/>\n</PROPERTIES>\n' \
        "$1" >"$settings"
}

# The TP figures of the display box over $1 readings, half a second apart, one a line; the
# reading must have a figure (the programme is playing).
tp_readings() {
    local reading tp
    for _ in $(seq 1 "$1"); do
        import -window "$wid" "$work/display.png" 2>/dev/null
        reading=$(read_display_box "$work/display.png")
        [ -n "${VEMORA_SCREENSHOT_DIR:-}" ] && cp "$work/display.png" "$VEMORA_SCREENSHOT_DIR/display-$(date +%s).png" && echo "$reading" >>"$VEMORA_SCREENSHOT_DIR/readings.txt"
        tp=$(echo "$reading" | grep -oE -- "TP [-+][0-9]+\.[0-9]" | grep -oE -- "[-+][0-9]+\.[0-9]")
        [ -n "$tp" ] && echo "$tp"
        sleep 0.5
    done
}

# Starts Vemora and waits until the display box reads a loudness with a TP figure.
start_app() {
    "$work/Vemora" >/dev/null 2>&1 &
    pid=$!
    wid=$(find_app_window "$pid") || { fail "the application shows no window"; return 1; }
    for _ in $(seq 1 30); do
        [ -n "$(tp_readings 1)" ] && return 0
    done
    fail "no TP reading in the display box"
    return 1
}

stop_app() {
    close_and_expect_clean_exit "$wid" "$pid"
    pid=""
}

# --- Off: the programme pushes the TP over the ceiling ---------------------------------------------
write_settings 0
if start_app; then
    # The overs come and go with the chain's gain: the highest over half a minute.
    highest_off=$(tp_readings 40 | sort -g | tail -n 1)
    echo "stage off: highest TP read $highest_off dBTP"
    awk -v t="$highest_off" 'BEGIN { exit !(t > -1.0) }' ||
        fail "with the stage off the programme does not pass the ceiling (TP $highest_off): the test proves nothing"
    stop_app
fi

# --- On: every reading at or under the ceiling -------------------------------------------------
write_settings 1
if start_app; then
    sleep 11 # past the switch-on and a whole peak window of the programme
    readings=$(tp_readings 40)
    count=$(echo "$readings" | grep -c .)
    highest_on=$(echo "$readings" | sort -g | tail -n 1)
    echo "stage on: $count readings, highest TP $highest_on dBTP"
    [ "$count" -ge 30 ] || fail "only $count TP readings with the stage on"
    awk -v t="$highest_on" 'BEGIN { exit !(t <= -1.0) }' || fail "TP $highest_on dBTP over the -1.0 ceiling"

    # The OUTPUT page, opened as an operator does: SETTINGS, then the tab.
    width=$(xwininfo -id "$wid" | sed -n 's/.*Width: *//p')
    xdotool mousemove --window "$wid" $((width - 50)) 17 click 1
    dialog=""
    for _ in $(seq 1 50); do
        dialog=$(xdotool search --onlyvisible --name '^Nastaveni zvukove karty$' 2>/dev/null | head -n 1)
        [ -n "$dialog" ] && break
        sleep 0.1
    done
    if [ -n "$dialog" ]; then
        sleep 1
        import -window "$dialog" "$work/tabs.png" 2>/dev/null
        [ -n "${VEMORA_SCREENSHOT_DIR:-}" ] && cp "$work/tabs.png" "$VEMORA_SCREENSHOT_DIR/"
        # Where the tab's name is: tesseract's word boxes.
        convert "$work/tabs.png" -crop 700x60+0+0 +repage -resize 200% -colorspace Gray "$work/tabs-big.png"
        read -r left top w h < <(tesseract "$work/tabs-big.png" - --psm 6 tsv 2>/dev/null |
            awk -F'\t' '$12 == "OUTPUT" { print $7, $8, $9, $10; exit }')
        if [ -n "${left:-}" ]; then
            xdotool mousemove --window "$dialog" $(((left + w / 2) / 2)) $(((top + h / 2) / 2)) click 1
            sleep 1
            import -window "$dialog" "$work/output-tab.png" 2>/dev/null
            [ -n "${VEMORA_SCREENSHOT_DIR:-}" ] && cp "$work/output-tab.png" "$VEMORA_SCREENSHOT_DIR/"
            page=$(convert "$work/output-tab.png" -resize 200% -colorspace Gray png:- | tesseract - - --psm 11 2>/dev/null)
            echo "$page" | grep -q "TRUE PEAK" || fail "the OUTPUT page shows no TRUE PEAK switch: $(echo "$page" | tr '\n' ' ')"
            echo "$page" | grep -qE -- "-1\.0 ?dBTP" || fail "the OUTPUT page shows no -1.0 dBTP ceiling: $(echo "$page" | tr '\n' ' ')"
        else
            fail "no OUTPUT tab found on the settings window"
        fi
        wmctrl -ic "$dialog"
        sleep 1
    else
        fail "the settings window did not open"
    fi
    stop_app
fi

kill "$monitor_pid" 2>/dev/null
wait "$monitor_pid" 2>/dev/null
echo "monitor: $(tail -n 1 "$work/monitor.out")"

[ "$failures" -eq 0 ] && echo "true-peak test passed"
[ "$failures" -eq 0 ]
