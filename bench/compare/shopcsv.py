#!/usr/bin/env python3
"""Writes the gateway's result of a shop query: ROWS records of eight columns
(id, customer, city, article, price, quantity, date, note) in Windows-1252,
the values the C++ benchmarks fill their tables with, except that the note
holds no quotes: every peer's standard CSV reader must parse the file."""
import sys

NAMES = ["M\xfcller", "Schmidt", "Schneider", "Fischer", "Weber", "Sch\xe4fer", "Koch", "Bauer"]
CITIES = ["K\xf6ln", "M\xfcnchen", "D\xfcsseldorf", "Berlin", "Hamburg", "N\xfcrnberg",
          "Stuttgart", "Leipzig"]
ARTICLES = ["Kaffeem\xfchle", "Teekanne", "B\xfcgeleisen", "Wasserkocher", "Toaster",
            "K\xfchlschrank", "Staubsauger", "Mixer"]


def field(i, c):
    if c == 0:
        return str(100000 + i)
    if c == 1:
        return NAMES[i % 8]
    if c == 2:
        return CITIES[(i // 8) % 8]
    if c == 3:
        return ARTICLES[(i // 3) % 8]
    if c == 4:
        return "%d,%02d" % (5 + i % 500, i % 100)
    if c == 5:
        return str(1 + i % 12)
    if c == 6:
        return "%02d.%02d.20%02d" % (1 + i % 28, 1 + i % 12, 20 + i % 7)
    return "" if i % 5 == 0 else "Lieferung per Express"


def write(rows, path):
    with open(path, "w", encoding="cp1252", newline="\n") as out:
        for i in range(rows):
            out.write('"' + '","'.join(field(i, c) for c in range(8)) + '"\n')


def main():
    write(int(sys.argv[1]), sys.argv[2])


if __name__ == "__main__":
    main()
