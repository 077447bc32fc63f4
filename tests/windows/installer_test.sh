#!/usr/bin/env bash
# The Windows installer under Wine, in a fresh Wine prefix of its own:
#  1. an older version installed silently: the program, the renderer, its licence, the marker
#     that makes it an installed copy, the uninstaller, the Start-menu shortcut and the Uninstall
#     entry (with DisplayName, DisplayVersion, Publisher, DisplayIcon, EstimatedSize,
#     UninstallString, QuietUninstallString) are there, and no desktop shortcut (it is optional);
#  2. the installed exe starts, its window appears and its settings land in %APPDATA%\Vemora,
#     not in Program Files;
#  3. the newer version, silently, over a Vemora that runs from the folder but does not answer
#     (stopped with SIGSTOP): exit code 3 and nothing changed (files, entry, shortcuts); once it
#     answers again it goes on running (no quit request was left waiting in it);
#  4. the same interactively: a message box says that Vemora did not quit, Cancel changes
#     nothing;
#  5. the newer version, silently, over a running Vemora (with /DESKTOP): Vemora saves (its new
#     window size) and quits with exit code 0, the installer ends with 0, the entry shows the
#     new version, the desktop shortcut appears, and the operator's settings are kept and read
#     by the new version;
#  6. interactively over a Vemora that answers again while the message box is up: Retry asks it
#     again, it quits, and the installer installs;
#  7. the installed vemora-render.exe renders a file, and its loudness report agrees with the
#     Linux build's on the same file;
#  8. the uninstaller, silently and in place (_?=, which returns its exit code), with Vemora not
#     answering: exit code 3 and nothing removed; with Vemora running hidden in the tray: it
#     quits, exit code 0, the program, the renderer, the marker, the shortcuts and the entry are
#     gone (the uninstaller itself at the next restart), the settings kept;
#  9. a plain silent uninstall with Vemora stopped removes the folder too;
# 10. the exe carries its icon and version resources (wrestool -l).
# Usage: installer_test.sh <older-setup.exe> <setup.exe> <version of setup.exe> <vemora-render (Linux)>
#   (needs DISPLAY with a window manager; see scripts/test-windows)
set -u

older="$1"
newer="$2"
version="$3"
linux_render="$4"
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

# Runs an installer or uninstaller to its end and sets setup_status to its exit code.
run_setup() {
    setup_status=0
    "$wine" "$@" > "$work/setup.log" 2>&1 || setup_status=$?
}

# What an installer or uninstaller may change: the program's files (name, size, time of the last
# change of content or metadata), the shortcuts and the Uninstall entry.
snapshot() {
    (cd "$program" 2>/dev/null && stat -c '%n %s %Z' -- *)
    ls "$menu_link" "$desktop_link" 2>/dev/null
    "$wine" reg query "$key" 2>/dev/null | tr -d '\r'
}

# Starts the installed exe and sets app_pid (the process that runs it) and app_wid (its window).
start_installed() {
    (cd "$program" && exec "$wine" Vemora.exe) >/dev/null 2>&1 &
    app_pid=$!
    app_wid=$(find_wine_window) || { fail "the installed exe shows no window"; kill -9 "$app_pid" 2>/dev/null; return 1; }
    sleep 2
}

# Stops the running Vemora as a hang would: it holds its files and answers nothing.
stall() { kill -STOP "$app_pid"; }

# Lets the stalled Vemora go on. It was never asked to quit (only a Vemora that answers is), so
# it must go on running when it comes back, on air; then the close button ends it.
resume_and_close() {
    kill -CONT "$app_pid"
    sleep 3
    if kill -0 "$app_pid" 2>/dev/null; then
        close_and_expect_clean_exit "$app_wid" "$app_pid"
    else
        fail "$1: Vemora quit by itself once it answered again"
    fi
}

# The id of the installer's window titled $1, and of a second one (its message box) once $2 is
# "box".
find_setup_window() {
    local title="$1" want="$2" ids
    for _ in $(seq 1 300); do
        ids=$(xdotool search --onlyvisible --name "^$title *\$" 2>/dev/null)
        if [ "$want" = box ]; then
            [ "$(echo "$ids" | grep -c .)" -ge 2 ] && { echo "$ids" | tail -n 1; return 0; }
        else
            [ -n "$ids" ] && { echo "$ids" | head -n 1; return 0; }
        fi
        sleep 0.1
    done
    return 1
}

