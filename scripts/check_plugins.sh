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
