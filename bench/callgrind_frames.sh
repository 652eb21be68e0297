#!/usr/bin/env bash
# Instructions per stereo frame of the processor's processBlock (callgrind, counted only
# inside processBlock), for each benchmark configuration with the editor's probes off and on.
#
#   bench/callgrind_frames.sh [BUILD_DIR]        (default: build; needs the gloamweaver_frames target)
#   SECONDS_OF_AUDIO=5 BLOCK=512 bench/callgrind_frames.sh
#
# The same configurations, through an LV2 host beside peer delays: ../shared/lv2bench/bench.sh.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
driver="$build/bench/gloamweaver_frames"
seconds=${SECONDS_OF_AUDIO:-5}
block=${BLOCK:-512}
configurations=${CONFIGURATIONS:-"default feedback05 tapeEcho worstCase"}

[ -x "$driver" ] || { echo "missing $driver (build the gloamweaver_frames target)" >&2; exit 1; }
command -v valgrind > /dev/null || { echo "valgrind is not installed" >&2; exit 1; }

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

count() { # count CONFIGURATION [--probes]: Ir per frame inside processBlock
    local file="$out/cg.$1${2:-}"
    local frames
    frames=$(valgrind --tool=callgrind --callgrind-out-file="$file" --collect-atstart=no \
        '--toggle-collect=GloamweaverAudioProcessor::processBlock(*' \
        "$driver" "$1" ${2:-} --seconds "$seconds" --block "$block" 2> "$file.log" | sed -n 's/^frames=//p')
    local total
    total=$(grep -E '^(summary|totals):' "$file" | tail -n 1 | awk '{print $2}')
    awk -v t="$total" -v f="$frames" 'BEGIN { printf "%.1f", t / f }'
}

echo "Ir per stereo frame of processBlock, 48 kHz, block $block, $seconds s of bursts"
echo
echo "| configuration | probes off | probes on | difference |"
echo "|---|---:|---:|---:|"
for c in $configurations; do
    off=$(count "$c")
    on=$(count "$c" --probes)
    printf '| %s | %s | %s | %s |\n' "$c" "$off" "$on" "$(awk -v a="$off" -v b="$on" 'BEGIN { printf "%+.1f", b - a }')"
done
