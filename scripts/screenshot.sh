#!/usr/bin/env bash
# Screenshots of the editor in the standalone application, on a virtual display against a
# JACK server on the dummy backend (no sound card needed):
#   editor.png           the window as it opens, at 100 % zoom, nothing hovered
#   editor-advanced.png  after a click on "More settings" (the advanced panel replaces the read-out)
#   editor-150.png       the window resized to 150 % zoom (then set back to 100 % with the zoom button)
#   window.txt           the window's size in pixels: "<width> <height>"
# usage: scripts/screenshot.sh [standalone binary] [output folder]
set -euo pipefail

app=${1:-build/Gloamweaver_artefacts/Release/Standalone/Gloamweaver}
out=${2:-build/screenshots}
mkdir -p "$out"
app=$(realpath "$app")
out=$(realpath "$out")

source "$(dirname "$0")/headless.sh"
begin_headless

fail() { echo "screenshot.sh: $*" >&2; [ -f "$work/app.log" ] && tail -20 "$work/app.log" >&2; exit 1; }

start_jack_server gw_screenshot
start_xvfb 1920x1200

make_home_with_jack_settings

"$app" >"$work/app.log" 2>&1 &
pids+=($!)

window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Gloamweaver$' | head -1) || fail "no window"
xdotool mousemove 0 0 # nothing hovered: the description line shows the program description

# JUCE's standalone window frames the editor with a 4-pixel border and a 26-pixel title bar.
frame_x=4
frame_y=30
geometry() { eval "$(xdotool getwindowgeometry --shell "$window")"; }
editor_point() { # editor coordinates -> screen coordinates, at the current zoom
    local r
    r=$(awk -v w="$WIDTH" 'BEGIN { print (w - 8) / 1060 }')
    awk -v x="$1" -v y="$2" -v r="$r" -v X="$X" -v Y="$Y" -v fx=$frame_x -v fy=$frame_y \
        'BEGIN { printf "%d %d\n", X + fx + x * r, Y + fy + y * r }'
}
sleep 2
geometry

# The zoom is kept between runs (for root in /var/.Gloamweaver): back to 100 % with the zoom
# button when an earlier session left it elsewhere.
if [ "$WIDTH" != 1068 ]; then
    r=$(awk -v w="$WIDTH" 'BEGIN { print (w - 8) / 1060 }')
    read -r bx by < <(awk -v W="$WIDTH" -v H="$HEIGHT" -v r="$r" -v X="$X" -v Y="$Y" 'BEGIN {
        w = int (45 * r + 0.5); h = int (22 * r + 0.5); ew = W - 8; eh = H - 34
        printf "%d %d\n", X + 4 + ew - w - 20 + w / 2, Y + 30 + int (eh - (h - 3 * r) - 4 * r + 0.5) + h / 2 }')
    xdotool mousemove "$bx" "$by" click 1 mousemove 0 0
    sleep 1
    geometry
fi
echo "$WIDTH $HEIGHT" >"$out/window.txt"

shoot() {
    import -window root "$work/root.png"
    convert "$work/root.png" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$out/$1"
}
shoot editor.png

read -r mx my < <(editor_point 508 121) # centre of "More settings"
xdotool mousemove "$mx" "$my" click 1
sleep 1
shoot editor-advanced.png

# 150 %: the editor 1590 x 787 inside the window's frame; the window keeps the zoom in the
# settings file, so the zoom button sets it back to 100 % afterwards.
xdotool windowmove "$window" 0 0
xdotool windowsize "$window" $((1590 + 8)) $((787 + 34))
sleep 2
geometry
shoot editor-150.png
read -r bx by < <(editor_point 1017 514) # the zoom button, near the lower right corner
xdotool mousemove "$bx" "$by" click 1 mousemove 0 0
sleep 1

echo "screenshots in $out (window ${WIDTH} x ${HEIGHT})"