# Presses a key in window $1.
press() { xdotool windowactivate --sync "$1" 2>/dev/null; sleep 0.3; xdotool key "$2"; sleep 0.7; }

# The text of window $1, as tesseract reads it.
read_window() {
    import -window "$1" "$work/box.png" 2>/dev/null
    convert "$work/box.png" -resize 300% -colorspace Gray "$work/box-big.png"
    tesseract "$work/box-big.png" - 2>/dev/null | tr '\n' ' ' | sed 's/  */ /g'
}

# Starts the installer $1 interactively, goes through its pages (licence, components, folder)
# with the keyboard, and waits for its message box; sets setup_pid, setup_wid and box_wid.
interactive_until_box() {
    "$wine" "$1" > "$work/setup.log" 2>&1 &
    setup_pid=$!
    local title="Vemora $2 Setup"
    setup_wid=$(find_setup_window "$title" main) || { fail "no installer window '$title'"; return 1; }
    sleep 1
    for _ in 1 2 3; do press "$setup_wid" Return; done
    # The installer gives Vemora its 10 s to quit before it asks.
    box_wid=$(find_setup_window "$title" box) || { fail "no message box from the interactive installer"; return 1; }
    sleep 1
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
for f in Vemora.exe vemora-render.exe LICENSE.txt Vemora.installed Uninstall.exe; do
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
case "$(entry QuietUninstallString)" in *'Vemora\Uninstall.exe" /S _?='*'Vemora') ;; *) fail "QuietUninstallString is '$(entry QuietUninstallString)'" ;; esac

# --- 2. The installed exe keeps its settings per user ---------------------------------------
start_and_close
[ -f "$settings" ] && echo "settings written to %APPDATA%\\Vemora" || fail "no settings file in %APPDATA%\\Vemora"
[ ! -e "$program/Vemora.settings" ] || fail "settings written into Program Files"
# An operator's own value, to follow through the upgrade.
sed -i 's/name="compRatio" val="[^"]*"/name="compRatio" val="7.5"/' "$settings"

# --- 3. A silent upgrade over a Vemora that does not answer --------------------------------
before=$(snapshot)
start_installed && {
    stall
    run_setup "$newer" /S /DESKTOP
    echo "silent upgrade with Vemora not answering: exit code $setup_status"
    [ "$setup_status" -eq 3 ] || fail "the silent upgrade over a Vemora that does not answer ended with $setup_status, not 3"
    [ "$(snapshot)" = "$before" ] || { fail "the refused silent upgrade changed something"; diff <(echo "$before") <(snapshot); }
    resume_and_close "after the refused silent upgrade"
}

# --- 4. The same interactively: the message box, then Cancel ----------------------------------
start_installed && {
    stall
    if interactive_until_box "$newer" "$version"; then
        text=$(read_window "$box_wid")
        echo "message box: $text"
        echo "$text" | grep -q "did not quit" || fail "the message box does not say that Vemora did not quit: '$text'"
        press "$box_wid" Escape
        sleep 1
        text=$(read_window "$setup_wid")
        echo "installer after Cancel: $text"
        echo "$text" | grep -qi "abort" || fail "the installer does not say that it stopped: '$text'"
        echo "$text" | grep -qi "has been installed\|Installation Complete" && fail "the installer claims success after Cancel"
        [ "$(snapshot)" = "$before" ] || { fail "Cancel changed something"; diff <(echo "$before") <(snapshot); }
        # Its last page is left with its Cancel button (Escape).
        press "$setup_wid" Escape
        wait "$setup_pid"
        setup_status=$?
        echo "interactive installer after Cancel: exit code $setup_status"
        [ "$setup_status" -eq 3 ] || fail "the cancelled interactive installer ended with $setup_status, not 3"
    fi
    kill "$setup_pid" 2>/dev/null
    resume_and_close "after the cancelled interactive upgrade"
}

