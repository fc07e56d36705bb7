#!/usr/bin/python3
"""Print a dBase (.dbf) file as dbfread (python3-dbfread) reads it.
Usage: dbs_dbf_dump.py FILE.dbf
Output: '# version=0x03 records=N', one '# field NAME TYPE LEN DEC' line per field, then one
JSON array of values per record (dates as ISO strings, numbers as numbers, logicals as
true/false/null). Text is decoded by the code page the file's header names (byte 29).
Exit 1 when dbfread fails or the file size does not match header + records x record length."""
import datetime, decimal, json, os, sys
from dbfread import DBF

def conv(v):
    if isinstance(v, (datetime.date, datetime.datetime)):
        return v.isoformat()
    if isinstance(v, decimal.Decimal):
        return float(v)
    return v

try:
    path = sys.argv[1]
    t = DBF(path, char_decode_errors="strict", load=True)
    h = t.header
    size = os.path.getsize(path)
    if size != h.headerlen + h.numrecords * h.recordlen:
        raise ValueError(f"file size {size} != {h.headerlen} + {h.numrecords} x {h.recordlen}")
    print(f"# version=0x{h.dbversion:02x} records={h.numrecords}")
    for f in t.fields:
        print(f"# field {f.name} {f.type} {f.length} {f.decimal_count}")
    for rec in t.records:
        print(json.dumps([conv(v) for v in rec.values()], ensure_ascii=False))
    if t.deleted:
        raise ValueError(f"{len(t.deleted)} deleted records")
except Exception as e:
    print(f"ERROR: {type(e).__name__}: {e}", file=sys.stderr)
    sys.exit(1)
