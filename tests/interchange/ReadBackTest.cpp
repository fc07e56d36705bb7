// The CSV and JSON files read back by independent readers: Python's csv and
// json modules, jq and LibreOffice.
#include "export/formats/Tarvex2CSV.h"
#include "export/formats/Tarvex2JSON.h"
#include "sheets/ReadBack.h"
#include "sheets/SheetFixtures.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

using namespace velquin;
using namespace velquin::test;

namespace {

// The hard texts and what only some formats hold, three to a record: the
// euro sign, leading zeros, a line break, an empty value.
Rows TextRows() {
    auto texts = HardTexts();
    for (const char* t : {"0815", "\x80 12,50", "Zeile 1\r\nZeile 2", "", "007", "=1+1"})
        texts.push_back(t);
    Rows rows;
    // Takes three texts per record; std::min stops the last slice at the end, so eight texts would
    // give records of 3, 3 and 2.
    for (size_t i = 0; i < texts.size(); i += 3)
        rows.emplace_back(texts.begin() + static_cast<long>(i),
                          texts.begin() + static_cast<long>(std::min(i + 3, texts.size())));
    return rows;
}

// Turns the rows into the cells a reader should report, each one as text. With lineFeedsOnly, line
// breaks are expected as \n alone, the form in which the LibreOffice comparison needs them.
WantSheet TextWant(const Rows& rows, bool lineFeedsOnly = false) {
    WantSheet want;
    for (const auto& row : rows) {
        want.emplace_back();
        for (std::string text : row) {
            // Each pass drops the \r of the first \r\n found, so "Zeile 1\r\nZeile 2" becomes
            // "Zeile 1\nZeile 2". The text shrinks every time, so the loop ends.
            if (lineFeedsOnly)
                for (size_t at; (at = text.find("\r\n")) != std::string::npos;)
                    text.erase(at, 1);
            want.back().push_back(WantText(text));
        }
    }
    return want;
}

// Fills three columns and returns the path of the written file, which the callers hand to the
// outside readers. Writer settings must be made before this call.
template <class T> std::string Export(WriterRun<T>& e, const Rows& rows) {
    FillResultTable(e.source.Table, 3, rows);
    return e.RunFile();
}

TEST(ReadBack, CsvInPythonAndLibreOffice) {
    // The values of one case belong together: 59 and 44 are the character codes of semicolon and
    // comma, 34 that of the quote. "utf-8-sig" makes Python drop the byte order mark, which would
    // otherwise stick to the first value.
    struct Case {
        char separator;
        TTarvexEncoding encoding;
        const char* python;      // the encoding name Python reads the file with
        const char* libreOffice; // separator and character set of its CSV filter
    } cases[] = {
        {';', enUTF8, "utf-8-sig", "59,34,76"},
        {',', enUTF8, "utf-8-sig", "44,34,76"},
        {';', enANSI, "cp1252", "59,34,1"},
        {',', enANSI, "cp1252", "44,34,1"},
    };
    const Rows rows = TextRows();
    for (const auto& c : cases) {
        const std::string what = fmt::format("'{}' {}", c.separator, c.python);
        WriterRun<TTarvexToCSV> e("out.csv", Formats::Application);
        e.writer.Separator = c.separator;
        e.writer.Encoding = c.encoding;
        const std::string file = Export(e, rows);
        // Python reports line breaks inside quotes unchanged, so this comparison keeps \r\n, while
        // the LibreOffice one below expects \n.
        ExpectSheet(DumpedSheet("interchange_dump.py", "Python csv", file, nullptr,
                                {"csv", std::string(1, c.separator), c.python}),
                    TextWant(rows), "Python " + what);
        // Every column as text, so that LibreOffice keeps the values as they are.
        const auto lo = LibreOffice({file}, std::string("CSV:") + c.libreOffice + ",1,1/2/2/2/3/2");
        ExpectSheet(lo[0], TextWant(rows, true), "LibreOffice " + what);
    }
}

// jq and Python must see the same values, code point for code point.
void ExpectJqAgrees(const std::string& file) {
    if (!RequireProgram("jq")) return;
    // The filter takes the records out of an array but passes a JSON Lines object through as it
    // is, so one command serves both layouts. explode turns each string into its code points,
    // which keeps differences in escaping or display out of the comparison.
    const ShellResult jq = RunShell("jq -c '(if type == \"array\" then .[] else . end) | "
                                    "[.[] | if type == \"string\" then explode else . end]' " +
                                    Quote(file) + " 2>&1");
    EXPECT_EQ(jq.exitCode, 0) << jq.out;
    const ShellResult python =
        RunShell("/usr/bin/python3 " VELQUIN_SOURCE_DIR
                 "/tests/readback/interchange_dump.py codepoints " + Quote(file) + " 2>&1");
    EXPECT_EQ(python.exitCode, 0) << python.out;
    EXPECT_EQ(jq.out, python.out) << file;
    // Two empty outputs would be equal as well, so at least some output is required.
    EXPECT_FALSE(jq.out.empty());
}

TEST(ReadBack, JsonInPythonAndJq) {
    Rows rows = TextRows();
    // Adds control characters, the five bytes without a character in Windows-1252, and the
    // characters JSON treats specially. The explicit length 3 belongs to the first literal.
    rows.push_back({std::string("\x01\x1F\x7F", 3), "\x81\x8D\x8F\x90\x9D", "\\\"/"});
    for (const bool lines : {false, true}) {
        WriterRun<TTarvexToJSON> e(lines ? "out.jsonl" : "out.json", Formats::Application);
        e.writer.JSONLines = lines;
        const std::string file = Export(e, rows);
        std::vector<std::string> keys;
        ExpectSheet(DumpedSheet("interchange_dump.py", "Python json", file, &keys,
                                {lines ? "jsonl" : "json"}),
                    TextWant(rows), lines ? "Python JSON Lines" : "Python JSON");
        // The dump lists each key with its position and its bytes in hexadecimal: 4631 is "F1", 46
        // for F and 31 for 1.
        EXPECT_EQ(keys, (std::vector<std::string>{"key 0 4631", "key 1 4632", "key 2 4633"}));
        ExpectJqAgrees(file);
    }
}

TEST(ReadBack, TypedJsonInPythonAndJq) {
    WriterRun<TTarvexToJSON> e("typed.json", Formats::Application);
    FillTypedSheetTable(e.source.Table);
    e.RunFile();
    // Numbers as numbers, dates and times as ISO texts, nulls as null.
    WantSheet want;
    TClientDataSet& t = e.source.Table;
    // The expected cells come from the same table the export has just read, so the walk has to
    // start again with First().
    for (t.First(); !t.Eof(); t.Next()) {
        want.emplace_back();
        for (int i = 0; i < t.FieldCount(); ++i) {
            TField& f = t.Fields(i);
            const TFieldType type = f.DataType();
            // Null is tested before the type, since a null number must not be expected as 0. A
            // null string counts as an empty text, other types as an empty cell.
            if (f.IsNull())
                want.back().push_back(type == ftString ? WantText("") : WantEmpty());
            else if (IsNumericFieldType(type))
                want.back().push_back(WantNumber(f.AsFloat()));
            else if (type == ftDate)
                want.back().push_back(WantText(FormatDateTime("yyyy-mm-dd", f.AsDateTime())));
            else if (type == ftTime)
                want.back().push_back(WantText(FormatDateTime("hh:nn:ss", f.AsDateTime())));
            else if (type == ftDateTime)
                want.back().push_back(
                    WantText(FormatDateTime("yyyy-mm-dd\"T\"hh:nn:ss", f.AsDateTime())));
            else if (type == ftBoolean)
                want.back().push_back(WantAny()); // true and false, checked below
            else
                want.back().push_back(WantText(f.AsString()));
        }
    }
    const ReadSheet got = DumpedSheet("interchange_dump.py", "Python json", e.writer.FileName,
                                      nullptr, {"json"});
    // The small tolerance allows for numbers that went through decimal text and back.
    ExpectSheet(got, want, "Python typed JSON", 1e-15);
    ASSERT_GE(got.size(), 2u);
    // Column 9 is the boolean field. The first record holds true and the second false, and joining
    // the two texts checks both at once. The kind is checked as well, because a string "True"
    // would have the same text.
    EXPECT_EQ(got[0][9].text + got[1][9].text, "TrueFalse");
    EXPECT_EQ(got[0][9].kind, '!');
    ExpectJqAgrees(e.writer.FileName);
}

} // namespace
