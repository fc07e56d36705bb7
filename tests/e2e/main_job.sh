#!/bin/sh
# The README's first example, the main job, with this build's velquin-cli (so
# it installs and builds nothing); it must end with a non-empty export, whose
# folder is removed afterwards.
#
#   main_job.sh SOURCE_DIR VELQUIN_CLI
set -u
out=$(VELQUIN_CLI="$2" "$1/scripts/main-job" txt) || { printf '%s\n' "$out"; exit 1; }
printf '%s\n' "$out"
file=$(printf '%s\n' "$out" | sed -n 's/^Export: //p')
[ -n "$file" ] && [ -s "$file" ] || { echo "main_job.sh: no export file" >&2; exit 1; }
rm -rf "${file%/run/export/*}"
