# Helpers for the scripts: a virtual display with a window manager, and a JACK server with its
# dummy driver. Source this file; call stop_services when done (the scripts trap it on EXIT).
# The services run in sessions of their own, so a Ctrl-C at the terminal reaches only the
# script, which then stops them in order.

started_pids=()

# Starts Xvfb on a free display with openbox, and exports DISPLAY. Xvfb picks the display number
# itself (-displayfd), so that two scripts started at the same moment never share one.
start_display() {
    local numfile n=""
    numfile=$(mktemp)
    setsid Xvfb -displayfd 3 -screen 0 1600x900x24 -nolisten tcp 3>"$numfile" >/dev/null 2>&1 &
    started_pids+=($!)

    # On a loaded machine Xvfb may take seconds to come up: wait up to 30 s.
    for _ in $(seq 1 300); do
        n=$(tr -dc '0-9' < "$numfile")
        [ -n "$n" ] && break
        sleep 0.1
    done
    rm -f "$numfile"
    [ -n "$n" ] || { echo "Xvfb did not start"; return 1; }
    export DISPLAY=":$n"

    for _ in $(seq 1 300); do
        xdpyinfo >/dev/null 2>&1 && break
        sleep 0.1
    done
    xdpyinfo >/dev/null 2>&1 || { echo "Xvfb did not start"; return 1; }

    # The window manager frames the windows (and the tests wait for that). On a loaded machine
    # openbox may take seconds to come up, or not come up at all: wait, and start it again once.
    local attempt
    for attempt in 1 2; do
        setsid openbox >/dev/null 2>&1 &
        started_pids+=($!)

        for _ in $(seq 1 200); do
            wmctrl -m >/dev/null 2>&1 && return 0
            sleep 0.1
        done
        kill "${started_pids[-1]}" 2>/dev/null || true
    done
    echo "openbox did not start on $DISPLAY"
    return 1
}

# Makes the JACK server the only sound system of this shell's programs. ALSA's plugin packages
# (JACK's and PulseAudio's, which the Windows build's Wine test installs) give JUCE's ALSA type
# devices of their own, and JUCE lists ALSA before JACK, so Vemora's fallback to the default
# device would go through them. A copy of ALSA's configuration that reads no plugin folders
# hides them, as on a machine without those packages.
isolate_alsa() {
    local conf
    conf="${TMPDIR:-/tmp}/vemora-alsa-$(id -u).conf"
    sed -e '\|"/var/lib/alsa/conf.d"|d' -e '\|"/usr/etc/alsa/conf.d"|d' -e '\|"/etc/alsa/conf.d"|d' \
        /usr/share/alsa/alsa.conf > "$conf"
    chmod 644 "$conf"
    export ALSA_CONFIG_PATH="$conf"
}

# Starts a JACK server with the dummy driver (48 kHz, 480-sample periods) under its own server
# name, and exports JACK_DEFAULT_SERVER so that every JACK client of this shell uses it.
# VEMORA_JACK_PORT_MAX, when set, limits the server's ports (and so its shared memory, which
# every client maps).
start_jack() {
    local name="vemora-$$"
    isolate_alsa

    # JACK keeps at most eight servers in its shared-memory registry and frees the entry of a
    # server that was killed outright only when a server of the same name starts again. With no
    # JACK server running at all, every entry is stale: clear them.
    if ! pgrep -x jackd >/dev/null; then
        rm -rf /dev/shm/jack-shm-registry /dev/shm/jack_sem.* /dev/shm/jack_db-* /dev/shm/jack-"$(id -u)"* 2>/dev/null || true
    fi

    setsid jackd -n "$name" -r ${VEMORA_JACK_PORT_MAX:+--port-max "$VEMORA_JACK_PORT_MAX"} -d dummy -r 48000 -p 480 >"${JACK_LOG:-/dev/null}" 2>&1 &
    started_pids+=($!)
    export JACK_DEFAULT_SERVER="$name"

    for _ in $(seq 1 50); do
        jack_lsp >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    echo "jackd did not start"
    return 1
}

