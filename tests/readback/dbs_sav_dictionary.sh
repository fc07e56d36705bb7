#!/bin/sh
# Print the dictionary of an SPSS system file as GNU PSPP reads it (CSV: name, position,
# label, ..., print format). Exit 1 when PSPP reports any error or warning.
# Usage: dbs_sav_dictionary.sh FILE.sav
exec sh "$(dirname "$0")/dbs_sav_pspp.sh" "$1" "DISPLAY DICTIONARY"