# --- 5. A silent upgrade over a running Vemora ---------------------------------------------
start_installed && {
    # A change the close button's path saves: the window's width.
    xdotool windowsize "$app_wid" 1300 250
    sleep 1
    run_setup "$newer" /S /DESKTOP
    echo "silent upgrade with Vemora running: exit code $setup_status"
    [ "$setup_status" -eq 0 ] || fail "the silent upgrade over a running Vemora ended with $setup_status"
    if wait_for_exit "$app_pid"; then
        [ "$exit_status" -eq 0 ] || fail "the running Vemora ended with $exit_status when asked to quit"
    else
        fail "the running Vemora still runs after the upgrade"
        kill -9 "$app_pid" 2>/dev/null
    fi
    stored_width=$(sed -n 's/.*name="windowState" val="\([^"]*\)".*/\1/p' "$settings" | cut -d' ' -f3)
    [ "$stored_width" = 1300 ] || fail "Vemora did not save on its way out: the stored width is '$stored_width'"
}
[ "$(entry DisplayVersion)" = "$version" ] || fail "after the upgrade DisplayVersion is '$(entry DisplayVersion)'"
[ -f "$desktop_link" ] || fail "no desktop shortcut after /DESKTOP"
start_and_close
grep -q 'name="compRatio" val="7.5"' "$settings" || fail "the operator's settings did not survive the upgrade"
echo "upgraded from $older_version to $(entry DisplayVersion); settings kept"

# --- 6. Interactively, Retry once Vemora answers ---------------------------------------------
install "$older" /S
start_installed && {
    stall
    if interactive_until_box "$newer" "$version"; then
        # Vemora answers again; Retry (the default) asks it once more, and now it quits.
        kill -CONT "$app_pid"
        press "$box_wid" Return
        if wait_for_exit "$app_pid"; then
            [ "$exit_status" -eq 0 ] || fail "Vemora ended with $exit_status when asked to quit on Retry"
        else
            fail "Vemora still runs after Retry"
            kill -9 "$app_pid" 2>/dev/null
        fi
        finish=$(find_setup_window "Vemora $version Setup" main)
        sleep 3
        text=$(read_window "$finish")
        echo "installer after Retry: $text"
        press "$finish" Return
        wait "$setup_pid"
        setup_status=$?
        echo "interactive installer after Retry: exit code $setup_status"
        [ "$setup_status" -eq 0 ] || fail "the interactive installer ended with $setup_status after Retry"
        [ "$(entry DisplayVersion)" = "$version" ] || fail "Retry did not install: DisplayVersion is '$(entry DisplayVersion)'"
    else
        kill "$setup_pid" 2>/dev/null
        resume_and_close "after no message box"
    fi
}

# --- 7. The installed renderer ---------------------------------------------------------------
ffmpeg -loglevel error -f lavfi -i "sine=frequency=1000:sample_rate=48000:duration=3" -ac 2 "$work/in.wav"
help=$("$wine" "$program/vemora-render.exe" --help 2>/dev/null | tr -d '\r')
[ "$help" = "$("$linux_render" --help)" ] || fail "vemora-render.exe --help differs from the Linux build's: '$help'"
win_report=$("$wine" "$program/vemora-render.exe" --preset BROADCAST --report "$("$wine" winepath -w "$work/in.wav")" \
    "$("$wine" winepath -w "$work/out.wav")" 2>"$work/render.err" | tr -d '\r')
render_status=${PIPESTATUS[0]}
linux_report=$("$linux_render" --preset BROADCAST --report "$work/in.wav" "$work/out-linux.wav")
echo "vemora-render.exe: $win_report (exit code $render_status)"
echo "vemora-render:     $linux_report"
[ "$render_status" -eq 0 ] || fail "vemora-render.exe ended with $render_status: $(cat "$work/render.err")"
[ "$(stat -c %s "$work/out.wav" 2>/dev/null)" = "$(stat -c %s "$work/out-linux.wav")" ] ||
    fail "vemora-render.exe wrote $(stat -c %s "$work/out.wav" 2>/dev/null) bytes, the Linux build $(stat -c %s "$work/out-linux.wav")"
# The same chain on the same file: every figure of the two reports within 0.02 dB (the two
# builds' maths libraries may differ in the last bit).
paste <(echo "$win_report" | grep -oE '[-0-9.]+|null') <(echo "$linux_report" | grep -oE '[-0-9.]+|null') |
    awk '{ if ($1 == "null" || $2 == "null") { if ($1 != $2) bad++ } else if (($1 - $2) > 0.02 || ($2 - $1) > 0.02) bad++; n++ }
         END { exit !(n == 8 && bad == 0) }' || fail "the two builds' reports differ"

