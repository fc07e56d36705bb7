#pragma once

#include <string>
#include <vector>

namespace velquin::test {

// A sheet as a reader gave it back: rows of cells, texts in UTF-8. A reader
// that tells cell kinds marks them ('s' text, 'n' number); CSV output
// cannot, so its cells are '?'.
struct ReadCell {
    std::string text;
    char kind = '?';
};
using ReadSheet = std::vector<std::vector<ReadCell>>;

// What a cell must read back as: a text (Windows-1252, as the source holds
// it), a number (compared as doubles), nothing, or anything (a cell the
// reader is known to retype on its own).
struct Want {
    enum Kind { Text, Number, Empty, Any } kind;
    std::string text;
    double number = 0;
};
Want WantText(std::string cp1252);
Want WantNumber(double v);
Want WantEmpty();
Want WantAny();
using WantSheet = std::vector<std::vector<Want>>;

// Single-quoted for the shell.
std::string Quote(const std::string& s);

// What a CSV reader gives of a cell: its value, or its text as the sheet
// shows it (through the cell's number format).
enum class Cells { Values, Shown };

// gnumeric's ssconvert with the named importer; any warning fails the test
// unless it contains one of the `tolerated` texts.
ReadSheet Ssconvert(const std::string& file, const std::string& importer,
                    const std::vector<std::string>& tolerated = {}, Cells cells = Cells::Values);

// LibreOffice headless with a forced import filter, all files in one call;
// the first sheet of each file, in the order given. cLocale runs it under
// LC_ALL=C (its SYLK import takes the locale's code page).
std::vector<ReadSheet> LibreOffice(const std::vector<std::string>& files, const std::string& filter,
                                   bool cLocale = false, Cells cells = Cells::Values);

// The output of a dump script in tests/readback, run with `args` before the
// file: a line per cell (row, column, kind, value; texts as hex of their
// UTF-8; kind null gives 'z'); lines starting with "# " go to `notes`.
ReadSheet DumpedSheet(const std::string& script, const std::string& reader, const std::string& file,
                      std::vector<std::string>* notes, const std::vector<std::string>& args);

// python3-xlrd, which tells texts from numbers; Windows-1252 texts.
ReadSheet Xlrd(const std::string& file);

// python3-openpyxl on an .xlsx file: its cells, and in `notes` what it tells
// of the sheet ("bold R C", "frozen A2", "autofilter A1:C9", "width A 15",
// "creator TEXT").
ReadSheet Openpyxl(const std::string& file, std::vector<std::string>* notes = nullptr);
// The sheet's name ("sheet NAME") and the number format of every cell that
// has one ("format R C CODE"), as openpyxl (.xlsx) or xlrd (.xls) read them.
std::vector<std::string> NumberFormats(const std::string& file);
// openpyxl in read-only mode: per file a line "rows<TAB>first<TAB>last" of
// its first column.
std::string OpenpyxlCount(const std::vector<std::string>& files);

// Compares every wanted cell; cells the reader has beyond them must be
// empty. Numbers may differ by `relative` of their size (some readers keep
// fewer digits).
void ExpectSheet(const ReadSheet& got, const WantSheet& want, const std::string& what,
                 double relative = 1e-15);

} // namespace velquin::test
