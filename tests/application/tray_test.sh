#!/usr/bin/env bash
# The tray icon for real: without a tray host TO TRAY minimises the window; a tray host (trayer)
# started later embeds the icon, and TO TRAY then hides the window; a left click hides the shown window and
# the next shows it again; the menu's middle entry follows the layout lock; hovering shows the
# tooltip; "Ukoncit (Quit)" ends the application after its final save.
# Usage: tray_test.sh path/to/Vemora   (needs DISPLAY with a window manager running)
set -u

app="$1"
[ -n "${DISPLAY:-}" ] || { echo "DISPLAY is not set: run this under scripts/test"; exit 1; }
# shellcheck source=../../scripts/services.sh
source "$(dirname "$0")/../../scripts/services.sh"

work=$(mktemp -d)
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

trayer_pid=""
trap 'kill $trayer_pid 2>/dev/null; kill -9 $pid 2>/dev/null; rm -rf "$work"' EXIT

cp "$app" "$work/Vemora"
# The input stays silent here: the silence alarm (tested on its own, tooltip included) must not
# take the icon's tooltip during this test.
cat > "$work/Vemora.settings" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="layoutLocked" val="1"/>
  <VALUE name="silenceSeconds" val="600"/>
</PROPERTIES>
XML

"$work/Vemora" >/dev/null 2>&1 &
pid=$!
wid=$(find_app_window "$pid") || { fail "no main window"; exit 1; }

visible_windows() { xdotool search --onlyvisible --pid "$pid" --name '^Vemora$' 2>/dev/null | wc -l; }
window_state() { xprop -id "$wid" WM_STATE 2>/dev/null | sed -n 's/.*window state: *//p'; }

# No tray host yet (as on stock GNOME): TO TRAY minimises the window, where the window manager
# still reaches it, and the status line says why, at the first-start size.
xdotool mousemove --window "$wid" 735 17 click 1
sleep 1
[ "$(window_state)" = "Iconic" ] || fail "without a tray host TO TRAY left the window $(window_state)"
wmctrl -ia "$wid"
sleep 1
[ "$(window_state)" = "Normal" ] || fail "the minimised window did not come back: $(window_state)"
import -window "$wid" "$work/status.png"
[ "$(read_status_line "$work/status.png")" = "No tray: minimised" ] ||
    fail "the status line reads '$(read_status_line "$work/status.png")' after TO TRAY without a tray host"

# A tray host that starts later docks the icon; from then on TO TRAY hides the window.
trayer --edge top --align right --widthtype request --height 32 --SetDockType true --transparent false \
    --tint 0x333333 >/dev/null 2>&1 &
trayer_pid=$!

# Docked: the icon's window has been taken into the tray host's window.
tray=""
for _ in $(seq 1 50); do
    tray=$(xdotool search --name '^Vemora tray$' 2>/dev/null | head -n 1)
    if [ -n "$tray" ] && ! xwininfo -tree -id "$tray" | grep -q "Parent window id: .*(the root window)"; then
        break
    fi
    sleep 0.1
done
[ -n "$tray" ] || { fail "no tray icon window"; exit 1; }
xwininfo -tree -id "$tray" | grep -q "Parent window id: .*(the root window)" && fail "the icon did not dock"

xdotool mousemove --window "$wid" 735 17 click 1
sleep 1
[ "$(visible_windows)" -eq 0 ] || fail "with a tray host TO TRAY did not hide the window"
[ "$(window_state)" != "Iconic" ] || fail "with a tray host TO TRAY minimised the window"

click_tray() {
    xdotool mousemove --window "$tray" 10 10
    sleep 0.3
    xdotool click "$1"
    sleep 0.8
}

# Reads the text around the tray (the menu and the tooltip open beside the icon): light text on
# the dark menu, and dark text on the light tooltip.
read_menu() {
    local shot="$work/menu.png"
    import -window root "$shot"
    convert "$shot" -crop 700x300+900+0 +repage -resize 300% -colorspace Gray -negate -threshold 60% "$work/light.png"
    convert "$shot" -crop 700x300+900+0 +repage -resize 300% -colorspace Gray -threshold 60% "$work/dark.png"
    tesseract "$work/light.png" - --psm 6 2>/dev/null
    tesseract "$work/dark.png" - --psm 6 2>/dev/null
}

# The open popup menu's window: "x y width height".
menu_geometry() {
    local w info
    for w in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
        xdotool getwindowname "$w" 2>/dev/null | grep -q '^Vemora' && continue
        info=$(xwininfo -id "$w" 2>/dev/null) || continue
        echo "$(echo "$info" | sed -n 's/.*Absolute upper-left X: *//p') $(echo "$info" | sed -n 's/.*Absolute upper-left Y: *//p') $(echo "$info" | sed -n 's/.*Width: *//p') $(echo "$info" | sed -n 's/.*Height: *//p')"
        return 0
    done
    return 1
}

# Clicks a menu entry by its place: the entries are, top to bottom, the window toggle, the lock
# and quit, with separators between them.
choose() {
    local geometry x y w h
    geometry=$(menu_geometry) || { fail "no menu window to choose '$1' from"; return; }
    read -r x y w h <<<"$geometry"
    case "$1" in
        lock) xdotool mousemove $((x + w / 2)) $((y + h / 2)) ;;
        quit) xdotool mousemove $((x + w / 2)) $((y + h - 12)) ;;
    esac
    sleep 0.3
    xdotool click 1
    sleep 0.5
}

# Left clicks: show, hide, then show again.
click_tray 1
[ "$(visible_windows)" -ge 1 ] || fail "a left click did not show the hidden window"
click_tray 1
[ "$(visible_windows)" -eq 0 ] || fail "a left click did not hide the window: $(for w in $(xdotool search --onlyvisible --pid "$pid" --name '^Vemora$'); do xwininfo -id "$w" | head -3; done)"
click_tray 1
[ "$(visible_windows)" -ge 1 ] || fail "the second left click did not show the window"

# Tooltip while the pointer rests on the icon (it has to come in from outside).
xdotool mousemove 800 600
sleep 0.3
xdotool mousemove --window "$tray" 12 12
sleep 1.5
read_menu | grep -q "ORVALIS Processor" || fail "no tooltip"
xdotool mousemove 800 600
sleep 0.3

# The menu: locked, so the middle entry unlocks; choose it with the keyboard.
click_tray 3
menu=$(read_menu)
echo "$menu" | grep -q "Otevrit / Skryt aplikaci" || fail "menu lacks the window entry: $menu"
echo "$menu" | grep -q "Odemknout rozvrzeni" || fail "locked layout, but the menu reads: $menu"
echo "$menu" | grep -q "Ukoncit (Quit)" || fail "menu lacks the quit entry: $menu"
choose lock

click_tray 3
menu=$(read_menu)
echo "$menu" | grep -q "Uzamknout rozvrzeni" || fail "unlocked layout, but the menu reads: $menu"

# Dismissing the menu by clicking elsewhere changes nothing.
xdotool mousemove 700 800
sleep 0.3
xdotool click 1
sleep 0.5
[ "$(visible_windows)" -ge 1 ] || fail "dismissing the menu hid the window"

# Quit from the menu, with the window hidden: the process ends cleanly after its final save.
click_tray 1
click_tray 3
choose quit
if ! wait_for_exit "$pid"; then
    fail "still running after Quit"
else
    [ "$exit_status" -eq 0 ] || fail "exit status $exit_status after Quit"
fi
grep -q 'name="layoutLocked" val="0"' "$work/Vemora.settings" || fail "the unlock was not saved at quit"

if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "tray test passed"
