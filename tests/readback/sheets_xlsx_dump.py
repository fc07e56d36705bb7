#!/usr/bin/python3
"""Prints every cell of the first sheet of an .xlsx file as read by openpyxl,
one line each: row, column (both from 0), kind (text, number, date, bool) and
the value: numbers with all their digits, dates as Excel day numbers, texts
as the hex of their UTF-8 bytes. Before the cells, lines starting with '#'
tell the bold cells, the frozen cell, the autofilter, the column widths and
the creator.
Usage: sheets_xlsx_dump.py FILE, or sheets_xlsx_dump.py --count FILE... for
the number of rows and the first and last value of each file (read only), or
sheets_xlsx_dump.py --formats FILE for the sheet's name and the number format
of every cell that has one ("# sheet NAME", "# format ROW COLUMN CODE").
Exit 1 when openpyxl cannot read a file."""
import datetime
import sys

import openpyxl
from openpyxl.utils.datetime import to_excel


def count(files):
    for name in files:
        sheet = openpyxl.load_workbook(name, read_only=True).worksheets[0]
        rows = 0
        first = last = None
        for (value,) in sheet.iter_rows(min_col=1, max_col=1, values_only=True):
            rows += 1
            first = value if first is None else first
            last = value
        print(f"{rows}\t{first}\t{last}")


def formats(name):
    book = openpyxl.load_workbook(name)
    sheet = book.worksheets[0]
    print(f"# sheet {sheet.title}")
    for row in sheet.iter_rows():
        for cell in row:
            if cell.value is not None and cell.number_format != "General":
                print(f"# format {cell.row - 1} {cell.column - 1} {cell.number_format}")


def dump(name):
    book = openpyxl.load_workbook(name)
    sheet = book.worksheets[0]
    print(f"# creator {book.properties.creator}")
    print(f"# frozen {sheet.freeze_panes}")
    print(f"# autofilter {sheet.auto_filter.ref}")
    for letter, dim in sorted(sheet.column_dimensions.items()):
        if dim.width:
            print(f"# width {letter} {dim.width:g}")
    for row in sheet.iter_rows():
        for cell in row:
            value = cell.value
            if value is None:
                continue
            r, c = cell.row - 1, cell.column - 1
            if cell.font is not None and cell.font.b:
                print(f"# bold {r} {c}")
            if isinstance(value, bool):
                print(f"{r}\t{c}\tbool\t{value}")
            elif isinstance(value, (datetime.datetime, datetime.date, datetime.time)):
                if isinstance(value, datetime.time):
                    day = (value.hour * 3600 + value.minute * 60 + value.second) / 86400
                else:
                    day = to_excel(value)
                print(f"{r}\t{c}\tdate\t{float(day)!r}")
            elif isinstance(value, (int, float)):
                print(f"{r}\t{c}\tnumber\t{float(value)!r}")
            else:
                print(f"{r}\t{c}\ttext\t{str(value).encode('utf-8').hex()}")


try:
    if sys.argv[1] == "--count":
        count(sys.argv[2:])
    elif sys.argv[1] == "--formats":
        formats(sys.argv[2])
    else:
        dump(sys.argv[1])
except Exception as e:
    print(f"openpyxl: {type(e).__name__}: {e}", file=sys.stderr)
    sys.exit(1)
