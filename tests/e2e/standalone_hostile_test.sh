#!/usr/bin/env bash
# The standalone application in a hostile world, under Xvfb: it must open its window, stay up
# and keep answering when its settings file is damaged, when no JACK server runs, when the
# JACK server dies under it, and its settings file must stay whole when it is killed.
# "Answering" means a click on the window's close button saves the plugin state into the
# settings file and ends the application with status 0, as a user closing it would see.
# usage: standalone_hostile_test.sh <Gloamweaver standalone binary> <scenario>
#   scenarios: corrupt-state, unreadable-settings, no-jack, jack-dies, killed-while-saving, signals,
#              first-start
set -euo pipefail

app=$1
scenario=$2
work=$(mktemp -d)
pids=()
app_pid=
jack_pid=
source "$(dirname "$0")/../../scripts/headless.sh"

cleanup() {
    stop_jack_server
    for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL ($scenario): $*" >&2
    [ -f "$work/app.log" ] && tail -20 "$work/app.log" >&2
    [ -f "$settings" ] && { echo "settings file:" >&2; head -c 2000 "$settings" >&2; echo >&2; }
    exit 1
}

# Every scenario's JACK client looks for this server, running or not.
export JACK_DEFAULT_SERVER=gw_hostile_test
export JACK_NO_AUDIO_RESERVATION=1
export HOME="$work/home"
mkdir -p "$HOME/.config"
settings="$HOME/.config/Gloamweaver.settings"

start_xvfb 2560x1600
start_jack() { start_jack_server "$JACK_DEFAULT_SERVER"; }

# The framework's MemoryBlock base64: "<size>.<characters>", 6 bits a character, least
# significant bits first, alphabet ".A-Za-z0-9+".
juce_base64() {
    python3 -c '
import sys
data = sys.stdin.buffer.read()
alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
value = int.from_bytes(data, "little")
chars = (len(data) * 8 + 5) // 6
sys.stdout.write("%d.%s" % (len(data), "".join(alphabet[(value >> (6 * i)) & 63] for i in range(chars))))'
}

# A processor state blob (magic, length, UTF-8 text, zero) around the XML text on stdin.
state_blob() {
    python3 -c '
import struct, sys
text = sys.stdin.buffer.read()
sys.stdout.buffer.write(struct.pack("<II", 0x21324356, len(text)) + text + b"\0")'
}

# The program name in the "filterState" of a settings file, or a word saying what is wrong.
stored_program_name() {
    python3 - "$1" <<'PY'
import re, struct, sys, xml.etree.ElementTree as ET
try:
    root = ET.parse(sys.argv[1]).getroot()
except Exception:
    print("not-xml"); sys.exit()
values = {v.get("name"): v.get("val") for v in root.iter("VALUE")}
state = values.get("filterState")
if not state:
    print("no-state"); sys.exit()
size, chars = state.split(".", 1)
alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
value = sum(alphabet.index(c) << (6 * i) for i, c in enumerate(chars))
blob = (value & ((1 << (8 * int(size))) - 1)).to_bytes(int(size), "little")
magic, length = struct.unpack("<II", blob[:8])
match = re.search(rb'ProgramName="([^"]*)"', blob[8:8 + length])
print(match.group(1).decode() if magic == 0x21324356 and match else "unreadable-state")
PY
}

is_whole_xml() {
    python3 -c 'import sys, xml.etree.ElementTree as ET; ET.parse(sys.argv[1])' "$1" 2>/dev/null
}

settings_file() { # [device type] [filterState]
    {
        echo '<?xml version="1.0" encoding="UTF-8"?>'
        echo '<PROPERTIES>'
        [ -n "${1:-}" ] && echo "  <VALUE name=\"audioSetup\"><DEVICESETUP deviceType=\"$1\" audioOutputDeviceName=\"system\" audioInputDeviceName=\"system\" audioDeviceRate=\"48000.0\" audioDeviceBufferSize=\"256\"/></VALUE>"
        [ -n "${2:-}" ] && echo "  <VALUE name=\"filterState\" val=\"$2\"/>"
        echo '</PROPERTIES>'
    } >"$settings"
}

start_app() {
    "$app" >"$work/app.log" 2>&1 &
    app_pid=$!
    pids+=($app_pid)
}

window=
# The window must be mapped within $1 seconds while the process lives.
expect_window() {
    local deadline=$((SECONDS + $1))
    window=
    while [ $SECONDS -lt $deadline ]; do
        kill -0 "$app_pid" 2>/dev/null || { wait "$app_pid" && rc=0 || rc=$?; fail "the application ended (status $rc) before its window appeared"; }
        window=$(xdotool search --onlyvisible --name '^Gloamweaver$' 2>/dev/null | head -1) || true
        [ -n "$window" ] && return 0
        sleep 0.2
    done
    fail "no window within $1 s"
}

