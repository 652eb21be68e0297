#!/usr/bin/env bash
# Installs into a fresh HOME that already holds a user's own preset and an unrelated LV2
# bundle, checks that hosts and the desktop find what was installed, then the user saves over
# a factory preset; uninstall must keep that file, say so, and leave exactly the user's files.
#   install_test.sh SOURCE_DIR BUILD_DIR VST3_HOST
set -euo pipefail
source_dir=$1 build=$2 vst3_host=$3

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

presets="$home/Documents/Orvendale/Gloamweaver"
mkdir -p "$presets/Tape" "$home/.lv2/other.lv2"
echo "my own tape echo" > "$presets/Tape/Tape Echo.xml"
echo "# another plugin bundle" > "$home/.lv2/other.lv2/manifest.ttl"
before=$(cd "$home" && find . | sort)

run() { env -u LV2_PATH -u XDG_DATA_HOME -u XDG_CONFIG_HOME HOME="$home" "$@"; }

run bash "$source_dir/scripts/install.sh" install "$build" > /dev/null
run bash "$source_dir/scripts/install.sh" install "$build" > /dev/null # a second install changes nothing

[ -x "$home/.local/bin/gloamweaver" ] || fail "standalone not installed"
[ -f "$home/.local/share/icons/hicolor/scalable/apps/gloamweaver.svg" ] || fail "icon not installed"
desktop-file-validate "$home/.local/share/applications/gloamweaver.desktop" || fail "desktop entry does not validate"
[ "$(cat "$presets/Tape/Tape Echo.xml")" = "my own tape echo" ] || fail "a user's preset was overwritten"
[ -f "$presets/Tape/Worn Cassette.xml" ] || fail "factory presets not installed"
[ "$(find "$presets" -name '*.xml' | wc -l)" -ge 16 ] || fail "fewer than 16 presets installed"
# The manual where the editor's "?" button looks: the PDF, and the HTML it falls back on.
[ "$(head -c 5 "$presets/Gloamweaver User Manual.pdf")" = "%PDF-" ] || fail "no PDF manual beside the presets"
grep -q '<h2[^>]*>Troubleshooting</h2>' "$presets/Gloamweaver User Manual.html" || fail "no HTML manual beside the presets"

run lv2ls | grep -qx "https://orvendale.example/plugins/gloamweaver" || fail "lv2ls does not list the installed LV2 bundle"
"$vst3_host" "$home/.vst3/Gloamweaver.vst3" > /dev/null || fail "the installed VST3 does not load"

# The user saves over a factory preset; a reinstall must not overwrite it either.
changed="$presets/Tape/Worn Cassette.xml"
echo "my changes" >> "$changed"
saved_copy=$(mktemp)
trap 'rm -rf "$home" "$saved_copy"' EXIT
cp "$changed" "$saved_copy"
run bash "$source_dir/scripts/install.sh" install "$build" > /dev/null 2>&1
cmp -s "$changed" "$saved_copy" || fail "a reinstall overwrote a factory preset the user changed"

said=$(run bash "$source_dir/scripts/install.sh" uninstall)
cmp -s "$changed" "$saved_copy" || fail "uninstall removed a factory preset the user changed"
grep -qF "$changed" <<< "$said" || fail "uninstall did not name the changed file it kept: $said"
after=$(cd "$home" && find . | sort)
expected=$(printf '%s\n' "$before" "./Documents/Orvendale/Gloamweaver/Tape/Worn Cassette.xml" | sort)
[ "$expected" = "$after" ] || { diff <(echo "$expected") <(echo "$after") >&2; fail "uninstall left or removed other files"; }
echo "install and uninstall: OK"
