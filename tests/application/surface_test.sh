#!/usr/bin/env bash
# The whole application in a real window: the stored state comes back on screen, the surface is
# drawn (rack rails, black panel title bars), and the settings file lands beside the executable
# when that folder can be written and in the user's application data folder when it cannot (a
# read-only medium too, run as root); a settings file the user cannot read is left as it is.
# Usage: surface_test.sh path/to/Vemora   (needs DISPLAY with a window manager running)
set -u

app="$1"
[ -n "${DISPLAY:-}" ] || { echo "DISPLAY is not set: run this under scripts/test"; exit 1; }
# shellcheck source=../../scripts/services.sh
source "$(dirname "$0")/../../scripts/services.sh"

work=$(mktemp -d)
chmod 755 "$work"
trap 'umount "$work/medium" 2>/dev/null; rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The colour of one pixel of an image, as ImageMagick's srgb(r,g,b).
pixel() { convert "$1" -format "%[pixel:p{$2,$3}]" info: 2>/dev/null; }

# Starts a program as the given user (or ourselves), waits for its window, runs "$check" with the
# window id, closes the window and waits for a clean exit. The variables in the array app_env
# ("NAME=value") are set for the program.
app_env=()
run_app() {
    local user="$1" exe="$2" check="$3"
    if [ -n "$user" ]; then
        runuser -u "$user" -- env DISPLAY="$DISPLAY" "${app_env[@]}" "$exe" >/dev/null 2>&1 &
    else
        env "${app_env[@]}" "$exe" >/dev/null 2>&1 &
    fi
    local pid=$! wid status
    # runuser forks the program: look for the window by the program's own process id.
    local app_pid
    for _ in $(seq 1 50); do
        app_pid=$(pgrep -f -n "^$exe\$") && break
        sleep 0.1
    done
    if ! wid=$(find_app_window "${app_pid:-$pid}"); then
        fail "$exe: no window"
        kill -9 "$pid" 2>/dev/null
        return
    fi
    sleep 1
    $check "$wid"
    wmctrl -ic "$wid"
    wait "$pid"
    status=$?
    [ "$status" -eq 0 ] || fail "$exe: exit status $status"
}

# --- The stored state on screen -----------------------------------------------------------
mkdir "$work/app"
cp "$app" "$work/app/Vemora"
cat > "$work/app/Vemora.settings" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="windowState" val="100 50 1111 175"/>
  <VALUE name="preset" val="4"/>
  <VALUE name="compRatio" val="7.5"/>
  <VALUE name="someOtherTool" val="kept"/>
</PROPERTIES>
XML

check_drawing() {
    local shot="$work/shot.png"
    import -window "$1" "$shot"
    [ "$(identify -format '%w %h' "$shot")" = "1111 175" ] || fail "window content is $(identify -format '%w %h' "$shot")"
    # The rails, a mounting slot and the black title bars of the six panels at their default places.
    [ "$(pixel "$shot" 10 90)" = "srgb(42,42,42)" ] || fail "left rail is $(pixel "$shot" 10 90)"
    [ "$(pixel "$shot" 1100 90)" = "srgb(42,42,42)" ] || fail "right rail is $(pixel "$shot" 1100 90)"
    [ "$(pixel "$shot" 17 21)" = "srgb(0,0,0)" ] || fail "mounting slot is $(pixel "$shot" 17 21)"
    for x in 49 133 271 413 500 585; do
        [ "$(pixel "$shot" "$x" 45)" = "srgb(0,0,0)" ] || fail "title bar at x $x is $(pixel "$shot" "$x" 45)"
    done
    # Between the panels the light face shows.
    face=$(pixel "$shot" 125 100)
    [ "$face" != "srgb(0,0,0)" ] && [ "$face" != "srgb(42,42,42)" ] || fail "face between panels is $face"
    cp "$shot" "${SCREENSHOT_DIR:-$work}/vemora-surface.png" 2>/dev/null || true
}
run_app "" "$work/app/Vemora" check_drawing

settings="$work/app/Vemora.settings"
grep -q 'name="preset" val="4"' "$settings" || fail "preset not kept"
grep -q 'name="compRatio" val="7.5"' "$settings" || fail "compRatio not kept"
grep -q 'name="someOtherTool" val="kept"' "$settings" || fail "unknown key lost"
grep -q 'name="windowState" val="100 50 1111 175"' "$settings" || fail "windowState not written back: $(grep windowState "$settings")"
grep -q '<DEVICESETUP' "$settings" || fail "no audioState"

# --- Dragging a divider with the mouse ----------------------------------------------------
# In edit mode the gap between INPUT and EXPANDER (x 121 to 129 at 1111 px) follows the mouse,
# taken within 10 px of its middle: pressed at x 119, on the INPUT panel's own edge, it still
# moves, since the panels leave their background to the surface, where the drag is handled.
cat > "$settings" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="windowState" val="100 50 1111 175"/>
</PROPERTIES>
XML