stays_up() { # seconds
    sleep "$1"
    kill -0 "$app_pid" 2>/dev/null || { wait "$app_pid" && rc=0 || rc=$?; fail "the application ended (status $rc) within $1 s"; }
    xdotool search --onlyvisible --name '^Gloamweaver$' >/dev/null 2>&1 || fail "the window went away"
}

# A click on the close button at the title bar's right end (the framework draws the frame
# itself without a window manager): the application saves the plugin state and quits.
# The window is moved into view first: its size follows the editor's stored zoom.
close_and_expect_exit() {
    xdotool windowmove "$window" 0 0
    sleep 0.5
    eval "$(xdotool getwindowgeometry --shell "$window")"
    xdotool mousemove $((X + WIDTH - 21)) $((Y + 16)) click 1
    for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$app_pid" 2>/dev/null && fail "the application did not quit within 10 s of a click on its close button"
    wait "$app_pid" || fail "the application quit with status $?"
    is_whole_xml "$settings" || fail "the settings file is not whole XML after quitting"
}

# True when the application's JACK ports appear within $1 seconds.
has_jack_ports() {
    local deadline=$((SECONDS + $1))
    while [ $SECONDS -lt $deadline ]; do
        jack_lsp -s "$JACK_DEFAULT_SERVER" 2>/dev/null | grep -q '^Gloamweaver:out_2$' && return 0
        sleep 0.1
    done
    return 1
}

survivor=$(echo '<GloamweaverParameters ProgramName="Hostile survivor"/>' | state_blob | juce_base64)

case $scenario in
corrupt-state)
    # Each stored state ends up replaced by one the application can read again.
    random_bytes=$(head -c 3000 /dev/urandom | juce_base64)
    random_base64=$(head -c 3000 /dev/urandom | base64 -w0)
    cut_short=$(echo '<GloamweaverParameters ProgramName="cut"><PARAM id="feedback" val' | state_blob | juce_base64)
    long_claim=$(printf '\x56\x43\x32\x21\xff\xff\xff\x7f<GloamweaverParameters/>' | juce_base64)
    for state in "$random_bytes" "$random_base64" "$cut_short" "$long_claim" "-1.AAAA" "2000000000.AAAA" "99999999999.AAAA"; do
        echo "filterState ${state:0:40}..."
        settings_file "" "$state"
        start_app
        expect_window 15
        stays_up 2
        close_and_expect_exit
        name=$(stored_program_name "$settings")
        case $name in not-xml | no-state | unreadable-state) fail "the saved state after a corrupt one: $name" ;; esac
    done
    ;;

unreadable-settings)
    # Not XML, XML cut short, XML that stops the framework's own parser, binary noise: the
    # application starts with default settings and keeps the damaged file beside them.
    hang=$'<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n  <VALUE name="a" val="1"/<?xml version="0.0" encoding="UTF-7"?>V^TC2e="0.0><VALUE name="b"/>\n</PROPERTIES>\n'
    for content in "this is not a settings file {" \
                   '<?xml version="1.0" encoding="UTF-8"?><PROPERTIES><VALUE name="filterState" val="12.ab' \
                   "$hang" "binary"; do
        echo "settings: ${content:0:40}..."
        rm -f "$settings" "$settings.unreadable"
        if [ "$content" = binary ]; then head -c 2000 /dev/urandom >"$settings"; else printf '%s' "$content" >"$settings"; fi
        cp "$settings" "$work/damaged"
        start_app
        expect_window 15
        stays_up 2
        close_and_expect_exit
        cmp -s "$work/damaged" "$settings.unreadable" || fail "the damaged settings file was not kept as Gloamweaver.settings.unreadable"
        [ "$(stored_program_name "$settings")" = "Default program" ] || fail "no fresh state saved after damaged settings"
    done
    ;;

no-jack)
    # JACK chosen in the settings, no server running, no sound card: the application opens
    # without an audio device (the framework tries JACK without starting a server, then ALSA).
    settings_file JACK "$survivor"
    start=$SECONDS
    start_app
    expect_window 15
    echo "window after $((SECONDS - start)) s without a JACK server"
    stays_up 3
    close_and_expect_exit
    [ "$(stored_program_name "$settings")" = "Hostile survivor" ] || fail "the stored state was not read"
    ;;

