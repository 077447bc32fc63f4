#!/usr/bin/env bash
# The Windows installer under Wine, in a fresh Wine prefix of its own:
#  1. an older version installed silently: the program, its licence, the marker that makes it an
#     installed copy, the uninstaller, the Start-menu shortcut and the Uninstall entry (with
#     DisplayName, DisplayVersion, Publisher, DisplayIcon, EstimatedSize, UninstallString) are
#     there, and no desktop shortcut (it is optional);
#  2. the installed exe starts, its window appears and its settings land in %APPDATA%\Vemora,
#     not in Program Files;
#  3. the newer version installed over it (with /DESKTOP): the entry shows the new version, the
#     desktop shortcut appears, and the operator's settings are kept and read by the new version;
#  4. a silent uninstall removes the program, the shortcuts and the entry, and keeps the settings;
#  5. the exe carries its icon and version resources (wrestool -l).
# Usage: installer_test.sh <older-setup.exe> <setup.exe> <version of setup.exe>
#   (needs DISPLAY with a window manager; see scripts/test-windows)
set -u

older="$1"
newer="$2"
version="$3"
# shellcheck source=../../scripts/services.sh
source "$(dirname "$0")/../../scripts/services.sh"

wine=/usr/lib/wine/wine64
work=$(mktemp -d)
export WINEPREFIX="$work/prefix" WINEDEBUG=-all HOME="$work/home" PULSE_SERVER="unix:$work/no-such-pulse"
mkdir -p "$HOME"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

cleanup() {
    /usr/lib/wine/wineserver -k 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

echo "Creating a fresh Wine prefix"
"$wine" wineboot -i > "$work/wineboot.log" 2>&1

drive="$WINEPREFIX/drive_c"
program="$drive/Program Files/Vemora"
menu_link="$drive/ProgramData/Microsoft/Windows/Start Menu/Programs/Vemora.lnk"
desktop_link="$drive/users/Public/Desktop/Vemora.lnk"
settings="$drive/users/$(id -un)/AppData/Roaming/Vemora/Vemora.settings"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Vemora'

# The value of one entry of the Uninstall key, or nothing.
entry() { "$wine" reg query "$key" /v "$1" 2>/dev/null | tr -d '\r' | sed -n "s/^ *$1 *REG_[A-Z]* *//p"; }

install() {
    "$wine" "$@" > "$work/install.log" 2>&1 || fail "the installer $1 ended with $?"
}

start_and_close() {
    (cd "$program" && exec "$wine" Vemora.exe) >/dev/null 2>&1 &
    local pid=$! wid
    if ! wid=$(find_wine_window); then
        fail "the installed exe shows no window"
        kill -9 "$pid" 2>/dev/null
        return
    fi
    sleep 2
    # The window's icon (the task bar's too) is the exe's, which Wine hands to the window
    # manager: in its first image, mostly grey (the gradient square) with a black note.
    local icon
    icon=$(xprop -id "$wid" -f _NET_WM_ICON 32c _NET_WM_ICON 2>/dev/null | tr -d ',' | tr ' ' '\n' |
        grep -E '^[0-9]+$' | awk '
            NR == 1 { w = $1 } NR == 2 { n = w * $1 }
            NR > 2 && NR <= n + 2 {
                a = int($1 / 16777216); r = int($1 / 65536) % 256; g = int($1 / 256) % 256; b = $1 % 256
                if (a == 255 && r == g && g == b && r > 112 && r < 255) grey++
                if (a == 255 && r < 32 && g < 32 && b < 32) black++
            }
            END { printf "%d %d %d", n, grey, black }')
    read -r pixels grey black <<< "$icon"
    [ "${pixels:-0}" -gt 0 ] && [ $((grey * 2)) -gt "$pixels" ] && [ "${black:-0}" -ge 8 ] ||
        fail "the window's icon is not Vemora's ($icon: pixels, grey, black)"
    close_and_expect_clean_exit "$wid" "$pid"
}

# --- 1. The older version, silently -------------------------------------------------------
install "$older" /S
for f in Vemora.exe LICENSE.txt Vemora.installed Uninstall.exe; do
    [ -f "$program/$f" ] || fail "$f is not in Program Files\\Vemora"
done
[ -f "$menu_link" ] || fail "no Start-menu shortcut"
[ ! -e "$desktop_link" ] || fail "a desktop shortcut nobody asked for"
older_version=$(entry DisplayVersion)
size=$(($(entry EstimatedSize)))
echo "installed: $(entry DisplayName) $older_version by $(entry Publisher), $size KB"
[ "$(entry DisplayName)" = Vemora ] || fail "DisplayName is '$(entry DisplayName)'"
[ -n "$older_version" ] && [ "$older_version" != "$version" ] || fail "DisplayVersion is '$older_version'"
[ -n "$(entry Publisher)" ] || fail "no Publisher"
case "$(entry DisplayIcon)" in *'Vemora\Vemora.exe,0') ;; *) fail "DisplayIcon is '$(entry DisplayIcon)'" ;; esac
[ "$size" -gt 1000 ] || fail "EstimatedSize is $size KB"
case "$(entry UninstallString)" in *'Vemora\Uninstall.exe"') ;; *) fail "UninstallString is '$(entry UninstallString)'" ;; esac