drag_divider() {
    local ox oy
    ox=$(xwininfo -id "$1" | sed -n 's/.*Absolute upper-left X: *//p')
    oy=$(xwininfo -id "$1" | sed -n 's/.*Absolute upper-left Y: *//p')
    at() { xdotool mousemove "$((ox + $1))" "$((oy + $2))"; sleep 0.2; }
    at 712 17; xdotool click 1; sleep 0.3                     # EDIT LAYOUT on
    at 119 100; xdotool mousedown 1; sleep 0.2
    at 139 100; at 159 100; xdotool mouseup 1; sleep 0.3
    at 712 17; xdotool click 1; sleep 0.3                     # and off again
}
run_app "" "$work/app/Vemora" drag_divider
flex0=$(sed -n 's/.*name="flex0" val="\([^"]*\)".*/\1/p' "$settings")
flex1=$(sed -n 's/.*name="flex1" val="\([^"]*\)".*/\1/p' "$settings")
awk -v a="$flex0" -v b="$flex1" 'BEGIN { exit !(a > 1.0 && b < 1.3 && a + b > 2.27 && a + b < 2.29) }' ||
    fail "the divider drag did not move the weights: flex0 $flex0, flex1 $flex1"
echo "after the divider drag: flex0 $flex0, flex1 $flex1"

# --- Where the settings file goes ----------------------------------------------------------
if [ "$(id -u)" -eq 0 ]; then
    user=vemora-test
    id "$user" >/dev/null 2>&1 || useradd --create-home "$user"
    home=$(getent passwd "$user" | cut -d: -f6)
    userfile="$home/.config/Vemora/Vemora.settings"
    rm -f "$userfile"

    # A folder the user cannot write, as for an installed copy: the per-user folder.
    mkdir "$work/installed"
    cp "$app" "$work/installed/Vemora"
    run_app "$user" "$work/installed/Vemora" true
    [ -f "$userfile" ] || fail "no settings file in $home/.config/Vemora"
    [ ! -e "$work/installed/Vemora.settings" ] || fail "settings written beside a read-only executable"

    # A folder the user owns: beside the executable, the per-user file untouched.
    rm -f "$userfile"
    mkdir "$work/portable"
    cp "$app" "$work/portable/Vemora"
    chown -R "$user" "$work/portable"
    run_app "$user" "$work/portable/Vemora" true
    [ -f "$work/portable/Vemora.settings" ] || fail "no settings file beside a writable executable"
    [ ! -e "$userfile" ] || fail "per-user settings written although the executable's folder is writable"

    # A settings file of another account (root's, mode 0600) in a folder every user may write:
    # the user's Vemora starts with first-start values and says so, and the file stays as it
    # is: not removed, not replaced, not set aside. An ALSA null device gives the user audio
    # (the test's JACK server is root's), so that the status line is not an audio error.
    mkdir "$work/shared"
    cp "$app" "$work/shared/Vemora"
    chmod 0777 "$work/shared"
    printf '<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n  <VALUE name="inputGain" val="7.0"/>\n</PROPERTIES>\n' \
        >"$work/shared/Vemora.settings"
    chmod 0600 "$work/shared/Vemora.settings"
    alsa_conf="$work/alsa-null.conf"
    cat "${ALSA_CONFIG_PATH:-/usr/share/alsa/alsa.conf}" >"$alsa_conf"
    printf 'pcm.!default { type plug slave.pcm "null" }\n' >>"$alsa_conf"
    chmod 644 "$alsa_conf"
    settings_state() { stat -c '%i %U %a %s %Y' "$work/shared/Vemora.settings"; sha256sum <"$work/shared/Vemora.settings"; }
    before=$(settings_state)
    check_not_readable() {
        import -window "$1" "$work/shot.png"
        local line
        line=$(read_status_line "$work/shot.png")
        echo "unreadable settings file: status line '$line'"
        echo "$line" | grep -q "^Settings not readable: " || fail "the status line reads '$line'"
    }
    app_env=(ALSA_CONFIG_PATH="$alsa_conf" JACK_NO_START_SERVER=1)
    run_app "$user" "$work/shared/Vemora" check_not_readable
    app_env=()
    [ "$(settings_state)" = "$before" ] || fail "the unreadable settings file was changed: $(settings_state)"
    leftover=$(find "$work/shared" -name 'Vemora.settings.bad' -o -name 'Vemora_temp*')
    [ -z "$leftover" ] || fail "files beside the unreadable settings file: $leftover"
fi

# A portable copy on a read-only medium, run as root: JUCE tells root that it may write there, but
# the settings must go to the per-user folder, or no change would ever be kept.
if [ "$(id -u)" -eq 0 ]; then
    mkdir "$work/medium" "$work/roothome"
    mount -t tmpfs -o size=64m vemora-test "$work/medium"
    cp "$app" "$work/medium/Vemora"
    mount -o remount,ro "$work/medium"
    app_env=(HOME="$work/roothome")
    run_app "" "$work/medium/Vemora" true
    app_env=()
    [ -f "$work/roothome/.config/Vemora/Vemora.settings" ] ||
        fail "no settings file in the per-user folder of a copy on a read-only medium"
    umount "$work/medium"
else
    echo "not root: skipping the settings cases that need a second user or a mount"
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "surface test passed"
