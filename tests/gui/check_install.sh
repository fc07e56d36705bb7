#!/usr/bin/env bash
# Installs the build into a fresh prefix and checks what the desktop needs:
# the executable, a valid desktop entry and the scalable icon it names.
#   check_install.sh BUILD_DIR PREFIX
set -euo pipefail
build=$1
prefix=$2
command -v desktop-file-validate >/dev/null ||
    { echo "desktop-file-validate is missing; run scripts/install-deps" >&2; exit 1; }
rm -rf "$prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
entry="$prefix/share/applications/velquin.desktop"
icon="$prefix/share/icons/hicolor/scalable/apps/velquin.svg"
for f in "$prefix/bin/velquin" "$entry" "$icon"; do
    [ -e "$f" ] || { echo "not installed: $f" >&2; exit 1; }
done
[ -x "$prefix/bin/velquin" ] || { echo "velquin is not executable" >&2; exit 1; }
desktop-file-validate "$entry"
grep -qx 'Exec=velquin --data-folder' "$entry" || { echo "the entry does not start velquin" >&2; exit 1; }
grep -qx 'Icon=velquin' "$entry" || { echo "the entry does not name the icon" >&2; exit 1; }
grep -q '<svg' "$icon" || { echo "the icon is no SVG" >&2; exit 1; }

# Started as the entry starts it, in a home without a data folder: the data
# folder is made with both subfolders and the desktop's first-start defaults.
home="$prefix/home"
mkdir -p "$home"
HOME="$home" VELQUIN_HOME="$home/config" QT_QPA_PLATFORM=offscreen \
    "$prefix/bin/velquin" --data-folder --screenshot "$home/shots" >/dev/null
for d in import export; do
    [ -d "$home/Velquin/$d" ] || { echo "the data folder lacks $d" >&2; exit 1; }
done
grep -q '^multiple_runs=1' "$home/config/settings.ini" ||
    { echo "the first start stored no defaults" >&2; exit 1; }
echo "installed: bin/velquin, $(basename "$entry"), $(basename "$icon")"
