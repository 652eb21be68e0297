# Shared by the scripts that run the standalone application without a sound card or a screen:
# a JACK server on the dummy backend and a virtual X display. Sourced, not run.
# The sourcing script provides `fail` (prints its message and exits), and `work` (a temporary
# folder) and `pids` (an array of processes its cleanup ends), which begin_headless can make.

# begin_headless: a fresh `work` folder and an empty `pids`; on exit, end_headless.
begin_headless() {
    work=$(mktemp -d)
    pids=()
    jack_pid=
    trap end_headless EXIT
}

# Ends the JACK server (first, so that it leaves JACK's table), then every process in `pids`
# with SIGTERM, and removes `work`.
end_headless() {
    stop_jack_server
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}

# JACK keeps a table of its servers in /dev/shm/jack-shm-registry, shared by every user of the
# machine. A server that dies without unregistering (killed, or its machine's session stopped)
# leaves its entry behind, and JACK reclaims an entry only for a server of the same name: so our
# servers have fixed names and take back their own stale entries, and the table itself is left
# alone, since other users' JACK sessions may own the rest of it.

# start_jack_server NAME: a dummy-backend JACK server at 48 kHz and 256 frames, made the default
# for every JACK client this script starts; its process id is left in `jack_pid`.
start_jack_server() {
    export JACK_DEFAULT_SERVER=$1
    export JACK_NO_AUDIO_RESERVATION=1
    jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 >"$work/jackd.log" 2>&1 &
    jack_pid=$!
    pids+=("$jack_pid")
    if ! jack_wait -s "$JACK_DEFAULT_SERVER" -w -t 15 >/dev/null 2>&1; then
        tail -5 "$work/jackd.log" >&2
        fail "JACK server did not start (a table full of other servers' stale entries in /dev/shm/jack-shm-registry stops it too; that file is not ours to remove)"
    fi
}

# Ends the JACK server with SIGTERM, so that it takes its entry out of JACK's table (SIGKILL
# after 5 s if it hangs).
stop_jack_server() {
    [ -n "${jack_pid:-}" ] || return 0
    kill "$jack_pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$jack_pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$jack_pid" 2>/dev/null || true
    wait "$jack_pid" 2>/dev/null || true
    jack_pid=
}

# start_xvfb WIDTHxHEIGHT: a virtual display on a free number, exported as DISPLAY.
start_xvfb() {
    Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
    [ -s "$work/display" ] || fail "Xvfb did not start"
    export DISPLAY=":$(cat "$work/display")"
}

# A fresh HOME holding the standalone's settings: JACK as the device at 48 kHz and 256 frames,
# the input unmuted, the default program.
make_home_with_jack_settings() {
    export HOME="$work/home"
    mkdir -p "$HOME/.config"
    cat >"$HOME/.config/Gloamweaver.settings" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"
                 audioDeviceRate="48000.0" audioDeviceBufferSize="256"/>
  </VALUE>
  <VALUE name="shouldMuteInput" val="0"/>
</PROPERTIES>
XML
}
