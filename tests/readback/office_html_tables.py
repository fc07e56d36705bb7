#!/usr/bin/python3
"""Prints every table row of an HTML file as one JSON array of its cell texts
(whitespace inside a cell collapsed to single blanks).

Usage: office_html_tables.py FILE      Exit 1 when the HTML cannot be parsed.
"""
import json
import sys

from lxml import html

try:
    tree = html.parse(sys.argv[1])
except Exception as e:  # noqa: BLE001 - any failure to read is the answer
    print(f"lxml: {e}", file=sys.stderr)
    sys.exit(1)
for row in tree.iter("tr"):
    cells = [" ".join(cell.text_content().split()) for cell in row if cell.tag in ("td", "th")]
    print(json.dumps(cells, ensure_ascii=False))
