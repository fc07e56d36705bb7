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
grep -qx 'Exec=velquin' "$entry" || { echo "the entry does not start velquin" >&2; exit 1; }
grep -qx 'Icon=velquin' "$entry" || { echo "the entry does not name the icon" >&2; exit 1; }
grep -q '<svg' "$icon" || { echo "the icon is no SVG" >&2; exit 1; }
echo "installed: bin/velquin, $(basename "$entry"), $(basename "$icon")"
