#!/bin/sh
# Start a throw-away MariaDB server (no networking, private data folder and socket), run
# SETUP.sql and then SCRIPT.sql into database `chk` with the server's default SQL mode,
# print TABLE as tab-separated rows (UTF-8), stop the server.
# The client starts with CHARSET (default latin1, MariaDB's Windows-1252), as a user's
# client does; a script may name its own with SET NAMES.
# Usage: dbs_mariadb_run.sh TABLE SETUP.sql SCRIPT.sql [CHARSET]
# Exit status: 2 when the server does not start, else the client's (1 on the first SQL error).
set -u
table=$1; setup=$2; script=$3; charset=${4:-latin1}
d=$(mktemp -d)
mariadb-install-db --no-defaults --datadir="$d/data" --user=root \
    --auth-root-authentication-method=normal --skip-test-db >"$d/install.log" 2>&1 ||
    { cat "$d/install.log" >&2; rm -rf "$d"; exit 2; }
mariadbd --no-defaults --datadir="$d/data" --socket="$d/sock" --pid-file="$d/pid" \
    --skip-networking --user=root --log-error="$d/err.log" --innodb-buffer-pool-size=16M &
srv=$!
i=0
until mariadb --no-defaults -S "$d/sock" -uroot -e 'select 1' >/dev/null 2>&1; do
    i=$((i + 1))
    if [ $i -gt 120 ]; then
        echo "mariadbd did not start" >&2; cat "$d/err.log" >&2; kill $srv; rm -rf "$d"; exit 2
    fi
    sleep 0.5
done
C="mariadb --no-defaults -S $d/sock -uroot"
$C -e "CREATE DATABASE chk CHARACTER SET utf8mb4"
$C --default-character-set=latin1 chk <"$setup" &&
    $C --default-character-set="$charset" chk <"$script"
rc=$?
if [ $rc -eq 0 ]; then
    $C --default-character-set=utf8mb4 --batch --raw --skip-column-names chk \
        -e "SELECT * FROM \`$table\`"
    rc=$?
fi
kill $srv; wait $srv 2>/dev/null
rm -rf "$d"
exit $rc
