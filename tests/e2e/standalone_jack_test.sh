#!/usr/bin/env bash
# End-to-end test of the shipped standalone application: it starts under Xvfb against a
# JACK server on the dummy backend, registers its audio ports, passes audio from its input
# to its output, and quits cleanly on SIGINT.
# usage: standalone_jack_test.sh <Gloamweaver standalone binary> <gw_jack_probe binary>
set -euo pipefail

app=$1
probe=$2
source "$(dirname "$0")/../../scripts/headless.sh"
begin_headless

fail() { echo "FAIL: $*" >&2; [ -f "$work/app.log" ] && tail -20 "$work/app.log" >&2; exit 1; }

start_jack_server gw_standalone_test
server=$JACK_DEFAULT_SERVER
start_xvfb 1280x1024

make_home_with_jack_settings

"$app" >"$work/app.log" 2>&1 &
app_pid=$!
pids+=($app_pid)

for _ in $(seq 100); do
    jack_lsp -s "$server" 2>/dev/null | grep -q '^Gloamweaver:out_2$' && break
    kill -0 "$app_pid" 2>/dev/null || fail "the application exited early"
    sleep 0.1
done
jack_lsp -s "$server" | grep -q '^Gloamweaver:in_1$' || fail "no Gloamweaver:in_1 port"
jack_lsp -s "$server" | grep -q '^Gloamweaver:out_2$' || fail "no Gloamweaver:out_2 port"
echo "ports registered: $(jack_lsp -s "$server" | grep -c '^Gloamweaver:')"

# 0.25 peak sine in; dry and the 500 ms echo add in phase at 440 Hz: RMS about 0.25.
"$probe" Gloamweaver 3 0.1 0.45 || fail "audio did not pass from input to output"

kill -INT "$app_pid"
for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app_pid" 2>/dev/null && fail "the application did not quit on SIGINT"
wait "$app_pid" || fail "the application quit with status $?"
echo "PASS"
