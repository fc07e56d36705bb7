// Every spreadsheet file read back whole by the real, independent readers:
// gnumeric's ssconvert, LibreOffice and, for the native Excel file, xlrd.
#include "ReadBack.h"

#include "SheetFixtures.h"
#include "app/core/ExportFormats.h"
#include "export/formats/Tarvex2DIF.h"
#include "export/formats/Tarvex2SYLK.h"
#include "export/formats/Tarvex2WKS.h"
#include "export/formats/Tarvex2XLS.h"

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

// What the result table reads back as: its texts, after `seen` applied the
// reader's own handling to each.
WantSheet ResultWant(Want (*seen)(const std::string&) = nullptr) {
    WantSheet want;
    for (const auto& row : ResultRows()) {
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

// The application's export of the result table by format list entry `index`,
// written in its export folder under `dir`.
std::string ApplicationExport(const TempDir& dir, int index) {
    const auto previous = std::filesystem::current_path();
    std::filesystem::create_directories(dir.path() / "app" / "export");
    std::filesystem::current_path(dir.path() / "app");
    TResultTable table;
    table.DefineFields(kColumns);
    table.ClientDataSet.CreateDataSet();
    for (const auto& row : ResultRows()) {
        table.ClientDataSet.Append();
        for (size_t c = 0; c < row.size(); ++c)
            table.ClientDataSet.Fields(static_cast<int>(c)).SetAsString(row[c]);
        table.ClientDataSet.Post();
    }
    TExportComponents components(table);
    components[index].Options.Exclude(soShowMessage);
    RunExport(components, table, index);
    EXPECT_EQ(components[index].ExportState, xsDone);
    std::filesystem::current_path(previous);
    return (dir.path() / "app" / ExportFormatTable()[static_cast<size_t>(index)].FileName).string();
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
template <class T> struct TypedExport : SheetExport<T> {
    explicit TypedExport(const std::string& name) : SheetExport<T>(name) {
        FillTypedSheetTable(this->source.Table);
        this->Run();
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

TEST(ReadBack, Sylk) {
    TempDir dir;
    const std::string app = ApplicationExport(dir, 15);
    TypedExport<TTarvexToSYLK> typed("typed.slk");
    ExpectSheet(Ssconvert(app, "Gnumeric_sylk:sylk"), ResultWant(), "ssconvert result table");
    ExpectSheet(Ssconvert(typed.File(), "Gnumeric_sylk:sylk"), typed.Want(Keeps::Texts),
                "ssconvert typed table");
    const auto lo = LibreOffice({app, typed.File()}, "SYLK", true);
    ExpectSheet(lo[0], ResultWant(), "LibreOffice result table");
    ExpectSheet(lo[1], typed.Want(Keeps::Texts), "LibreOffice typed table");
}

TEST(ReadBack, Dif) {
    TempDir dir;
    const std::string app = ApplicationExport(dir, 4);
    TypedExport<TTarvexToDIF> typed("typed.dif");
    ExpectSheet(Ssconvert(app, "Gnumeric_dif:dif"), ResultWant(UnlessRetypedByGnumeric),
                "ssconvert result table");
    ExpectSheet(Ssconvert(typed.File(), "Gnumeric_dif:dif"), typed.WantTextsOnly(),
                "ssconvert typed table");
    const auto lo = LibreOffice({app, typed.File()}, "DIF");
    ExpectSheet(lo[0], ResultWant(), "LibreOffice result table");
    ExpectSheet(lo[1], typed.Want(Keeps::Texts), "LibreOffice typed table");
}

TEST(ReadBack, Lotus) {
    TempDir dir;
    const std::string app = ApplicationExport(dir, 5);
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
    TempDir dir;
    const std::string app = ApplicationExport(dir, 11);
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
    TempDir dir;
    const std::string app = ApplicationExport(dir, 7);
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
    ExpectSheet(lo[1], typed.Want(Keeps::ExcelNumbers), "LibreOffice typed table", 1e-14);
}

} // namespace
