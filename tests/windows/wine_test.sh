#!/usr/bin/env bash
# The Windows build under Wine, on the display and JACK server of the calling script:
#  1. a first start with no audio device at all: the window "Vemora" appears; the settings file
#     beside the exe holds every default and a DEVICESETUP; the status line reads "Audio error: "
#     and a reason while the program keeps running; the icon sits in Wine's system tray; the
#     close button ends the program with exit code 0 after writing its settings;
#  2. a start with a sound device (Wine's PulseAudio driver on a PulseAudio server whose sink and
#     source are JACK ports): "Audio running", and a JACK client feeding a sine in through the
#     source gets processed audio back from the sink; a clean exit again.
# Usage: wine_test.sh Vemora.exe vemora_jack_route_check
#   (needs DISPLAY with a window manager, JACK_DEFAULT_SERVER, WINEPREFIX; see scripts/test-windows)
set -u

exe="$1"
route_check="$2"
# shellcheck source=../../scripts/services.sh
source "$(dirname "$0")/../../scripts/services.sh"

wine=/usr/lib/wine/wine64
work=$(mktemp -d)
app="$work/app"
settings="$app/Vemora.settings"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

pulse_pid=""
check_pid=""
cleanup() {
    [ -n "$check_pid" ] && kill "$check_pid" 2>/dev/null
    [ -n "$pulse_pid" ] && kill "$pulse_pid" 2>/dev/null
    /usr/lib/wine/wineserver -k 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$app" "$work/home"
cp "$exe" "$app/Vemora.exe"
# No sound at all to begin with: no PulseAudio server and an ALSA without cards.
export HOME="$work/home" PULSE_SERVER="unix:$work/no-such-pulse" WINEDEBUG=-all

# Reads the status line, at the window's size, until it starts with $1 or 30 s pass; prints the
# last reading.
wait_for_status() {
    local wid="$1" wanted="$2" shot="$work/shot.png" status=""
    for _ in $(seq 1 30); do
        sleep 1
        import -window "$wid" "$shot" 2>/dev/null || continue
        status=$(read_status_line "$shot")
        case "$status" in "$wanted"*) break ;; esac
    done
    echo "$status"
}

stored() { sed -n "s/.*name=\"$1\" val=\"\([^\"]*\)\".*/\1/p" "$settings"; }

# --- 1. No audio device -----------------------------------------------------------------------
(cd "$app" && exec "$wine" Vemora.exe) >/dev/null 2>&1 &
pid=$!
started=$(date +%s%N)
wid=$(find_wine_window) || { fail "no window titled Vemora"; exit 1; }
echo "window after $(( ($(date +%s%N) - started) / 1000000 )) ms"

# The first save happens about half a second after start-up.
for _ in $(seq 1 100); do
    grep -q "audioState" "$settings" 2>/dev/null && break
    sleep 0.1
done
declare -A defaults=(
    [inputGain]=0.0 [bypass]=0 [expThreshold]=-40.0 [expRatio]=2.0 [compThreshold]=-12.0
    [compRatio]=3.0 [agcTarget]=-16.0 [limCeiling]=-1.0 [eq0]=2.0 [eq1]=3.0 [eq2]=2.0 [eq3]=0.0
    [eq4]=-1.0 [eq5]=1.0 [eq6]=2.0 [eq7]=3.0 [eq8]=4.0 [eq9]=2.0 [preset]=2 [layoutLocked]=0)
for key in "${!defaults[@]}"; do
    [ "$(stored "$key")" = "${defaults[$key]}" ] || fail "$key is '$(stored "$key")', not ${defaults[$key]}"
done
for key in flex0 flex1 flex2 flex3 flex4 flex5 windowState; do
    [ -n "$(stored "$key")" ] || fail "$key missing from the first settings file"
done
grep -q '<DEVICESETUP deviceType="Windows Audio (Low Latency Mode)"' "$settings" ||
    fail "audioState holds no DEVICESETUP of the default type"

