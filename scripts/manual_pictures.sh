#!/usr/bin/env bash
# The user manual's pictures, made again from the built program:
#   docs/pictures/section-<name>.png  each section of the panel, cut from a screenshot at 100 %
#                                     by the section frames of gui/ArtworkLayout.h
#   docs/pictures/advanced.png        the advanced settings in the read-out's place
#   docs/pictures/echo-<effect>.png   the echo train of a test impulse through each effect
# usage: scripts/manual_pictures.sh [build folder]     (needs the standalone and the renderer)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$root/build}")
out="$root/docs/pictures"
mkdir -p "$out"
shots=$(mktemp -d)
trap 'rm -rf "$shots"' EXIT

"$root/scripts/screenshot.sh" "$build/Gloamweaver_artefacts/Release/Standalone/Gloamweaver" "$shots" >/dev/null

# Section rectangles in editor coordinates: each titled section is the column of its band that
# holds its title (the rule over the output section splits the last column of the lower band).
python3 - "$root/gui/ArtworkLayout.h" >"$shots/sections.txt" <<'EOF'
import re, sys
text = open(sys.argv[1]).read()
main = text[text.index("namespace Main"):text.index("namespace MenuBar")]
number = r"(-?[\d.]+)f?"
bands = [tuple(float(v) for v in b) for b in re.findall(r"\{ \{ %s, %s, %s, %s \} \}" % ((number,) * 4), main)]
dividers = [float(v) for v in re.findall(number, re.search(r"columnDividers \{([^}]*)\}", main).group(1))]
rule = [float(v) for v in re.findall(number, re.search(r"outputRule \{([^}]*)\}", main).group(1))]
titles = re.findall(r'\{ "([^"]+)", %s, %s, TitleStyle::\w+ \}' % (number, number), main)
for name, x, y in titles:
    x, y = float(x), float(y)
    bx, by, bw, bh = next(b for b in bands if b[1] <= y < b[1] + b[3])
    edges = [bx] + dividers + [bx + bw]
    left = max(e for e in edges if e <= x)
    right = min(e for e in edges if e > x)
    top, bottom = by, by + bh
    if rule[0] <= x <= rule[1]:
        if y == rule[2]:
            top = rule[2]
        elif by < rule[2] < bottom:
            bottom = rule[2]
    slug = re.sub(r"[^a-z]+", "-", name.lower()).strip("-")
    # A margin of 8 px above for the title and around for the frame line.
    # (a section that ends at the rule stops above the next section's title).
    below = 2 if bottom == by + bh else -7
    print(slug, int(left) - 2, int(top) - 10, int(right - left) + 4, int(bottom - top) + 10 + below)
EOF

# The window frames the editor with 4 px at the left and 30 px at the top.
while read -r slug x y w h; do
    convert "$shots/editor.png" -crop "${w}x${h}+$((x + 4))+$((y + 30))" +repage -strip \
        -define png:compression-level=9 "$out/section-$slug.png"
done <"$shots/sections.txt"
convert "$shots/editor-advanced.png" -crop "260x100+$((270 + 4))+$((102 + 30))" +repage -strip \
    -define png:compression-level=9 "$out/advanced.png"

# Echo trains: a 250 ms delay with feedback 0.6, the effect in the feedback path at drive 0.6.
render="$build/gloamweaver-render"
for effect in Tape Bucket Tube Diode Spring Softclip Gate Quantize Decimate; do
    slug=$(echo "$effect" | tr '[:upper:]' '[:lower:]')
    "$render" --impulse --set timeMS=250 --set feedback=0.6 --set FxType="$effect" --set FxRouting=Feedback \
        --set Saturation=0.6 --tail 2.5 --plot-size 800x360 --force \
        -o "$shots/$slug.wav" --plot "$shots/echo-$slug.png"
    convert "$shots/echo-$slug.png" -strip -colors 48 -define png:compression-level=9 "PNG8:$out/echo-$slug.png"
done
echo "pictures in $out"
