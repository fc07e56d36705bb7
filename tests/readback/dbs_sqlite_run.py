#!/usr/bin/python3
"""Run an SQL script with the sqlite3 shell into a fresh database, then print every row of
TABLE as a JSON array (text decoded as Windows-1252, the script's code page).
Usage: dbs_sqlite_run.py TABLE SCRIPT.sql [SETUP.sql]
SETUP runs first (for example the CREATE TABLE of a script without one).
Exit 1 on the first SQL error (sqlite3 -bail), with the error on stderr."""
import json, sqlite3, subprocess, sys, tempfile, os

table, script = sys.argv[1], sys.argv[2]
with tempfile.TemporaryDirectory() as tmp:
    db = os.path.join(tmp, "db.sqlite")
    for part in sys.argv[3:] + [script]:
        r = subprocess.run(["sqlite3", "-bail", db, f".read '{part}'"])
        if r.returncode != 0:
            sys.exit(1)
    con = sqlite3.connect(db)
    con.text_factory = bytes
    q = table.replace('"', '""')
    for row in con.execute(f'SELECT * FROM "{q}" ORDER BY rowid'):
        print(json.dumps([v.decode("cp1252") if isinstance(v, bytes) else v for v in row],
                         ensure_ascii=False))
