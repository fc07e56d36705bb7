// The application's workbook and document exports through the real office
// (LibreOffice), read back by independent readers: LibreOffice itself,
// gnumeric's ssconvert, xlrd and antiword.

#include "app/core/ExportFormats.h"
#include "export/automation/Tarvex2OLE.h"
#include "platform/CodePage.h"
#include "platform/Ports.h"
#include "support/ExportRun.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace velquin;
using namespace velquin::test;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// Values that a reader could mistake: umlauts, a leading zero, a decimal
// comma, a formula, quotes, an empty value and one wider than 50 characters.
const Rows kRows = {
    {"M\xFCller & Co", "007", "1,50"},
    {"Stra\xDF"
     "e \"Nord\"",
     "", "=1+1"},
    {"\xC4rger", "42", std::string(60, 'w')},
};

// Runs a reader; its output, or a test failure naming the missing program.
std::string Read(const std::vector<std::string>& argv) {
    if (argv[0][0] == '/' ? access(argv[0].c_str(), X_OK) != 0 : !ProgramExists(argv[0])) {
        ADD_FAILURE() << argv[0] << " is missing (scripts/install-deps installs it)";
        return {};
    }
    std::string out;
    EXPECT_EQ(RunProgram(argv, {}, &out), 0) << argv[0] << " failed on " << argv.back();
    return out;
}

std::string ReadFileText(const std::filesystem::path& p) {
    return ReadFile(p);
}

// Every sheet of a workbook as CSV files named after the sheets, by
// LibreOffice (its CSV export names each file "<file>-<sheet>.csv"): the
// cells' values, or their texts as shown.
std::map<std::string, std::string> LibreOfficeSheets(const std::string& file,
                                                     bool shown = false) {
    TempDir out;
    Read({"soffice", "--headless", "--norestore",
          "-env:UserInstallation=file://" + (out.path() / "profile").string(), "--convert-to",
          std::string("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,") +
              (shown ? "true" : "false") + ",false,false,-1",
          "--outdir", out / "csv", "--infilter=MS Excel 97", file});
    std::map<std::string, std::string> sheets;
    if (!std::filesystem::exists(out.path() / "csv")) return sheets;
    const std::string stem = std::filesystem::path(file).stem().string() + "-";
    for (const auto& e : std::filesystem::directory_iterator(out.path() / "csv")) {
        const std::string name = e.path().stem().string();
        sheets[name.substr(stem.size())] = ReadFileText(e.path());
    }
    return sheets;
}

// The same by gnumeric's ssconvert, one file per sheet.
std::map<std::string, std::string> GnumericSheets(const std::string& file, bool shown = false) {
    TempDir out;
    Read({"ssconvert", "-I", "Gnumeric_Excel:excel", "-T", "Gnumeric_stf:stf_assistant", "-S", "-O",
          std::string("separator=, quoting-mode=auto charset=UTF-8 format=") +
              (shown ? "preserve" : "raw"),
          file, out / "%s.csv"});
    std::map<std::string, std::string> sheets;
    for (const auto& e : std::filesystem::directory_iterator(out.path()))
        sheets[e.path().stem().string()] = ReadFileText(e.path());
    return sheets;
}

// The cells of a CSV text (comma, double quotes), converted to Windows-1252.
Rows ParseCsv(const std::string& text) {
    Rows rows;
    std::vector<std::string> row;
    std::string cell;
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"')
                cell += text[++i];
            else if (c == '"')
                quoted = false;
            else
                cell += c;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            row.push_back(Utf8ToCp1252(cell));
            cell.clear();
        } else if (c == '\n') {
            row.push_back(Utf8ToCp1252(cell));
            rows.push_back(std::move(row));
            row.clear();
            cell.clear();
        } else if (c != '\r') {
            cell += c;
        }
    }
    return rows;
}

// The table rows of a Word document as LibreOffice reads it, one JSON array
// of cell texts a line.
std::string LibreOfficeDocumentTables(const std::string& file) {
    TempDir out;
    Read({"soffice", "--headless", "--norestore",
          "-env:UserInstallation=file://" + (out.path() / "profile").string(), "--convert-to",
          "html:HTML (StarWriter):UTF8", "--outdir", out / "html", "--infilter=MS Word 97", file});
    return Read({"/usr/bin/python3", VELQUIN_SOURCE_DIR "/tests/readback/office_html_tables.py",
                 out / "html" / std::filesystem::path(file).filename().replace_extension(".html")});
}

TEST(OfficeReadback, WorkbookExportOpensInLibreOfficeAndGnumeric) {
    AppRun app(kRows);
    const std::string file = app.Export("excel");
    const std::string sheetName = "Velquin Version 1.0";
    const auto lo = LibreOfficeSheets(file);
    ASSERT_EQ(lo.size(), 1u);
    EXPECT_EQ(lo.begin()->first, sheetName);
    EXPECT_EQ(ParseCsv(lo.begin()->second), kRows);
    const auto gnumeric = GnumericSheets(file);
    ASSERT_EQ(gnumeric.size(), 1u);
    EXPECT_EQ(gnumeric.begin()->first, sheetName);
    EXPECT_EQ(ParseCsv(gnumeric.begin()->second), kRows);

    // Column widths in characters: 15 for the fields, at most 50.
    const std::string xlrd =
        Read({"/usr/bin/python3", VELQUIN_SOURCE_DIR "/tests/readback/xls_column_widths.py", file});
    EXPECT_THAT(xlrd, HasSubstr("sheet\tVelquin Version 1.0\nwidth\t0\t15.00\nwidth\t1\t15.00\n"
                                "width\t2\t50.00\n"));
}

