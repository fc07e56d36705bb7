// Every spreadsheet file read back whole by the real, independent readers:
// gnumeric's ssconvert, LibreOffice and, for the native Excel file, xlrd.
#include "ReadBack.h"

#include "SheetFixtures.h"
#include "app/core/ExportFormats.h"
#include "export/formats/Tarvex2DIF.h"
#include "export/formats/Tarvex2SYLK.h"
#include "export/formats/Tarvex2WKS.h"
#include "export/formats/Tarvex2XLS.h"
#include "export/formats/Tarvex2XLSX.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

using namespace velquin;
using namespace velquin::test;

namespace {

constexpr int kColumns = 3;

// Texts that a spreadsheet would take for a number or a date when typed in.
const std::vector<std::string> kValueTexts = {"1234,56", "-7", "07.03.2026"};

// The application's result table: the hard texts, value-like texts and an
// empty value, three to a record.
std::vector<std::vector<std::string>> ResultRows() {
    auto texts = HardTexts();
    texts.insert(texts.end(), kValueTexts.begin(), kValueTexts.end());
    texts.push_back("");
    std::vector<std::vector<std::string>> rows;
    for (size_t i = 0; i < texts.size(); i += kColumns)
        rows.emplace_back(texts.begin() + static_cast<long>(i),
                          texts.begin() + static_cast<long>(std::min(i + kColumns, texts.size())));
    return rows;
}

// The result table and texts only the Unicode formats hold, or a spreadsheet
// would retype when typed in: the euro sign, leading zeros, the bytes
// Windows-1252 leaves undefined, a line break.
Rows UnicodeRows() {
    Rows rows = ResultRows();
    rows.push_back({"0815", "\x80 12,50", "007"});
    rows.push_back({"\x81\x8D\x8F\x90\x9D", "Zeile 1\r\nZeile 2", "=1+1"});
    return rows;
}

// What the result table reads back as: its texts, after `seen` applied the
// reader's own handling to each.
WantSheet ResultWant(Want (*seen)(const std::string&) = nullptr, const Rows& rows = ResultRows()) {
    WantSheet want;
    for (const auto& row : rows) {
        want.emplace_back();
        for (const auto& text : row)
            want.back().push_back(seen ? seen(text) : WantText(text));
    }
    return want;
}

// A label holds at most 254 characters after its alignment prefix.
Want WithLabelLimit(const std::string& text) {
    return WantText(text.substr(0, 254));
}

// LibreOffice's Quattro Pro import drops control characters such as the tab.
Want WithLabelLimitWithoutTabs(const std::string& text) {
    std::string seen = text.substr(0, 254);
    std::erase(seen, '\t');
    return WantText(seen);
}

// gnumeric's DIF import takes every string as if typed in, in its own locale,
// so it turns value-like texts into numbers, dates and booleans of its own
// reading; only the other texts are compared.
Want UnlessRetypedByGnumeric(const std::string& text) {
    const bool retyped =
        std::find(kValueTexts.begin(), kValueTexts.end(), text) != kValueTexts.end();
    return retyped ? WantAny() : WantText(text);
}

// How each kind of file keeps a typed value.
enum class Keeps {
    Texts,        // every value as its text
    ExcelNumbers, // numbers, dates and times as numbers
    LotusNumbers, // numbers as numbers, dates and times as texts
};

WantSheet TypedWant(TClientDataSet& table, Keeps keeps) {
    WantSheet want;
    for (table.First(); !table.Eof(); table.Next()) {
        want.emplace_back();
        for (int i = 0; i < table.FieldCount(); ++i) {
            TField& f = table.Fields(i);
            const TFieldType t = f.DataType();
            const bool number = IsNumericFieldType(t);
            const bool dated = t == ftDate || t == ftTime || t == ftDateTime;
            if (f.IsNull() || f.AsString().empty())
                want.back().push_back(WantEmpty());
            else if (keeps != Keeps::Texts && number)
                want.back().push_back(WantNumber(f.AsFloat()));
            else if (keeps == Keeps::ExcelNumbers && dated)
                want.back().push_back(WantNumber(f.AsDateTime()));
            else
                want.back().push_back(WantText(f.AsString()));
        }
    }
    table.First();
    return want;
}

// The typed table exported by a writer of class T.
template <class T> struct TypedExport : WriterRun<T> {
    // numericCells: as for a described result, numbers as number cells.
    explicit TypedExport(const std::string& name, bool numericCells = false)
        : WriterRun<T>(name, Formats::Application) {
        FillTypedSheetTable(this->source.Table);
        this->writer.NumericCells = numericCells;
        this->RunFile();
    }
    std::string File() const { return this->writer.FileName; }
    WantSheet Want(Keeps keeps) { return TypedWant(this->source.Table, keeps); }
    // Only the text column (the last), for a reader that retypes values.
    WantSheet WantTextsOnly() {
        WantSheet want = Want(Keeps::Texts);
        for (auto& row : want)
            for (size_t c = 0; c + 1 < row.size(); ++c)
                row[c] = WantAny();
        return want;
    }
};

// LibreOffice's CSV gives dates and times as they are shown; their day
// numbers are checked by the other readers.
WantSheet WithDatesAsShown(WantSheet want) {
    for (auto& row : want)
        for (size_t c : {6, 7, 8})
            if (row[c].kind == Want::Number) row[c] = WantAny();
    return want;
}

TEST(ReadBack, Sylk) {
    AppRun application(kColumns, ResultRows());
    const std::string app = application.Export("slk");
    TypedExport<TTarvexToSYLK> typed("typed.slk");
    TypedExport<TTarvexToSYLK> numbers("numbers.slk", true);
    ExpectSheet(Ssconvert(app, "Gnumeric_sylk:sylk"), ResultWant(), "ssconvert result table");
    ExpectSheet(Ssconvert(typed.File(), "Gnumeric_sylk:sylk"), typed.Want(Keeps::Texts),
                "ssconvert typed table");
    ExpectSheet(Ssconvert(numbers.File(), "Gnumeric_sylk:sylk"),
                numbers.Want(Keeps::ExcelNumbers), "ssconvert number cells");
    const auto lo = LibreOffice({app, typed.File(), numbers.File()}, "SYLK", true);
    ExpectSheet(lo[0], ResultWant(), "LibreOffice result table");
    ExpectSheet(lo[1], typed.Want(Keeps::Texts), "LibreOffice typed table");
    ExpectSheet(lo[2], WithDatesAsShown(numbers.Want(Keeps::ExcelNumbers)),
                "LibreOffice number cells", 1e-14);
}

TEST(ReadBack, Dif) {
    AppRun application(kColumns, ResultRows());
    const std::string app = application.Export("dif");
    TypedExport<TTarvexToDIF> typed("typed.dif");
    TypedExport<TTarvexToDIF> numbers("numbers.dif", true);
    ExpectSheet(Ssconvert(app, "Gnumeric_dif:dif"), ResultWant(UnlessRetypedByGnumeric),
                "ssconvert result table");
    ExpectSheet(Ssconvert(typed.File(), "Gnumeric_dif:dif"), typed.WantTextsOnly(),
                "ssconvert typed table");
    const auto lo = LibreOffice({app, typed.File(), numbers.File()}, "DIF");
    ExpectSheet(lo[0], ResultWant(), "LibreOffice result table");
    ExpectSheet(lo[1], typed.Want(Keeps::Texts), "LibreOffice typed table");
    ExpectSheet(lo[2], numbers.Want(Keeps::LotusNumbers), "LibreOffice number cells", 1e-14);
}

TEST(ReadBack, Lotus) {
    AppRun application(kColumns, ResultRows());
    const std::string app = application.Export("wk1");
    TypedExport<TTarvexToWKS> typed("typed.wk1");
    ExpectSheet(Ssconvert(app, "Gnumeric_lotus:lotus"), ResultWant(WithLabelLimit),
                "ssconvert result table");
    ExpectSheet(Ssconvert(typed.File(), "Gnumeric_lotus:lotus"), typed.Want(Keeps::LotusNumbers),
                "ssconvert typed table");
    const auto lo = LibreOffice({app, typed.File()}, "Lotus");
    ExpectSheet(lo[0], ResultWant(WithLabelLimit), "LibreOffice result table");
    ExpectSheet(lo[1], typed.Want(Keeps::LotusNumbers), "LibreOffice typed table", 1e-14);
}

TEST(ReadBack, Quattro) {
    AppRun application(kColumns, ResultRows());
    const std::string app = application.Export("wq1");
    TypedExport<TTarvexToQuattro> typed("typed.wq1");
    // gnumeric cannot read this generation of Quattro Pro files. LibreOffice
    // keeps about 8 significant digits of numbers here.
    const auto lo = LibreOffice({app, typed.File()}, "WPS_QPro_Calc");
    ExpectSheet(lo[0], ResultWant(WithLabelLimitWithoutTabs), "LibreOffice result table");
    WantSheet want = typed.Want(Keeps::LotusNumbers);
    for (auto& row : want)
        if (row.back().kind == Want::Text) row.back() = WithLabelLimitWithoutTabs(row.back().text);
    ExpectSheet(lo[1], want, "LibreOffice typed table", 1e-7);
}

TEST(ReadBack, Excel) {
    AppRun application(kColumns, ResultRows());
    const std::string app = application.Export("xls");
    TypedExport<TTarvexToXLS> typed("typed.xls");
    ExpectSheet(Xlrd(app), ResultWant(), "xlrd result table");
    ExpectSheet(Xlrd(typed.File()), typed.Want(Keeps::ExcelNumbers), "xlrd typed table");
    // gnumeric reads the cells' format bytes as an index of XF records and
    // meets the fonts only at the end; it says so, and keeps every value.
    const std::vector<std::string> styleWarnings = {"Invalid font index", "XL: Xf index"};
    ExpectSheet(Ssconvert(app, "Gnumeric_Excel:excel", styleWarnings), ResultWant(),
                "ssconvert result table");
    ExpectSheet(Ssconvert(typed.File(), "Gnumeric_Excel:excel", styleWarnings),
                typed.Want(Keeps::ExcelNumbers), "ssconvert typed table");
    const auto lo = LibreOffice({app, typed.File()}, "MS Excel 97");
    ExpectSheet(lo[0], ResultWant(), "LibreOffice result table");
    ExpectSheet(lo[1], WithDatesAsShown(typed.Want(Keeps::ExcelNumbers)),
                "LibreOffice typed table", 1e-14);
}

// The names of the files in a folder, sorted.
std::vector<std::string> FilesIn(const TempDir& dir) {
    std::vector<std::string> files;
    for (const auto& f : std::filesystem::directory_iterator(dir.path()))
        files.push_back(f.path().filename().string());
    std::sort(files.begin(), files.end());
    return files;
}

// A line break inside a cell is a line feed.
Want WithLineFeeds(const std::string& text) {
    std::string seen = text;
    for (size_t at; (at = seen.find("\r\n")) != std::string::npos;)
        seen.erase(at, 1);
    return WantText(seen);
}

TEST(ReadBack, ExcelWorkbook) {
    AppRun application(kColumns, UnicodeRows());
    const std::string app = application.Export("xlsx");
    TypedExport<TTarvexToXLSX> typed("typed.xlsx");
    ExpectSheet(Openpyxl(app), ResultWant(WithLineFeeds, UnicodeRows()), "openpyxl result table");
    ExpectSheet(Openpyxl(typed.File()), typed.Want(Keeps::ExcelNumbers), "openpyxl typed table");
    ExpectSheet(Ssconvert(app, "Gnumeric_Excel:xlsx"), ResultWant(WithLineFeeds, UnicodeRows()),
                "ssconvert result table");
    ExpectSheet(Ssconvert(typed.File(), "Gnumeric_Excel:xlsx"), typed.Want(Keeps::ExcelNumbers),
                "ssconvert typed table");
    const auto lo = LibreOffice({app, typed.File()}, "Calc MS Excel 2007 XML");
    ExpectSheet(lo[0], ResultWant(WithLineFeeds, UnicodeRows()), "LibreOffice result table");
    ExpectSheet(lo[1], WithDatesAsShown(typed.Want(Keeps::ExcelNumbers)),
                "LibreOffice typed table", 1e-14);
}

TEST(ReadBack, ExcelWorkbookTitleRowHeaderAndFooter) {
    WriterRun<TTarvexToXLSX> e("titled.xlsx", Formats::Application);
    FillResultTable(e.source.Table, 2, {{"1", "M\xFCller"}, {"2", std::string(300, 'x')}});
    e.writer.AddTitle = true;
    e.writer.Header.Add("Kopf \x80");
    e.writer.Footer.Add("Fu\xDF");
    e.writer.Columns.Add().FieldName = "F1";
    e.writer.Columns.Add().FieldName = "F2";
    e.writer.Columns[0].Title.Caption = "Nummer";
    e.writer.Columns[0].Width = 8;
    e.writer.Columns[1].Title.Caption = "Name";
    e.writer.Columns[1].Width = 300; // a column is at most 255 characters wide
    e.RunFile();
    std::vector<std::string> notes;
    ExpectSheet(Openpyxl(e.writer.FileName, &notes),
                {{WantEmpty(), WantText("Kopf \x80")},
                 {WantText("Nummer"), WantText("Name")},
                 {WantText("1"), WantText("M\xFCller")},
                 {WantText("2"), WantText(std::string(300, 'x'))},
                 {WantEmpty(), WantText("Fu\xDF")}},
                "openpyxl");
    // Only the title row is bold; it stays in view, and its filter spans the data.
    EXPECT_EQ(notes, (std::vector<std::string>{"creator Velquin Version 1.0", "frozen A3",
                                               "autofilter A2:B4", "width A 8.71094",
                                               "width B 255.711", "bold 1 0", "bold 1 1"}));
}

// More rows than a sheet holds go on in numbered files, each with the header
// line and the title row.
TEST(ReadBack, ExcelWorkbookSplitsAtTheSheetsRowLimit) {
    constexpr int kRecords = 1100000;
    WriterRun<TTarvexToXLSX> e("big.xlsx", Formats::Application);
    e.source.Table.FieldDefs.Add("N", ftInteger);
    e.source.Table.CreateDataSet();
    for (int i = 1; i <= kRecords; ++i) {
        e.source.Table.Append();
        e.source.Table.Fields(0).SetAsInteger(i);
        e.source.Table.Post();
    }
    e.writer.AddTitle = true;
    e.writer.Header.Add("Kopf");
    e.RunFile();
    const int first = kXlsxLimits.MaxRows - 2; // records after the header and title
    EXPECT_EQ(OpenpyxlCount({e.writer.FileName, e.dir / "big001.xlsx"}),
              fmt::format("{}\tN\t{}\n{}\tN\t{}\n", kXlsxLimits.MaxRows, first,
                          kRecords - first + 2, kRecords));
    EXPECT_EQ(FilesIn(e.dir), (std::vector<std::string>{"big.xlsx", "big001.xlsx"}));
}

} // namespace