status=$(wait_for_status "$wid" "Audio error: ")
echo "status with no device: $status"
case "$status" in "Audio error: "?*) ;; *) fail "no audio error shown: '$status'" ;; esac
kill -0 "$pid" 2>/dev/null || fail "stopped after the audio error"

# Wine shows tray icons in a window of its own when no tray host runs; ours, at 16 px there, is
# a grey gradient square (about 200 grey pixels) with a black note (about 14 black pixels).
tray=$(xdotool search --name '^Wine System Tray$' 2>/dev/null | head -n 1)
if [ -z "$tray" ]; then
    fail "no Wine system tray window"
else
    import -window "$tray" "$work/tray.png"
    black=$(convert "$work/tray.png" -fill white +opaque black -format "%[fx:round(w*h*(1-mean))]" info:)
    grey=$(convert "$work/tray.png" -colorspace Gray -fx "(u>0.45 && u<0.93) ? 1 : 0" \
        -format "%[fx:round(w*h*mean)]" info:)
    [ "${black:-0}" -ge 8 ] && [ "${grey:-0}" -ge 100 ] ||
        fail "no icon in Wine's system tray ($black black and $grey grey pixels)"
fi

xdotool windowsize "$wid" 1300 250
sleep 1
close_and_expect_clean_exit "$wid" "$pid"
[ "$(stored windowState | cut -d' ' -f3)" = 1300 ] || fail "the last window size was not saved: $(stored windowState)"

# --- 2. A sound device whose sink and source are JACK ports -----------------------------------
# Wine's own low-latency path is not implemented in Wine 8 (IAudioClient3), so the stored type
# is set to shared-mode "Windows Audio" for this part.
sed -i 's/deviceType="Windows Audio (Low Latency Mode)"/deviceType="Windows Audio"/' "$settings"
# The probe's sine reaches the input only after the status check: the silence alarm (its own
# test is on Linux) must not take the status line meanwhile.
sed -i 's/name="silenceSeconds" val="[^"]*"/name="silenceSeconds" val="600.0"/' "$settings"

"$route_check" 300 > "$work/route.out" 2>&1 &
check_pid=$!

export PULSE_RUNTIME_PATH="$work/pulse" PULSE_STATE_PATH="$work/pulse" PULSE_SERVER="unix:$work/pulse/native"
pulseaudio -n --daemonize=no --exit-idle-time=-1 --log-target=stderr -L module-native-protocol-unix \
    -L "module-jack-sink connect=no channels=2" -L "module-jack-source connect=no channels=2" \
    > "$work/pulse.log" 2>&1 &
pulse_pid=$!
for _ in $(seq 1 100); do
    jack_lsp 2>/dev/null | grep -q "PulseAudio JACK Source:front-right" && break
    sleep 0.1
done

(cd "$app" && exec "$wine" Vemora.exe) >/dev/null 2>&1 &
pid=$!
wid=$(find_wine_window) || { fail "no window with a sound device"; exit 1; }
status=$(wait_for_status "$wid" "Audio running")
echo "status with a sound device: $status"
[ "$status" = "Audio running" ] || fail "not running with a sound device: '$status'"

# The route: the probe's sine into PulseAudio's source, PulseAudio's sink back to the probe.
jack_connect vemora-probe:play_1 "PulseAudio JACK Source:front-left"
jack_connect vemora-probe:play_2 "PulseAudio JACK Source:front-right"
jack_connect "PulseAudio JACK Sink:front-left" vemora-probe:rec_1
jack_connect "PulseAudio JACK Sink:front-right" vemora-probe:rec_2
if wait "$check_pid"; then
    cat "$work/route.out"
else
    cat "$work/route.out"
    fail "no processed audio came back through Vemora.exe"
fi
check_pid=""

close_and_expect_clean_exit "$wid" "$pid"
grep -q '<DEVICESETUP deviceType="Windows Audio"' "$settings" || fail "the device setup was not kept"

if [ "$failures" -eq 0 ]; then
    echo "PASS"
    exit 0
fi
exit 1
