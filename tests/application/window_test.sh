#!/usr/bin/env bash
# The application under a real X server and window manager: its window, the bounds it restores
# from "windowState", and a clean exit from the close button.
# Usage: window_test.sh path/to/Vemora   (needs DISPLAY with a window manager running)
set -u

app="$1"
[ -n "${DISPLAY:-}" ] || { echo "DISPLAY is not set: run this under scripts/test"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The settings file lives beside the executable: a copy of its own keeps the test's file apart.
cp "$app" "$work/Vemora"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

write_settings() {
    if [ -z "$1" ]; then
        rm -f "$work/Vemora.settings"
    else
        printf '<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n  <VALUE name="windowState" val="%s"/>\n</PROPERTIES>\n' "$1" \
            > "$work/Vemora.settings"
    fi
}

# shellcheck source=../../scripts/services.sh
source "$(dirname "$0")/../../scripts/services.sh"

# Starts the copy and waits for its window: sets pid and wid.
start_app() {
    "$work/Vemora" >/dev/null 2>&1 &
    pid=$!
    wid=$(find_app_window "$pid")
}

# Prints "x y width height" of the window's content (the area inside the native frame), once
# the window manager has settled it (two equal readings in a row).
measure() {
    local previous="" current=""
    for _ in $(seq 1 20); do
        sleep 0.3
        current=$(measure_once)
        [ "$current" = "$previous" ] && break
        previous="$current"
    done
    echo "$current"
}

measure_once() {
    local info x y w h
    info=$(xwininfo -id "$wid")
    x=$(echo "$info" | sed -n 's/.*Absolute upper-left X: *//p')
    y=$(echo "$info" | sed -n 's/.*Absolute upper-left Y: *//p')
    w=$(echo "$info" | sed -n 's/.*Width: *//p')
    h=$(echo "$info" | sed -n 's/.*Height: *//p')
    echo "$x $y $w $h"
}

close_and_check_exit() {
    wmctrl -ic "$wid"
    if ! wait_for_exit "$pid"; then
        fail "$1: still running 10 s after the close button"
        kill -9 "$pid"
        return
    fi
    [ "$exit_status" -eq 0 ] || fail "$1: exit status $exit_status"
}

screen=$(xdpyinfo | sed -n 's/.*dimensions: *\([0-9]*\)x\([0-9]*\) pixels.*/\1 \2/p')
screen_w=${screen% *}
screen_h=${screen#* }

# stored windowState | expected: "x y width height", "centred WxH" (on the screen), "maximised"
# (with the stored normal bounds written back), or "" (only check that it opens and closes)
cases=(
    "100 50 1200 300|100 50 1200 300"
    "100;50;1200;300|100 50 1200 300"
    "100,50,1200,300|100 50 1200 300"
    "  100 50 1200 300|100 50 1200 300"
    "|centred 1000x250"
    "100, 50, 1200, 300|"
    "abc def|centred 1000x250"
    "-5000 -5000 800 200|centred 800x200"
    "$((screen_w + 350)) 100 1200 300|centred 1200x300"
    "$((screen_w - 299)) 100 1200 300|centred 1200x300"
    "100 $((screen_h - 20)) 1200 300|centred 1200x300"
    "0 0 $((screen_w * 2)) 400|centred ${screen_w}x400"
    "fs 100 50 1200 300|maximised"
)

for entry in "${cases[@]}"; do
    stored="${entry%%|*}"
    expected="${entry#*|}"
    name="windowState '${stored}'"
    write_settings "$stored"

    if ! start_app; then
        fail "$name: no window titled Vemora appeared"
        kill -9 "$pid" 2>/dev/null
        continue
    fi
    measured=$(measure)

    echo "$name: $measured"
    if [ "$expected" = "maximised" ]; then
        xprop -id "$wid" _NET_WM_STATE | grep -q "_NET_WM_STATE_MAXIMIZED_HORZ" ||
            fail "$name: not maximised ($(xprop -id "$wid" _NET_WM_STATE))"
    elif [ "${expected%% *}" = "centred" ]; then
        read -r x y w h <<<"$measured"
        [ "${w}x${h}" = "${expected#* }" ] || fail "$name: size ${w}x${h}, expected ${expected#* }"
        # Centred: the client area's centre lies at the screen's centre, give or take the frame.
        cx=$((x + w / 2)); cy=$((y + h / 2))
        [ $((cx - screen_w / 2)) -le 2 ] && [ $((screen_w / 2 - cx)) -le 2 ] || fail "$name: not centred horizontally ($cx)"
        [ $((cy - screen_h / 2)) -le 20 ] && [ $((screen_h / 2 - cy)) -le 20 ] || fail "$name: not centred vertically ($cy)"
    elif [ -n "$expected" ] && [ "$measured" != "$expected" ]; then
        fail "$name: window at $measured, expected $expected"
    fi

    close_and_check_exit "$name"

    if [ "$expected" = "maximised" ]; then
        # Closed maximised: saved maximised, with the normal bounds kept.
        grep -q 'name="windowState" val="fs 100 50 1200 300"' "$work/Vemora.settings" ||
            fail "$name: saved as $(grep windowState "$work/Vemora.settings")"
    fi
done

if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "window test passed"
