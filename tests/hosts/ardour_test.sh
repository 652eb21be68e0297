#!/usr/bin/env bash
# The built LV2 and VST3 in Ardour 7 (Debian's ardour), headless through ardour7-lua on the
# dummy engine, sessions at 100 bpm that change to 140 bpm at 12 s, each an audio track
# holding a click region with the plugin on it, exported with ardour7-export, then opened and
# saved again and exported once more, which must give the same:
#
# - echo times: a click every 2 s, the plugin set by its factory preset "Rhythmic: Dotted
#   Eighth Lead" (unit "BPM", a dotted eighth) from Ardour's preset list, where every factory
#   preset must be listed by its name "Bank: Preset". Every echo must come a dotted eighth
#   after its click: 450 ms at 100 bpm, 321.43 ms at 140 bpm.
# - values as Ardour's controls read them after the preset, one value set through Ardour's
#   control ("LFO Frequency" 2.5 Hz), and after reopening. The VST3's must be the plugin's.
#   Ardour 7.3 keeps a value of its own for an LV2 parameter (lv2:Parameter, which is how
#   JUCE's LV2 wrapper offers every parameter) and never takes one from the plugin: it reads
#   0 until it sets the value itself, and 0 again after reopening, although the plugin
#   reports every value with patch:Set (Ardour parses those only while a plugin window is
#   open, into a table its controls do not read). Those readings are printed as notes.
# - the synchronised LFO: "LFO Sync" on, a period of one bar, "Mod amount" 20 per mille, set
#   through Ardour's controls, and clicks on the first and third beat of every bar: an LFO
#   that follows Ardour's tempo and position modulates every first-beat echo alike and every
#   third-beat echo alike, and the two apart, at both tempos.
# - MIDI: a MIDI track holding a note every 2 s, the plugin's "MIDI test impulse" on and the
#   unit "BPM": every note must fire an impulse whose echo comes a dotted eighth later.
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
python3 "$here/ardour_session.py" click "$work/click.wav" train
python3 "$here/ardour_session.py" click "$work/click-bars.wav" bars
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

# A parameter's normalised value, as VST3 hosts carry it: value lo hi skew
normalised() { awk -v v="$1" -v lo="$2" -v hi="$3" -v k="$4" 'BEGIN { printf "%.6f", ((v - lo) / (hi - lo)) ^ k }'; }
# The preset's value of a parameter, from the preset file the generator wrote.
preset_value() { grep -ao "<PARAM id=\"$1\" value=\"[^\"]*\"" "$build/presets/Rhythmic/Dotted Eighth Lead.xml" | sed 's/.*value="//; s/"$//'; }
feedback=$(preset_value feedback)
unit=$(preset_value timeUnit)
[ -n "$feedback" ] && [ -n "$unit" ] || { echo "FAIL: no feedback or time unit in the preset file"; exit 1; }
printf 'read\tfeedback\tFeedback\t%s\t%s\n' "$feedback" "$(normalised "$feedback" -2 2 1)" > "$work/values"
printf 'read\ttimeUnit\tTime unit\t%s\t%s\n' "$unit" "$(normalised "$unit" 0 6 1)" >> "$work/values"
printf 'set\tspeedHz\tLFO Frequency\t2.5\t%s\n' "$(normalised 2.5 0.01 50 0.5)" >> "$work/values"
{
    printf 'set\ttimeUnit\tTime unit\t3\t%s\n' "$(normalised 3 0 6 1)"
    printf 'set\tlfoSync\tLFO Sync\t1\t1\n'
    printf 'set\tspeedSync\tLFO Period\t19\t%s\n' "$(normalised 19 0 29 1)" # "1", a whole bar
    printf 'set\ttimeModAmt\tMod amount\t20\t%s\n' "$(normalised 20 0 12000 0.25)"
} > "$work/lfo-settings"
{
    printf 'set\tmidiImp\tMIDI test impulse\t1\t1\n'
    printf 'set\ttimeUnit\tTime unit\t3\t%s\n' "$(normalised 3 0 6 1)"
} > "$work/midi-settings"
python3 "$here/ardour_session.py" notes train > "$work/notes"

failures=0
# What Ardour's controls read (lines "reads <when> <id> <reading> <expected>" of a log).
check_values() { # format log
    local format=$1 log=$2 when id reading want
    while read -r _ when id reading want; do
        if awk -v r="$reading" -v w="$want" 'BEGIN { exit !(r - w < 1e-3 && w - r < 1e-3) }'; then
            printf '  %-4s %-8s control %-9s reads %s  ok\n' "$format" "$when" "$id" "$reading"
        elif [ "$format" = LV2 ]; then
            printf '  %-4s %-8s control %-9s reads %s, the plugin holds %s  NOTE (Ardour 7.3 shows no LV2 plugin value)\n' \
                "$format" "$when" "$id" "$reading" "$want"
        else
            printf '  %-4s %-8s control %-9s reads %s, expected %s  WRONG\n' "$format" "$when" "$id" "$reading" "$want"
            failures=$((failures + 1))
        fi
    done < <(grep '^reads ' "$log")
}

