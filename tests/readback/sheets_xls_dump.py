#!/usr/bin/python3
"""Prints every cell of a native Excel file as read by xlrd, one line each:
row, column (both from 0), kind (text, number, date, bool, error) and the
value: numbers with all their digits, texts as the hex of their UTF-8 bytes.
Usage: sheets_xls_dump.py FILE [ENCODING], or sheets_xls_dump.py --formats
FILE for the number format of every cell that has one ("# format ROW COLUMN
CODE"). Exit 1 when xlrd cannot read it."""
import sys
import xlrd

KINDS = {xlrd.XL_CELL_TEXT: "text", xlrd.XL_CELL_NUMBER: "number", xlrd.XL_CELL_DATE: "date",
         xlrd.XL_CELL_BOOLEAN: "bool", xlrd.XL_CELL_ERROR: "error"}
formats = sys.argv[1] == "--formats"
args = sys.argv[2:] if formats else sys.argv[1:]
try:
    book = xlrd.open_workbook(args[0], encoding_override=args[1] if len(args) > 1 else None,
                              formatting_info=formats)
except Exception as e:
    print(f"xlrd: {type(e).__name__}: {e}", file=sys.stderr)
    sys.exit(1)
sheet = book.sheet_by_index(0)
for r in range(sheet.nrows):
    for c in range(sheet.ncols):
        cell = sheet.cell(r, c)
        if cell.ctype in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK):
            continue
        if formats:
            code = book.format_map[book.xf_list[cell.xf_index].format_key].format_str
            if code != "General":
                print(f"# format {r} {c} {code}")
            continue
        kind = KINDS[cell.ctype]
        value = cell.value.encode("utf-8").hex() if kind == "text" else repr(float(cell.value))
        print(f"{r}\t{c}\t{kind}\t{value}")
