#!/bin/sh
# Print what GNU PSPP's COMMAND (e.g. LIST, DISPLAY DICTIONARY) shows of an
# SPSS system file, as CSV. Exit 1 when PSPP reports any error or warning.
# Usage: dbs_sav_pspp.sh FILE.sav COMMAND
set -u
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
esc=$(printf %s "$1" | sed "s/'/''/g")
cat >"$tmp/x.sps" <<SPS
SET LOCALE='UTF-8'.
GET FILE='$esc'.
$2.
SPS
pspp --safer -O format=csv -o "$tmp/out.csv" -e "$tmp/err.txt" "$tmp/x.sps" >/dev/null 2>&1
rc=$?
if [ $rc -ne 0 ] || grep -qiE '(error|warning)' "$tmp/err.txt" "$tmp/out.csv"; then
    echo "PSPP reported problems reading $1:" >&2; cat "$tmp/err.txt" "$tmp/out.csv" >&2; exit 1
fi
cat "$tmp/out.csv"
