#!/usr/bin/python3
"""Reads a CSV or JSON export with Python's own modules and prints its cells,
one line each: row, column (both from 0), kind (text, number, bool, null) and
the value: numbers with all their digits, texts as the hex of their UTF-8.
Usage:
  interchange_dump.py csv SEPARATOR ENCODING FILE   (csv module; utf-8-sig, cp1252)
  interchange_dump.py json FILE                     (an array of objects, strict)
  interchange_dump.py jsonl FILE                    (one object per line)
  interchange_dump.py codepoints FILE               (JSON or JSON Lines: per object
      the list of its values, strings as lists of code points, as jq prints it)
For JSON, lines "# key COLUMN HEX" name the keys of the first object.
Exit 1 when the file does not read."""
import csv
import json
import sys


def cell(r, c, value):
    if value is None:
        print(f"{r}\t{c}\tnull\t")
    elif isinstance(value, bool):
        print(f"{r}\t{c}\tbool\t{value}")
    elif isinstance(value, (int, float)):
        print(f"{r}\t{c}\tnumber\t{float(value)!r}")
    else:
        print(f"{r}\t{c}\ttext\t{str(value).encode('utf-8').hex()}")


def objects(name, lines):
    with open(name, encoding="utf-8") as f:
        if lines:
            return [json.loads(line) for line in f]
        text = f.read()
        return json.loads(text)


def main(mode, *rest):
    name = rest[-1]
    if mode == "csv":
        separator, encoding = rest[:2]
        with open(name, encoding=encoding, newline="") as f:
            for r, row in enumerate(csv.reader(f, delimiter=separator, strict=True)):
                for c, value in enumerate(row):
                    cell(r, c, value)
        return
    if mode == "codepoints":
        with open(name, encoding="utf-8") as f:
            text = f.read()
        items = json.loads(text) if text.startswith("[") else [json.loads(l) for l in text.splitlines()]
        for o in items:
            values = [[ord(ch) for ch in v] if isinstance(v, str) else v for v in o.values()]
            print(json.dumps(values, separators=(",", ":")))
        return
    items = objects(name, mode == "jsonl")
    for c, key in enumerate(items[0].keys() if items else []):
        print(f"# key {c} {key.encode('utf-8').hex()}")
    for r, o in enumerate(items):
        for c, value in enumerate(o.values()):
            cell(r, c, value)


try:
    main(*sys.argv[1:])
except Exception as e:
    print(f"python: {type(e).__name__}: {e}", file=sys.stderr)
    sys.exit(1)