jack-dies)
    # The server is killed while the application plays through it, first cleanly (SIGTERM:
    # the client is told), then without a word (SIGKILL).
    for signal in TERM KILL; do
        start_jack
        settings_file JACK "$survivor"
        start_app
        expect_window 15
        has_jack_ports 10 || fail "the application did not connect to JACK"
        kill -"$signal" "$jack_pid"
        wait "$jack_pid" 2>/dev/null || true
        echo "JACK server ended by SIG$signal"
        stays_up 3
        close_and_expect_exit
        [ "$(stored_program_name "$settings")" = "Hostile survivor" ] || fail "the state was not saved after JACK died"
    done
    ;;

killed-while-saving)
    # The application writes its settings when it quits (device, window position, and the
    # plugin state when closed by its button), through a temporary file renamed over the old
    # one: a kill at any moment must leave the old file or the new one, each whole.
    start_jack
    settings_file JACK "$survivor"
    cp "$settings" "$work/before"
    start_app
    expect_window 15
    stays_up 1
    kill -9 "$app_pid"
    wait "$app_pid" 2>/dev/null || true
    cmp -s "$work/before" "$settings" || fail "the settings file changed although nothing was saved"

    # Killed at moments spread over its quit; the file is written by hand each time so that
    # the quit has something to store.
    for delay in 0 0.005 0.01 0.02 0.05 0.1 0.2 0.5; do
        settings_file JACK "$survivor"
        start_app
        expect_window 15
        kill -INT "$app_pid"
        sleep "$delay"
        kill -9 "$app_pid" 2>/dev/null || true
        wait "$app_pid" 2>/dev/null || true
        is_whole_xml "$settings" || fail "the settings file is not whole XML after a kill ${delay} s into the quit"
        [ "$(stored_program_name "$settings")" = "Hostile survivor" ] || fail "the stored state was lost (kill ${delay} s into the quit)"
    done

    # A quit that completes stores the window position, and the next start reads the state.
    settings_file JACK "$survivor"
    start_app
    expect_window 15
    kill -INT "$app_pid"
    for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
    wait "$app_pid" || fail "the application quit with status $? on SIGINT"
    grep -q 'name="windowX"' "$settings" || fail "the quit did not store the window position"
    start_app
    expect_window 15
    stays_up 1
    close_and_expect_exit
    [ "$(stored_program_name "$settings")" = "Hostile survivor" ] || fail "the next start did not read the stored state"
    echo "leftover temporary files: $(find "$HOME/.config" -name '*temp*' | wc -l)"
    ;;

first-start)
    # A machine with a sound card (a null ALSA device in a private ~/.asoundrc) and no stored
    # audio setup: ALSA without a JACK server, JACK as soon as one runs.
    printf '%s\n' 'pcm.!default { type null hint { show on description "Fake sound card" } }' \
                   'pcm.gwfake { type null hint { show on description "Fake sound card" } }' >"$HOME/.asoundrc"
    device_type() { grep -o 'deviceType="[^"]*"' "$settings" | head -1 | cut -d'"' -f2; }

    # Without a server nothing is forced: the framework opens its default device and, as it
    # was not chosen by the user, stores no setup.
    rm -f "$settings"
    start_app
    expect_window 15
    stays_up 1
    close_and_expect_exit
    case $(device_type) in "" | ALSA) ;; *) fail "without JACK the device type $(device_type) was stored" ;; esac

    start_jack
    rm -f "$settings"
    start_app
    expect_window 15
    has_jack_ports 10 || fail "with a JACK server reachable at the first start, no JACK ports were made"
    close_and_expect_exit
    [ "$(device_type)" = "JACK" ] || fail "the stored device type is $(device_type), not JACK"

    # Chosen once, kept: with ALSA stored, a running JACK server does not override it.
    settings_file ALSA ""
    start_app
    expect_window 15
    stays_up 2
    jack_lsp -s "$JACK_DEFAULT_SERVER" 2>/dev/null | grep -q '^Gloamweaver:' && fail "a stored ALSA setup was overridden"
    close_and_expect_exit
    echo "first start: ALSA without JACK, JACK with it"
    ;;

signals)
    # Ctrl-C, a kill and a hang-up each store the state, as the close button does: the
    # settings start without a stored state, and one must be there after the quit.
    start_jack
    for signal in INT TERM HUP; do
        settings_file JACK ""
        start_app
        expect_window 15
        stays_up 1
        kill -"$signal" "$app_pid"
        for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
        kill -0 "$app_pid" 2>/dev/null && fail "the application did not quit within 10 s of SIG$signal"
        wait "$app_pid" || fail "the application quit with status $? on SIG$signal"
        is_whole_xml "$settings" || fail "the settings file is not whole XML after SIG$signal"
        name=$(stored_program_name "$settings")
        [ "$name" = "Default program" ] || fail "SIG$signal did not store the state ($name)"
        echo "SIG$signal: state stored"
    done
    ;;

*)
    echo "unknown scenario: $scenario" >&2
    exit 2
    ;;
esac
echo "PASS"
