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

# Scale points carry values in the parameter's own units, as hosts send and read them: each
# lies on the parameter's range, and the time unit's are its choices' indices (a host that
# offers "BPM" from the list sends 3).
# sordi needs the file as an absolute path: the Turtle holds relative URIs ("<>"), which
# resolve against the file's own URI and are invalid against a relative path.
sordi -i turtle -o ntriples "$(cd "$bundle" && pwd)/dsp.ttl" 2> /dev/null | python3 -c '
import re, sys
lit = lambda o: float(re.match(r"\"([^\"]*)\"", o).group(1))
points, ranges, labels, values = {}, {}, {}, {}
for line in sys.stdin:
    m = re.match(r"(\S+) <([^>]*)> (.*) \.$", line.strip())
    if not m:
        continue
    s, p, o = m.groups()
    key = p.rsplit("#", 1)[-1]
    if key == "scalePoint":
        points.setdefault(s, []).append(o)
    elif key in ("minimum", "maximum"):
        ranges.setdefault(s, {})[key] = lit(o)
    elif key == "label" and s.startswith("_:"):
        labels[s] = re.match(r"\"([^\"]*)\"", o).group(1)
    elif key == "value" and s.startswith("_:"):
        values[s] = lit(o)
bad = []
for param, nodes in points.items():
    lo, hi = ranges[param]["minimum"], ranges[param]["maximum"]
    bad += ["%s %s=%g outside [%g, %g]" % (param, labels[n], values[n], lo, hi) for n in nodes if not lo <= values[n] <= hi]
units = {labels[n]: values[n] for n in points.get("<https://orvendale.example/plugins/gloamweaver:timeUnit>", [])}
want = {u: float(i) for i, u in enumerate(["Meters", "Samples", "ms", "BPM", "Hz", "NN", "MIDI"])}
if units != want:
    bad.append("time unit scale points %s, expected %s" % (units, want))
if bad or not points:
    print("FAIL: LV2 scale points:\n  " + "\n  ".join(bad or ["none found"]))
    sys.exit(1)
print("scale points: %d parameters, every value on its range, time units valued 0-6" % len(points))
'