# --- 2. The installed exe keeps its settings per user ---------------------------------------
start_and_close
[ -f "$settings" ] && echo "settings written to %APPDATA%\\Vemora" || fail "no settings file in %APPDATA%\\Vemora"
[ ! -e "$program/Vemora.settings" ] || fail "settings written into Program Files"
# An operator's own value, to follow through the upgrade.
sed -i 's/name="compRatio" val="[^"]*"/name="compRatio" val="7.5"/' "$settings"

# --- 3. The newer version over it, with the desktop shortcut --------------------------------
install "$newer" /S /DESKTOP
[ "$(entry DisplayVersion)" = "$version" ] || fail "after the upgrade DisplayVersion is '$(entry DisplayVersion)'"
[ -f "$desktop_link" ] || fail "no desktop shortcut after /DESKTOP"
start_and_close
grep -q 'name="compRatio" val="7.5"' "$settings" || fail "the operator's settings did not survive the upgrade"
echo "upgraded from $older_version to $(entry DisplayVersion); settings kept"

# --- 4. Silently removed -----------------------------------------------------------------
# The uninstaller runs from a copy of itself and returns at once: wait for its work.
"$wine" "$program/Uninstall.exe" /S > "$work/uninstall.log" 2>&1
for _ in $(seq 1 300); do
    [ ! -e "$program/Vemora.exe" ] && [ -z "$(entry DisplayName)" ] && break
    sleep 0.1
done
for f in Vemora.exe LICENSE.txt Vemora.installed Uninstall.exe; do
    [ ! -e "$program/$f" ] || fail "$f is still in Program Files\\Vemora after the uninstall"
done
[ ! -e "$program" ] || fail "Program Files\\Vemora is still there"
[ ! -e "$menu_link" ] || fail "the Start-menu shortcut is still there"
[ ! -e "$desktop_link" ] || fail "the desktop shortcut is still there"
[ -z "$(entry DisplayName)" ] || fail "the Uninstall entry is still there"
grep -q 'name="compRatio" val="7.5"' "$settings" && echo "removed; settings kept" ||
    fail "the uninstall did not keep the operator's settings"

# --- 5. The exe's resources --------------------------------------------------------------
"$wine" "$newer" /S > /dev/null 2>&1
resources=$(wrestool -l "$program/Vemora.exe")
echo "$resources" | grep -q "type=group_icon" || fail "no icon resource in Vemora.exe"
echo "$resources" | grep -q "type=version" || fail "no version resource in Vemora.exe"
echo "resources: $(echo "$resources" | grep -c "type=icon ") icon images, $(echo "$resources" | grep -c "type=version") version block"

if [ "$failures" -eq 0 ]; then
    echo "PASS"
    exit 0
fi
exit 1
