#!/usr/bin/env bash
# The built LV2 and VST3 in Ardour 7 (Debian's ardour), headless through ardour7-lua on the
# dummy engine: a session at 100 bpm that changes to 140 bpm at 12 s, an audio track holding
# a click every 2 s, the plugin on it set by its factory preset "Rhythmic: Dotted Eighth Lead"
# (unit "BPM", a dotted eighth) from Ardour's preset list, where every factory preset must be
# listed by its name "Bank: Preset". Exported with ardour7-export, every
# echo must come a dotted eighth after its click: 450 ms at 100 bpm, 321.43 ms at 140 bpm;
# then the session is opened and saved again, and a second export must give the same.
#
#   bash tests/hosts/ardour_test.sh [BUILD_DIR]
#
# Ardour 7.3's headless tools often abort while closing (exit 134, "double free", also with
# no plugin at all) after doing their work completely, and now and then write a garbage
# sample into an export. So this judges what they leave, not their exit codes: the session
# file, the export, and echoes found through a 5-point median that one wrong sample cannot
# move.
set -uo pipefail
build=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
lv2uri="https://orvendale.example/plugins/gloamweaver"
preset="Rhythmic: Dotted Eighth Lead"
tolerance_ms=0.05 # under 3 samples at 48 kHz

for tool in ardour7-lua ardour7-export python3; do
    command -v "$tool" > /dev/null || { echo "FAIL: $tool missing (bash scripts/setup.sh hosts installs Ardour)"; exit 1; }
done
lv2dir="$build/Gloamweaver_artefacts/Release/LV2"
vst3="$build/Gloamweaver_artefacts/Release/VST3/Gloamweaver.vst3"
[ -f "$lv2dir/Gloamweaver.lv2/manifest.ttl" ] && [ -d "$vst3" ] || { echo "FAIL: build the LV2 and VST3 first"; exit 1; }

work=$(mktemp -d /tmp/gw-ardour-XXXXXX)
[ -n "${GW_KEEP:-}" ] || trap 'rm -rf "$work"' EXIT
# A fresh home: Ardour's configuration and plugin caches, and the VST3 where Ardour looks.
export HOME="$work/home"
mkdir -p "$HOME/.vst3"
ln -s "$vst3" "$HOME/.vst3/Gloamweaver.vst3"
export LV2_PATH="$lv2dir"
# Ardour finds a VST3 through the cache its scanner writes (it runs with Ardour's libraries).
LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -f "$HOME/.vst3/Gloamweaver.vst3" > "$work/vst3-scan.log" 2>&1
python3 "$here/ardour_session.py" click "$work/click.wav"
# The factory presets' names as hosts list them, "Bank: Preset", from the generator's files.
(cd "$build/presets" && find . -mindepth 2 -maxdepth 2 -name '*.xml' | sed 's|^\./||; s|\.xml$||; s|/|: |' | sort) > "$work/labels"
[ -s "$work/labels" ] || { echo "FAIL: no factory presets in $build/presets"; exit 1; }

# ardour7-export now and then stops after "Writing" and never finishes: such a run is killed
# and the export made again, at most three times in all.
export_session() { # session-dir output
    local attempt
    for attempt in 1 2 3; do
        rm -f "$2"
        timeout 90 ardour7-export -o "$2" "$1" gw > "$2.log" 2>&1
        grep -q '^\* Done' "$2.log" && [ -s "$2" ] && return 0
        echo "  (export of $(basename "$2") attempt $attempt did not finish)"
    done
}

failures=0
check_export() { # format label file
    local format=$1 label=$2 file=$3
    if [ ! -s "$file" ]; then
        echo "FAIL: $format: no export ($label)"; failures=$((failures + 1)); return
    fi
    if ! python3 "$here/ardour_session.py" echoes "$file" > "$file.echoes" 2> "$file.error"; then
        echo "FAIL: $format: unreadable export ($label)"; cat "$file.error"; failures=$((failures + 1)); return
    fi
    while read -r at delay dry echo; do
        local want=450.000
        awk -v t="$at" 'BEGIN { exit !(t > 12) }' && want=321.429
        local verdict
        verdict=$(awk -v d="$delay" -v w="$want" -v tol="$tolerance_ms" -v e="$echo" \
            'BEGIN { print ((d - w < tol && w - d < tol && e > 0.02) ? "ok" : "WRONG") }')
        printf '  %-4s %-9s click at %4.1f s: echo after %8.3f ms (expected %s), level %s  %s\n' \
            "$format" "$label" "$at" "$delay" "$want" "$echo" "$verdict"
        [ "$verdict" = ok ] || failures=$((failures + 1))
    done < "$file.echoes"
}

run_format() { # format plugin-id
    local format=$1 id=$2 dir="$work/$1/gw" # Ardour names the interchange folder after the session folder
    mkdir -p "$work/$format"
    timeout 180 ardour7-lua "$here/ardour_make_session.lua" "$dir" gw "$format" "$id" "$preset" "$work/labels" > "$work/$format-make.log" 2>&1
    grep '^preset' "$work/$format-make.log" | sed "s/^/  $format /"
    if ! grep -qx "presets: $(wc -l < "$work/labels") of $(wc -l < "$work/labels")" "$work/$format-make.log"; then
        echo "FAIL: $format: Ardour does not list every factory preset by name"; failures=$((failures + 1))
    fi
    if ! grep -q '^session written' "$work/$format-make.log" || [ ! -f "$dir/gw.ardour" ]; then
        echo "FAIL: $format: the session was not made"; cat "$work/$format-make.log"; failures=$((failures + 1)); return
    fi
    cp "$work/click.wav" "$dir/interchange/gw/audiofiles/click.wav"
    python3 "$here/ardour_session.py" add-region "$dir/gw.ardour" click.wav

    export_session "$dir" "$work/$format-first.wav"
    check_export "$format" first "$work/$format-first.wav"

    timeout 180 ardour7-lua "$here/ardour_reopen_session.lua" "$dir" gw > "$work/$format-reopen.log" 2>&1
    grep -q '^session saved again' "$work/$format-reopen.log" \
        || { echo "FAIL: $format: the session was not saved again"; failures=$((failures + 1)); }
    export_session "$dir" "$work/$format-reopened.wav"
    check_export "$format" reopened "$work/$format-reopened.wav"
}

run_format LV2 "$lv2uri"
run_format VST3 Gloamweaver

if [ "$failures" -ne 0 ]; then
    echo "FAIL: $failures wrong or missing results in Ardour"
    exit 1
fi
echo "PASS: Ardour, LV2 and VST3: every echo a dotted eighth after its click, at both tempos, also after reopening"
