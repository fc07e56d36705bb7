#!/bin/sh
# Print the cases of an SPSS system file as GNU PSPP's LIST shows them, each
# value in its print format (CSV: a header row of the variable names, then one
# row per case). Exit 1 when PSPP reports any error or warning.
# Usage: dbs_sav_list.sh FILE.sav
set -u
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
esc=$(printf %s "$1" | sed "s/'/''/g")
cat >"$tmp/x.sps" <<SPS
SET LOCALE='UTF-8'.
GET FILE='$esc'.
LIST.
SPS
pspp --safer -O format=csv -o "$tmp/out.csv" -e "$tmp/err.txt" "$tmp/x.sps" >/dev/null 2>&1
rc=$?
if [ $rc -ne 0 ] || grep -qiE '(error|warning)' "$tmp/err.txt" "$tmp/out.csv"; then
    echo "PSPP reported problems reading $1:" >&2; cat "$tmp/err.txt" "$tmp/out.csv" >&2; exit 1
fi
cat "$tmp/out.csv"
