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

# lv2_validate checks the Turtle that JUCE 7's LV2 wrapper writes. It reports errors of six
# known kinds in JUCE's output, none of which stops a host from loading or running the plugin:
# port properties (enumeration, toggled) written on parameters, doap terms on a plugin not
# declared a doap:Project, the UI's noUserResize written as extension data and one optional
# feature outside lv2:Feature, and the preset's "Program" property, which has no definition or
# label. Any other kind of error fails the check.
bundle="$lv2dir/Gloamweaver.lv2"
report=$(lv2_validate "$bundle"/*.ttl 2>&1 || true)
unknown=$(printf '%s\n' "$report" | grep '^error:' \
    | grep -v -e 'Subject not in domain <http://lv2plug.in/ns/lv2core#Port>' \
              -e 'Subject not in domain <http://usefulinc.com/ns/doap#Project>' \
              -e 'Object not in range <http://lv2plug.in/ns/lv2core#ExtensionData>' \
              -e 'Object not in range <http://lv2plug.in/ns/lv2core#Feature>' \
              -e 'Use of undefined property' \
              -e "Property <$uri:Program> has no label" || true)
if [ -n "$unknown" ]; then
    echo "FAIL: lv2_validate reports errors beyond JUCE's known ones:"
    printf '%s\n' "$report"
    exit 1
fi
echo "lv2_validate: $(printf '%s\n' "$report" | grep -c '^error:') errors, all of the kinds JUCE 7 writes"
