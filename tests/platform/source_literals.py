#!/usr/bin/env python3
"""Lists string literals under the given folders that hold non-ASCII text
without the _cp1252 suffix: such a literal would put UTF-8 bytes where the
program keeps Windows-1252. Exit status 1 when there are any."""
import pathlib
import re
import sys

# Comments, character literals, raw strings and runs of adjacent ordinary
# strings with the suffix of the last one, in the order a compiler meets them.
# Prefixed literals (u8"...") choose their encoding themselves.
QUOTED = r'"(?:\\.|[^"\\\n])*"'
TOKEN = re.compile("|".join([
    r"//[^\n]*", r"/\*.*?\*/", r"'(?:\\.|[^'\\\n])*'",
    r'\b(?:u8|u|U|L)?R"([^(\s]*)\(.*?\)\1"', r"\b(?:u8|u|U|L)" + QUOTED,
    r"(?:" + QUOTED + r'(?:\s+(?="))?)+([A-Za-z_][A-Za-z_0-9]*)?',
]), re.S)

found = 0
for root in sys.argv[1:]:
    for path in sorted(pathlib.Path(root).rglob("*")):
        if path.suffix not in (".cpp", ".h"):
            continue
        text = path.read_text(encoding="utf-8")
        for m in TOKEN.finditer(text):
            literal = m.group(0)
            if not literal.startswith('"') or literal.isascii():
                continue
            if m.group(2) != "_cp1252":
                line = text.count("\n", 0, m.start()) + 1
                print(f"{path}:{line}: non-ASCII literal without _cp1252")
                found += 1
sys.exit(1 if found else 0)
