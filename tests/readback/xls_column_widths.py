#!/usr/bin/python3
"""Prints every sheet of a BIFF8 .xls file read by xlrd: its name, the width of
each column that has one (in characters, COLINFO width / 256) and its cells.

Usage: xls_column_widths.py FILE
  sheet<TAB>NAME
  width<TAB>COL<TAB>CHARS          (COL counted from 0)
  cell<TAB>ROW<TAB>COL<TAB>"text"  (JSON-quoted, rows and columns from 0)
Exit 1 when xlrd cannot read the file.
"""
import json
import sys

import xlrd

try:
    book = xlrd.open_workbook(sys.argv[1], formatting_info=True)
except Exception as e:  # noqa: BLE001 - any failure to read is the answer
    print(f"xlrd: {e}", file=sys.stderr)
    sys.exit(1)
for sheet in book.sheets():
    print(f"sheet\t{sheet.name}")
    for col, info in sorted(sheet.colinfo_map.items()):
        print(f"width\t{col}\t{info.width / 256:.2f}")
    for r in range(sheet.nrows):
        for c in range(sheet.ncols):
            cell = sheet.cell(r, c)
            if cell.ctype != xlrd.XL_CELL_EMPTY:
                print(f"cell\t{r}\t{c}\t{json.dumps(str(cell.value), ensure_ascii=False)}")
