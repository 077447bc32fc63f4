#!/usr/bin/env bash
# Opens the tray menu again and again with the main window hidden, and counts the menus that
# did not stay open: hide the window with a left click on the icon, right-click the icon 100 ms
# later, check after a second that the menu window is still there, close it, show the window.
# Usage: testing/tray_menu_repeat.sh path/to/Vemora [count]   (default 50; takes about 4 s each)
# Starts its own Xvfb, openbox, trayer and JACK dummy server; exits 1 when any menu closed.
set -u
app="$(realpath "$1")"
count="${2:-50}"
cd "$(dirname "$0")/.." || exit 1
# shellcheck source=scripts/services.sh
source scripts/services.sh

work=$(mktemp -d)
trayer_pid="" pid=""
trap 'kill $trayer_pid 2>/dev/null; kill -9 $pid 2>/dev/null; stop_services; rm -rf "$work"' EXIT
start_display
start_jack
trayer --edge top --align right --widthtype request --height 32 --SetDockType true --transparent false \
    --tint 0x333333 >/dev/null 2>&1 &
trayer_pid=$!
sleep 1

cp "$app" "$work/Vemora"
"$work/Vemora" >/dev/null 2>&1 &
pid=$!
wid=$(find_app_window "$pid") || { echo "no main window"; exit 1; }
tray=""
for _ in $(seq 1 50); do
    tray=$(xdotool search --name '^Vemora tray$' 2>/dev/null | head -n 1)
    [ -n "$tray" ] && break
    sleep 0.1
done
[ -n "$tray" ] || { echo "no tray icon"; exit 1; }
sleep 1

shown() { xwininfo -id "$wid" 2>/dev/null | grep -q IsViewable; }
wait_until() { for _ in $(seq 1 30); do "$@" && return 0; sleep 0.1; done; return 1; }
hidden() { ! shown; }
menu_open() {
    local w
    for w in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
        [ "$w" = "$wid" ] && continue
        xdotool getwindowname "$w" 2>/dev/null | grep -q '^Vemora' && continue
        return 0
    done
    return 1
}
click_tray() { xdotool mousemove --window "$tray" 10 10; sleep 0.2; xdotool click "$1"; }

closed=0 skipped=0
for i in $(seq 1 "$count"); do
    click_tray 1
    if ! wait_until hidden; then
        echo "open $i: the window did not hide; skipped"
        skipped=$((skipped + 1))
    else
        sleep 0.1
        xdotool click 3
        sleep 1
        if ! menu_open; then
            closed=$((closed + 1))
            echo "open $i: the menu closed at once"
        fi
        xdotool key Escape
        sleep 0.3
        click_tray 1
    fi
    wait_until shown || { echo "open $i: the window did not come back"; exit 1; }
    sleep 1
done

echo "$((count - skipped)) tray-menu opens with the window hidden: $closed closed at once ($skipped skipped)"
[ "$closed" -eq 0 ] && [ "$skipped" -eq 0 ]