# --- 8. Uninstalling in place, silently ------------------------------------------------------
# `_?=` counts only unquoted and last on the command line, where Wine quotes an argument with a
# space in it: the folder is given as two arguments, which Wine joins with a space.
inplace=('_?=C:\Program' 'Files\Vemora')
before=$(snapshot)
start_installed && {
    stall
    run_setup "$program/Uninstall.exe" /S "${inplace[@]}"
    echo "silent uninstall with Vemora not answering: exit code $setup_status"
    [ "$setup_status" -eq 3 ] || fail "the silent uninstall with Vemora not answering ended with $setup_status, not 3"
    [ "$(snapshot)" = "$before" ] || { fail "the refused uninstall removed something"; diff <(echo "$before") <(snapshot); }
    resume_and_close "after the refused uninstall"
}
# This time hidden in the tray (TO TRAY, at the first-start size, with the layout locked so
# that the click is a click): the uninstaller finds the hidden window all the same.
sed -i -e 's/name="windowState" val="[^"]*"/name="windowState" val="100 100 1000 250"/' \
    -e 's/name="layoutLocked" val="[^"]*"/name="layoutLocked" val="1"/' "$settings"
start_installed && {
    xdotool mousemove --window "$app_wid" 735 17 click 1
    sleep 1
    [ -z "$(xdotool search --onlyvisible --name '^Vemora$' 2>/dev/null)" ] || fail "TO TRAY did not hide the window"
    run_setup "$program/Uninstall.exe" /S "${inplace[@]}"
    echo "silent uninstall with Vemora running: exit code $setup_status"
    [ "$setup_status" -eq 0 ] || fail "the silent uninstall with Vemora running ended with $setup_status"
    if wait_for_exit "$app_pid"; then
        [ "$exit_status" -eq 0 ] || fail "the running Vemora ended with $exit_status when the uninstaller asked it to quit"
    else
        fail "Vemora still runs after the uninstall"
        kill -9 "$app_pid" 2>/dev/null
    fi
}
for f in Vemora.exe vemora-render.exe LICENSE.txt Vemora.installed; do
    [ ! -e "$program/$f" ] || fail "$f is still in Program Files\\Vemora after the uninstall in place"
done
[ ! -e "$menu_link" ] || fail "the Start-menu shortcut is still there"
[ ! -e "$desktop_link" ] || fail "the desktop shortcut is still there"
[ -z "$(entry DisplayName)" ] || fail "the Uninstall entry is still there"
# Run in place it cannot delete itself: it goes at the next restart.
"$wine" reg query 'HKLM\System\CurrentControlSet\Control\Session Manager' /v PendingFileRenameOperations 2>/dev/null |
    tr -d '\r' | grep -qi 'Vemora\\Uninstall.exe' || fail "Uninstall.exe is not marked for removal at the next restart"
rm -rf "$program"

# --- 9. Plain silent uninstall, Vemora stopped ------------------------------------------------
install "$newer" /S /DESKTOP
# The uninstaller runs from a copy of itself and returns at once: wait for its work.
"$wine" "$program/Uninstall.exe" /S > "$work/uninstall.log" 2>&1
for _ in $(seq 1 300); do
    [ ! -e "$program" ] && [ -z "$(entry DisplayName)" ] && break
    sleep 0.1
done
for f in Vemora.exe vemora-render.exe LICENSE.txt Vemora.installed Uninstall.exe; do
    [ ! -e "$program/$f" ] || fail "$f is still in Program Files\\Vemora after the uninstall"
done
[ ! -e "$program" ] || fail "Program Files\\Vemora is still there"
[ ! -e "$menu_link" ] || fail "the Start-menu shortcut is still there"
[ ! -e "$desktop_link" ] || fail "the desktop shortcut is still there"
[ -z "$(entry DisplayName)" ] || fail "the Uninstall entry is still there"
grep -q 'name="compRatio" val="7.5"' "$settings" && echo "removed; settings kept" ||
    fail "the uninstall did not keep the operator's settings"

# --- 10. The exe's resources -----------------------------------------------------------------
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
