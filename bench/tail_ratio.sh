#!/usr/bin/env bash
# Does a decaying tail slow processing down? CPU time per block in the late tail of an
# impulse (feedback 0.5 falls below the smallest normal float after about 63 s) against the
# steady state with noise, through the LV2 benchmark host with the host's flush-to-zero off
# (--denormals) and on. A ratio near 1 means no denormal slowdown.
#
#   bench/tail_ratio.sh [BUNDLE]     LV2BENCH=../shared/lv2bench/lv2bench REPS=3
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
bundle=${1:-$here/build/Gloamweaver_artefacts/Release/LV2/Gloamweaver.lv2}
lv2bench=${LV2BENCH:-$here/../shared/lv2bench/lv2bench}
reps=${REPS:-3}
uri=https://orvendale.example/plugins/gloamweaver
args=(-B "$bundle" -c feedback=0.5)

field() { tr '\t' '\n' | sed -n "s/^$1=//p"; }
run() { "$lv2bench" -m "${args[@]}" "$@" "$uri"; }

# ns per frame over seconds 75..150 of an impulse's tail: the difference of two runs.
tail_ns() {
    local long short
    long=$(run -S impulse -s 150 "$@")
    short=$(run -S impulse -s 75 "$@")
    awk -v c1="$(echo "$long" | field cpu_s)" -v f1="$(echo "$long" | field frames)" \
        -v c2="$(echo "$short" | field cpu_s)" -v f2="$(echo "$short" | field frames)" \
        'BEGIN { printf "%.2f", (c1 - c2) * 1e9 / (f1 - f2) }'
}

echo "| run | steady (noise) ns/frame | tail 75-150 s, FTZ off | tail, FTZ on | ratio tail/steady (FTZ off) |"
echo "|---|---:|---:|---:|---:|"
for ((r = 1; r <= reps; r++)); do
    steady=$(run -S noise -s 75 --denormals | field ns_per_frame)
    off=$(tail_ns --denormals)
    on=$(tail_ns)
    printf '| %d | %s | %s | %s | %s |\n' "$r" "$steady" "$off" "$on" "$(awk -v a="$off" -v b="$steady" 'BEGIN { printf "%.2f", a / b }')"
done