// With column names the values go in as numbers and dates with the formats
// a German reader expects, on a sheet named after the statement.
TEST(OfficeReadback, ADescribedResultShowsAsAGermanReaderExpects) {
    DescribedRun run("Umsatz je Monat");
    const std::string file = run.Export("excel");
    const Rows want = {DescribedRun::Names, DescribedRun::Shown};
    const auto lo = LibreOfficeSheets(file, true);
    ASSERT_EQ(lo.size(), 1u);
    EXPECT_EQ(lo.begin()->first, "Umsatz je Monat");
    EXPECT_EQ(ParseCsv(lo.begin()->second), want);
    const auto gnumeric = GnumericSheets(file, true);
    ASSERT_EQ(gnumeric.size(), 1u);
    // gnumeric shows the minus sign as U+2212.
    std::string shown = gnumeric.begin()->second;
    for (size_t at; (at = shown.find("\xE2\x88\x92")) != std::string::npos;)
        shown.replace(at, 3, "-");
    EXPECT_EQ(ParseCsv(shown), want);
    // Dates, times and numbers are values, not texts.
    const auto values = ParseCsv(GnumericSheets(file).begin()->second);
    ASSERT_EQ(values.size(), 2u);
    const double numbers[] = {45322, 45322 + 13.75 / 24, 13.75 / 24, -7.1};
    for (size_t i = 0; i < std::size(numbers); ++i)
        EXPECT_NEAR(std::stod(values[1].at(i)), numbers[i], 1e-9) << values[1][i];
    EXPECT_THAT(std::vector<std::string>(values[1].begin() + 4, values[1].end()),
                ElementsAre("1234567890123456789", "18446744073709551615", "00815", "1234", "0.25"));
}

TEST(OfficeReadback, MergingAddsASecondSheet) {
    AppRun app(kRows);
    app.Export("excel");
    auto& excel = app.components["excel"];
    excel.Options.Include(soMergeData);
    excel.KeyGenerator = "Zweite Abfrage"; // SetGeneratorTexts is bypassed below
    excel.Execute();
    EXPECT_EQ(excel.ExportState, xsDone);
    const auto sheets = LibreOfficeSheets(excel.FileName);
    ASSERT_EQ(sheets.size(), 2u);
    EXPECT_EQ(ParseCsv(sheets.at("Velquin Version 1.0")), kRows);
    EXPECT_EQ(ParseCsv(sheets.at("Zweite Abfrage")), kRows);
}

TEST(OfficeReadback, DocumentExportHoldsTheTable) {
    AppRun app(kRows);
    const std::string file = app.Export("doc");
    // antiword prints a table row as |cell|cell|, cells padded to their width;
    // a text wider than its column (50 characters at most) goes on in the
    // same column of the next line, which has text only there.
    const std::string text = Read({"antiword", "-w", "0", file});
    Rows antiwordRows;
    std::vector<std::string> previous; // the last line's cells, unpadded
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.empty() || line[0] != '|') continue;
        std::vector<std::string> raw;
        for (size_t p = 1; p < line.size();) {
            const size_t q = line.find('|', p);
            if (q == std::string::npos) break;
            raw.push_back(line.substr(p, q - p));
            p = q + 1;
        }
        bool continues = !antiwordRows.empty() && raw.size() == previous.size();
        for (size_t c = 0; continues && c < raw.size(); ++c)
            continues = Trim(raw[c]).empty() || !previous[c].ends_with(' ');
        std::vector<std::string> cells;
        for (size_t c = 0; c < raw.size(); ++c) {
            const std::string cell = Utf8ToCp1252(Trim(raw[c]));
            if (continues)
                antiwordRows.back()[c] += cell;
            else
                cells.push_back(cell);
        }
        if (!continues) antiwordRows.push_back(cells);
        previous = raw;
    }
    EXPECT_EQ(antiwordRows, kRows) << text;

    const std::string tables = LibreOfficeDocumentTables(file);
    EXPECT_EQ(Utf8ToCp1252(tables), "[\"M\xFCller & Co\", \"007\", \"1,50\"]\n"
                                    "[\"Stra\xDF"
                                    "e \\\"Nord\\\"\", \"\", \"=1+1\"]\n"
                                    "[\"\xC4rger\", \"42\", \"" +
                                        std::string(60, 'w') + "\"]\n");
}

// A table too wide for the page (16 columns, one value of 254 characters):
// the widths are capped and the table fitted to the page, so every column
// keeps its own cells after saving.
TEST(OfficeReadback, WideDocumentTableKeepsEveryColumn) {
    Rows rows;
    for (int r = 0; r < 21; ++r) {
        rows.emplace_back();
        for (int c = 0; c < 16; ++c)
            rows.back().push_back(c == 15 ? "Rabatt 10 %" : std::to_string(r * 100 + c));
    }
    rows[4][7] = std::string(250, 'x') + "\xE4\xF6\xFC\xDF";
    AppRun app(rows);
    const std::string file = app.Export("doc");
    const std::string tables = LibreOfficeDocumentTables(file);
    std::string expected;
    for (const auto& row : rows) {
        std::string line;
        for (const auto& v : row)
            line += (line.empty() ? "[\"" : ", \"") + v + "\"";
        expected += line + "]\n";
    }
    EXPECT_EQ(Utf8ToCp1252(tables), expected);
}

} // namespace
