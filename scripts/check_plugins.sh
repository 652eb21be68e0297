#!/usr/bin/env bash
# Checks the built plugin bundles with the reference LV2 tools: the bundle is found by
# URI and described with its audio ports.
set -euo pipefail
build=${1:-build}
uri="https://orvendale.example/plugins/gloamweaver"
lv2dir="$build/Gloamweaver_artefacts/Release/LV2"

[ -d "$lv2dir/Gloamweaver.lv2" ] || { echo "FAIL: no LV2 bundle in $lv2dir"; exit 1; }
[ -f "$build/Gloamweaver_artefacts/Release/VST3/Gloamweaver.vst3/Contents/x86_64-linux/Gloamweaver.so" ] \
    || { echo "FAIL: no VST3 bundle"; exit 1; }

export LV2_PATH="$(cd "$lv2dir" && pwd)"
lv2ls | grep -qx "$uri" || { echo "FAIL: lv2ls does not list $uri"; lv2ls; exit 1; }
info=$(lv2info "$uri")
echo "$info" | grep -q "Name:.*Gloamweaver" || { echo "FAIL: lv2info has no name"; exit 1; }
echo "$info" | grep -q "lv2core#AudioPort" || { echo "FAIL: lv2info lists no audio ports"; exit 1; }
echo "plugins: LV2 $uri described by lv2info; VST3 bundle present"

# Every factory preset the generator wrote is a labelled preset of the bundle, "Bank: Preset".
presets="$build/presets"
expected=$(cd "$presets" && find . -mindepth 2 -maxdepth 2 -name '*.xml' | sed 's|^\./||; s|\.xml$||; s|/|: |' | sort)
listed=$(echo "$info" | sed -n '/^\tPresets:/,/^$/p' | sed '1d; /^$/d; s/^[[:space:]]*//' | sort)
if [ -z "$expected" ] || [ "$listed" != "$expected" ]; then
    echo "FAIL: lv2info's presets are not the factory presets"
    diff <(echo "$expected") <(echo "$listed") || true
    exit 1
fi
echo "lv2info: $(echo "$listed" | wc -l) presets, labelled as the factory preset files"

# lv2_validate checks the Turtle, which JUCE's LV2 wrapper (with our patch,
# cmake/juce_LV2_Client.patch) writes: no error of any kind.
bundle="$lv2dir/Gloamweaver.lv2"
report=$(lv2_validate "$bundle"/*.ttl 2>&1 || true)
errors=$(printf '%s\n' "$report" | grep -c '^error:' || true)
if [ "$errors" -ne 0 ]; then
    echo "FAIL: lv2_validate reports $errors errors:"
    printf '%s\n' "$report" | grep -A3 '^error:'
    exit 1
fi
echo "lv2_validate: 0 errors"
