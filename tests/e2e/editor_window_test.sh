#!/usr/bin/env bash
# End-to-end test of the editor in a real window: the standalone application under Xvfb
# against a JACK dummy server opens the editor at 1060 x 525, and a click on "More settings"
# replaces the read-out by the advanced panel while the rest of the panel stays as it was.
# usage: editor_window_test.sh <Gloamweaver standalone binary> <screenshot script>
set -euo pipefail

app=$1
shot=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

bash "$shot" "$app" "$out" || fail "the screenshot script failed"

# The window is the editor plus JUCE's frame: 4-pixel borders and a 26-pixel title bar.
read -r width height <"$out/window.txt"
[ "$((width - 8))" -eq 1060 ] && [ "$((height - 34))" -eq 525 ] ||
    fail "window ${width} x ${height}: the editor is not 1060 x 525"

for png in editor.png editor-advanced.png; do
    [ "$(identify -format '%w %h' "$out/$png")" = "$width $height" ] || fail "$png has the wrong size"
done

# Pixels that differ between the two screenshots inside an editor rectangle (x y w h).
changed() {
    local crop="${3}x${4}+$(($1 + 4))+$(($2 + 30))"
    convert "$out/editor.png" -crop "$crop" +repage "$out/a.png"
    convert "$out/editor-advanced.png" -crop "$crop" +repage "$out/b.png"
    compare -metric AE "$out/a.png" "$out/b.png" null: 2>&1 || true
}

readout=$(changed 280 110 240 80)
drywet=$(changed 860 131 120 120)
echo "pixels changed: read-out ${readout}, dry/wet knob ${drywet}"
[ "$readout" -gt 500 ] || fail "the read-out did not change after the click on More settings"
[ "$drywet" -eq 0 ] || fail "the dry/wet knob changed although nothing touched it"
echo "PASS"