# Waits for the main window of the Vemora process $1 and prints its X window id. JUCE may create
# and replace its native window while the window is being built, so only a window that the
# window manager has mapped and framed, and that is still there a second later, counts.
find_app_window() {
    local pid="$1" candidate
    for _ in $(seq 1 150); do
        for candidate in $(xdotool search --all --pid "$pid" --name '^Vemora$' 2>/dev/null); do
            if xwininfo -id "$candidate" 2>/dev/null | grep "IsViewable" >/dev/null &&
                xprop -id "$candidate" _NET_FRAME_EXTENTS 2>/dev/null | grep "=" >/dev/null; then
                sleep 1
                if xwininfo -id "$candidate" 2>/dev/null | grep "IsViewable" >/dev/null; then
                    echo "$candidate"
                    return 0
                fi
            fi
        done
        kill -0 "$pid" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}

# Waits up to 10 s for the child process $1 to end and sets exit_status; fails when it is still
# running (call it directly, not in a subshell, so that it can reap the child).
wait_for_exit() {
    local pid="$1"
    for _ in $(seq 1 100); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$pid" 2>/dev/null && return 1
    wait "$pid"
    exit_status=$?
}

# Waits for the main window of a Windows Vemora under Wine (Wine's window of that title) and
# prints its id.
find_wine_window() {
    local id
    for _ in $(seq 1 300); do
        id=$(xdotool search --onlyvisible --name '^Vemora$' 2>/dev/null | head -n 1)
        if [ -n "$id" ]; then
            echo "$id"
            return 0
        fi
        sleep 0.1
    done
    return 1
}

# Presses the close button of window $1 and waits for the child process $2 to end with exit code
# 0; reports otherwise through the caller's `fail` function (and kills a process that stays).
close_and_expect_clean_exit() {
    local wid="$1" pid="$2"
    wmctrl -ic "$wid"
    if wait_for_exit "$pid"; then
        [ "$exit_status" -eq 0 ] || fail "exit code $exit_status after the close button"
    else
        fail "still running 10 s after the close button"
        kill -9 "$pid" 2>/dev/null
    fi
}

# Reads the status line off a screenshot of the window (the surface draws it; there is no other
# place it is written) and prints it. The line starts right after the black name box of the top
# strip: the longest run of black pixels across the strip's middle row. Only the part after it
# is read, since the box's edge confuses the OCR.
read_status_line() {
    local shot="$1" big box_end
    big=$(mktemp --suffix=.png)
    box_end=$(convert "$shot" -crop x1+0+17 +repage txt:- | awk -F'[,: ]+' '
        NR > 1 {
            if ($0 ~ /#000000/) { if (run == 0) start = $1; run++; if (run > best) { best = run; from = start } }
            else run = 0
        }
        END { print (best > 20) ? from + best : 0 }')
    convert "$shot" -crop 480x30+$((box_end + 2))+3 +repage -resize 300% -colorspace Gray -negate "$big"
    tesseract "$big" - --psm 7 2>/dev/null | grep -oE "Audio running|Audio error: .*|Running: .*|Stopped|Starting\.\.\.|No tray: minimised|Settings not saved: .*|Settings not readable: .*|SILENCE on [a-z]+ for [0-9:]+" | head -n 1
    rm -f "$big"
}

# Reads the display box (the loudness reading) off a screenshot of the window and prints it: the
# black box is the run of black pixels across the strip's tenth row, above its text.
read_display_box() {
    local shot="$1" big from width
    big=$(mktemp --suffix=.png)
    read -r from width < <(convert "$shot" -crop x1+0+10 +repage txt:- | awk -F'[,: ]+' '
        NR > 1 {
            if ($0 ~ /#000000/) { if (run == 0) start = $1; run++; if (run > best) { best = run; from = start } }
            else run = 0
        }
        END { print from + 0, best + 0 }')
    if [ "$width" -gt 20 ]; then
        convert "$shot" -crop $((width - 4))x17+$((from + 2))+9 +repage -resize 300% -colorspace Gray -negate "$big"
        tesseract "$big" - --psm 7 2>/dev/null | head -n 1
    fi
    rm -f "$big"
}

# True when the machine has a sound card.
has_sound_card() {
    [ -r /proc/asound/cards ] && ! grep -q "no soundcards" /proc/asound/cards && [ -s /proc/asound/cards ]
}

stop_services() {
    local i
    for ((i = ${#started_pids[@]} - 1; i >= 0; i--)); do
        kill "${started_pids[$i]}" 2>/dev/null || true
        wait "${started_pids[$i]}" 2>/dev/null || true
    done
    started_pids=()
}
