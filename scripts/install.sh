#!/usr/bin/env bash
# Installs Gloamweaver for the current user, without root, from a build folder:
#   scripts/install.sh install BUILD_DIR
#   scripts/install.sh uninstall
#
# What goes where:
#   standalone application   ~/.local/bin/gloamweaver
#   desktop entry and icon   ~/.local/share/applications, ~/.local/share/icons/hicolor/scalable/apps
#   LV2 bundle               ~/.lv2/Gloamweaver.lv2
#   VST3 bundle              ~/.vst3/Gloamweaver.vst3
#   factory presets          <documents>/Orvendale/Gloamweaver/<bank>/  (a file of the same name
#                            that is already there, a user's own, is never overwritten)
#   user manual (PDF, HTML)  <documents>/Orvendale/Gloamweaver/
#
# Every file and folder created is recorded in a manifest, each file with the SHA-256 of what
# was written. Uninstall removes a file only while it still has that checksum: a file the user
# has changed since (a factory preset saved over) stays, and uninstall names it. Folders go
# only when they are empty, so a user's own presets and anything else in them stay.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
data_home=${XDG_DATA_HOME:-$HOME/.local/share}
manifest="$data_home/gloamweaver/install-manifest"

# The documents folder as the program itself finds it: XDG_DOCUMENTS_DIR from
# ~/.config/user-dirs.dirs when set there, else ~/Documents.
documents_dir() {
    local dirs="${XDG_CONFIG_HOME:-$HOME/.config}/user-dirs.dirs" line value
    if [ -f "$dirs" ]; then
        line=$(grep -E '^XDG_DOCUMENTS_DIR=' "$dirs" | tail -n 1 || true)
        if [ -n "$line" ]; then
            value=${line#XDG_DOCUMENTS_DIR=}
            value=${value%\"}
            value=${value#\"}
            value=${value//\$HOME/$HOME}
            [ -n "$value" ] && { printf '%s\n' "$value"; return; }
        fi
    fi
    printf '%s\n' "$HOME/Documents"
}

new_manifest=$(mktemp)
trap 'rm -f "$new_manifest"' EXIT
record() { printf '%s\n' "$1" >> "$new_manifest"; }
checksum() { sha256sum -- "$1" | cut -d' ' -f1; }

# Manifest lines: "dir:PATH" and "file:SHA256:PATH" (older installs wrote "file:PATH").
# Prints the checksum recorded for PATH in the current manifest, or nothing.
recorded_sum() {
    [ -f "$manifest" ] || return 0
    awk -v p="$1" 'index($0, "file:") == 1 {
        rest = substr($0, 6)
        if (substr(rest, 65, 1) == ":" && substr(rest, 1, 64) ~ /^[0-9a-f]+$/) { sum = substr(rest, 1, 64); path = substr(rest, 66) }
        else { sum = "-"; path = rest }
        if (path == p) { print sum; exit }
    }' "$manifest"
}

# Creates a folder (and its missing parents), recording the ones this run created.
make_dir() {
    local dir=$1 missing=()
    while [ ! -d "$dir" ]; do
        missing=("$dir" "${missing[@]}")
        dir=$(dirname "$dir")
    done
    for dir in "${missing[@]}"; do
        mkdir "$dir"
        record "dir:$dir"
    done
}

copy_file() { # copy_file SOURCE TARGET MODE [keep]: with keep, an existing target is left alone
    local source=$1 target=$2 mode=$3 keep=${4:-}
    make_dir "$(dirname "$target")"
    if [ -n "$keep" ] && [ -e "$target" ]; then
        # Overwritten only when it is still exactly what an earlier install wrote.
        local sum
        sum=$(recorded_sum "$target")
        if [ -z "$sum" ] || { [ "$sum" != "-" ] && [ "$sum" != "$(checksum "$target")" ]; }; then
            echo "kept your own $target" >&2
            # Still listed, so that uninstall names it among the files it keeps.
            if [ -n "$sum" ]; then record "file:$sum:$target"; fi
            return 0
        fi
    fi
    install -m "$mode" "$source" "$target"
    record "file:$(checksum "$target"):$target"
}

copy_tree() { # copy_tree SOURCE_DIR TARGET_DIR [keep]
    local source=$1 target=$2 keep=${3:-} file relative
    while IFS= read -r -d '' file; do
        relative=${file#"$source"/}
        if [ -x "$file" ]; then
            copy_file "$file" "$target/$relative" 755 "$keep"
        else
            copy_file "$file" "$target/$relative" 644 "$keep"
        fi
    done < <(find "$source" -type f -print0 | sort -z)
}

do_install() {
    local build=$1
    local artefacts="$build/Gloamweaver_artefacts/Release"
    for required in "$artefacts/Standalone/Gloamweaver" "$artefacts/LV2/Gloamweaver.lv2" \
                    "$artefacts/VST3/Gloamweaver.vst3" "$build/presets"; do
        [ -e "$required" ] || { echo "install.sh: $required is missing; build first (make build)" >&2; exit 1; }
    done

    # A reinstall keeps the folders the first install created on the list.
    if [ -f "$manifest" ]; then grep '^dir:' "$manifest" >> "$new_manifest" || true; fi
    make_dir "$(dirname "$manifest")"

    copy_file "$artefacts/Standalone/Gloamweaver" "$HOME/.local/bin/gloamweaver" 755
    copy_file "$here/resources/gloamweaver.desktop" "$data_home/applications/gloamweaver.desktop" 644
    copy_file "$here/resources/gloamweaver-icon.svg" "$data_home/icons/hicolor/scalable/apps/gloamweaver.svg" 644
    copy_tree "$artefacts/LV2/Gloamweaver.lv2" "$HOME/.lv2/Gloamweaver.lv2"
    copy_tree "$artefacts/VST3/Gloamweaver.vst3" "$HOME/.vst3/Gloamweaver.vst3"
    copy_tree "$build/presets" "$(documents_dir)/Orvendale/Gloamweaver" keep
    # The manual, where the editor's "?" button opens it (the PDF, else the HTML).
    local page
    for page in "$build/manual/Gloamweaver User Manual.pdf" "$build/manual/Gloamweaver User Manual.html"; do
        [ -f "$page" ] && copy_file "$page" "$(documents_dir)/Orvendale/Gloamweaver/$(basename "$page")" 644
    done

    sort -u "$new_manifest" > "$manifest"
    echo "Gloamweaver installed for $(id -un): run 'gloamweaver' (make sure ~/.local/bin is on your PATH)," \
         "or load it as LV2 or VST3 in your host. 'make uninstall' removes it."
}

do_uninstall() {
    [ -f "$manifest" ] || { echo "Gloamweaver is not installed for this user (no $manifest)."; return; }
    # Files first, each only while unchanged since install, then the folders the install
    # created, deepest first, only when empty.
    local kept
    kept=$(mktemp)
    awk 'index($0, "file:") == 1 {
        rest = substr($0, 6)
        if (substr(rest, 65, 1) == ":" && substr(rest, 1, 64) ~ /^[0-9a-f]+$/) print substr(rest, 1, 64) "\t" substr(rest, 66)
        else print "-\t" rest
    }' "$manifest" | while IFS=$'\t' read -r sum f; do
        [ -e "$f" ] || [ -L "$f" ] || continue
        if [ "$sum" = "-" ] || { [ -f "$f" ] && [ "$(checksum "$f")" = "$sum" ]; }; then
            rm -f -- "$f"
        else
            printf '%s\n' "$f" >> "$kept"
        fi
    done
    local dirs
    dirs=$(grep '^dir:' "$manifest" | cut -d: -f2- | awk '{ print length($0) "\t" $0 }' | sort -rn | cut -f2-)
    rm -f -- "$manifest"
    printf '%s\n' "$dirs" | while IFS= read -r d; do [ -n "$d" ] && rmdir -- "$d" 2> /dev/null || true; done
    echo "Gloamweaver uninstalled."
    if [ -s "$kept" ]; then
        echo "Kept these files because they were changed after the install (remove them yourself if you no longer want them):"
        sed 's/^/  /' "$kept"
    fi
    rm -f -- "$kept"
}

case "${1:-}" in
    install) do_install "${2:?usage: install.sh install BUILD_DIR}" ;;
    uninstall) do_uninstall ;;
    *) echo "usage: install.sh install BUILD_DIR | uninstall" >&2; exit 2 ;;
esac