read_echoes() { # format label file layout
    local format=$1 label=$2 file=$3
    if [ ! -s "$file" ]; then
        echo "FAIL: $format: no export ($label)"; failures=$((failures + 1)); return 1
    fi
    if ! python3 "$here/ardour_session.py" echoes "$file" "$4" > "$file.echoes" 2> "$file.error"; then
        echo "FAIL: $format: unreadable export ($label)"; cat "$file.error"; failures=$((failures + 1)); return 1
    fi
}

check_export() { # format label file
    local format=$1 label=$2 file=$3
    read_echoes "$format" "$label" "$file" train || return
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

# The synchronised LFO: per tempo, the first-beat echoes must agree with each other within
# 0.1 ms, the third-beat ones too, and the two kinds lie at least 2 ms apart.
check_lfo_export() { # format label file
    local format=$1 label=$2 file=$3 verdicts
    read_echoes "$format" "$label" "$file" bars || return
    verdicts=$(awk '
        { beat = ($1 > 12) ? 20 + ($1 - 12) * 140 / 60 : $1 / 0.6
          tempo = ($1 > 12) ? 140 : 100; kind = (int(beat / 2 + 0.5) % 2) ? "third" : "first"
          k = tempo " " kind; n[k]++; sum[k] += $2
          if (!(k in lo) || $2 < lo[k]) lo[k] = $2
          if (!(k in hi) || $2 > hi[k]) hi[k] = $2
          if ($4 <= 0.02) quiet++ }
        END {
          for (t = 100; t <= 140; t += 40) {
              a = t " first"; b = t " third"
              ma = sum[a] / n[a]; mb = sum[b] / n[b]
              ok = (hi[a] - lo[a] <= 0.1 && hi[b] - lo[b] <= 0.1 && (ma - mb > 2 || mb - ma > 2))
              printf "%d bpm: first beats %d echoes %.3f-%.3f ms, third beats %d echoes %.3f-%.3f ms  %s\n", \
                  t, n[a], lo[a], hi[a], n[b], lo[b], hi[b], ok ? "ok" : "WRONG"
          }
          if (quiet) printf "%d echoes missing  WRONG\n", quiet
        }' "$file.echoes")
    printf '%s\n' "$verdicts" | sed "s/^/  $format LFO $label: /"
    if [ "$(printf '%s\n' "$verdicts" | grep -c ' ok$')" -ne 2 ] || printf '%s\n' "$verdicts" | grep -q WRONG; then
        failures=$((failures + 1))
    fi
}

run_lfo() { # format plugin-id
    local format=$1 id=$2 dir="$work/$1-lfo/gw"
    mkdir -p "$work/$format-lfo"
    timeout 180 ardour7-lua "$here/ardour_make_session.lua" "$dir" gw "$format" "$id" - - "$work/lfo-settings" > "$work/$format-lfo-make.log" 2>&1
    if ! grep -q '^session written' "$work/$format-lfo-make.log" || [ ! -f "$dir/gw.ardour" ]; then
        echo "FAIL: $format: the LFO session was not made"; cat "$work/$format-lfo-make.log"; failures=$((failures + 1)); return
    fi
    cp "$work/click-bars.wav" "$dir/interchange/gw/audiofiles/click.wav"
    python3 "$here/ardour_session.py" add-region "$dir/gw.ardour" click.wav
    export_session "$dir" "$work/$format-lfo-first.wav"
    check_lfo_export "$format" first "$work/$format-lfo-first.wav"
    timeout 180 ardour7-lua "$here/ardour_reopen_session.lua" "$dir" gw "$format" "$id" - > "$work/$format-lfo-reopen.log" 2>&1
    grep -q '^session saved again' "$work/$format-lfo-reopen.log" \
        || { echo "FAIL: $format: the LFO session was not saved again"; failures=$((failures + 1)); }
    export_session "$dir" "$work/$format-lfo-reopened.wav"
    check_lfo_export "$format" reopened "$work/$format-lfo-reopened.wav"
}

# MIDI notes reaching the plugin: each note's impulse and its echo a dotted eighth later. The
# impulse is one sample long, so no median protects it from a garbage sample in the export:
# one wrong note of the twelve is allowed (and shown), two are not.
check_midi_export() { # format file
    local format=$1 file=$2 wrong=0 at delay dry echo want verdict
    [ -s "$file" ] || { echo "FAIL: $format: no export (MIDI)"; failures=$((failures + 1)); return; }
    if ! python3 "$here/ardour_session.py" impulses "$file" train > "$file.echoes" 2> "$file.error"; then
        echo "FAIL: $format: unreadable export (MIDI)"; cat "$file.error"; failures=$((failures + 1)); return
    fi
    while read -r at delay dry echo; do
        want=450.000
        awk -v t="$at" 'BEGIN { exit !(t > 12) }' && want=321.429
        verdict=$(awk -v d="$delay" -v w="$want" -v tol="$tolerance_ms" -v a="$dry" -v e="$echo" \
            'BEGIN { print ((d - w < tol && w - d < tol && a > 0.2 && e > 0.02) ? "ok" : "WRONG") }')
        printf '  %-4s MIDI      note at %6.3f s: impulse %s, echo after %8.3f ms (expected %s), level %s  %s\n' \
            "$format" "$at" "$dry" "$delay" "$want" "$echo" "$verdict"
        [ "$verdict" = ok ] || wrong=$((wrong + 1))
    done < "$file.echoes"
    [ "$(wc -l < "$file.echoes")" -eq 12 ] || wrong=2
    [ "$wrong" -le 1 ] || failures=$((failures + 1))
}

run_midi() { # format plugin-id
    local format=$1 id=$2 dir="$work/$1-midi/gw"
    mkdir -p "$work/$format-midi"
    timeout 180 ardour7-lua "$here/ardour_make_session.lua" "$dir" gw "$format" "$id" - - "$work/midi-settings" "$work/notes" > "$work/$format-midi-make.log" 2>&1
    if ! grep -q '^session written' "$work/$format-midi-make.log" || [ ! -f "$dir/gw.ardour" ]; then
        echo "FAIL: $format: the MIDI session was not made"; cat "$work/$format-midi-make.log"; failures=$((failures + 1)); return
    fi
    python3 "$here/ardour_session.py" session-range "$dir/gw.ardour"
    export_session "$dir" "$work/$format-midi.wav"
    check_midi_export "$format" "$work/$format-midi.wav"
}

run_format() { # format plugin-id
    local format=$1 id=$2 dir="$work/$1/gw" # Ardour names the interchange folder after the session folder
    mkdir -p "$work/$format"
    timeout 180 ardour7-lua "$here/ardour_make_session.lua" "$dir" gw "$format" "$id" "$preset" "$work/labels" "$work/values" > "$work/$format-make.log" 2>&1
    grep '^preset' "$work/$format-make.log" | sed "s/^/  $format /"
    if ! grep -qx "presets: $(wc -l < "$work/labels") of $(wc -l < "$work/labels")" "$work/$format-make.log"; then
        echo "FAIL: $format: Ardour does not list every factory preset by name"; failures=$((failures + 1))
    fi
    if ! grep -q '^session written' "$work/$format-make.log" || [ ! -f "$dir/gw.ardour" ]; then
        echo "FAIL: $format: the session was not made"; cat "$work/$format-make.log"; failures=$((failures + 1)); return
    fi
    check_values "$format" "$work/$format-make.log"
    cp "$work/click.wav" "$dir/interchange/gw/audiofiles/click.wav"
    python3 "$here/ardour_session.py" add-region "$dir/gw.ardour" click.wav

    export_session "$dir" "$work/$format-first.wav"
    check_export "$format" first "$work/$format-first.wav"

    timeout 180 ardour7-lua "$here/ardour_reopen_session.lua" "$dir" gw "$format" "$id" "$work/values" > "$work/$format-reopen.log" 2>&1
    grep -q '^session saved again' "$work/$format-reopen.log" \
        || { echo "FAIL: $format: the session was not saved again"; failures=$((failures + 1)); }
    check_values "$format" "$work/$format-reopen.log"
    export_session "$dir" "$work/$format-reopened.wav"
    check_export "$format" reopened "$work/$format-reopened.wav"
}

run_format LV2 "$lv2uri"
run_format VST3 Gloamweaver
run_lfo LV2 "$lv2uri"
run_lfo VST3 Gloamweaver
run_midi LV2 "$lv2uri"
run_midi VST3 Gloamweaver

if [ "$failures" -ne 0 ]; then
    echo "FAIL: $failures wrong or missing results in Ardour"
    exit 1
fi
echo "PASS: Ardour, LV2 and VST3: every echo a dotted eighth after its click and the LFO on Ardour's bars, at both tempos, also after reopening; MIDI notes reach both; the VST3's values as the plugin holds them"
