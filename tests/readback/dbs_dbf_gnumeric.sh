#!/bin/sh
# Read a dBase file with Gnumeric's ssconvert and print it as CSV (first line: the
# field names). Exit 1 when ssconvert fails or says anything on stderr beyond its note
# that the file names no code page (it then reads Windows-1252, the files' code page).
# Usage: dbs_dbf_gnumeric.sh FILE.dbf
set -u
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
ssconvert -I Gnumeric_xbase:xbase -T Gnumeric_stf:stf_assistant \
    -O "separator=, format=raw quoting-mode=auto" "$1" "$tmp/out.csv" >"$tmp/log" 2>&1
rc=$?
grep -v -e '^$' -e 'unknown or missing code page information (0)' "$tmp/log" >"$tmp/other"
if [ $rc -ne 0 ] || [ -s "$tmp/other" ]; then
    echo "ssconvert rc=$rc reading $1:" >&2; cat "$tmp/log" >&2; exit 1
fi
cat "$tmp/out.csv"
