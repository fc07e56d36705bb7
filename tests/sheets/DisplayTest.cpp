// A described result in every spreadsheet format, opened by the real readers
// and compared with what they show: dates, times and decimals as a German
// reader expects them, numbers beyond a double's digits whole, the sheet named
// after the statement.
#include "ReadBack.h"

#include "support/ExportRun.h"

#include <gtest/gtest.h>

using namespace velquin;
using namespace velquin::test;

namespace {

const char* const kStatement = "Umsatz: 2024/01 [alle] je Monat und Kunde";
// What the sheet is named: 31 characters, none of []:*?/\.
const char* const kSheetName = "Umsatz_ 2024_01 _alle_ je Monat";

// The shown record with the cells a format shows otherwise.
std::vector<std::string> ShownWith(std::vector<std::pair<size_t, std::string>> changes) {
    std::vector<std::string> shown = DescribedRun::Shown;
    for (auto& [column, text] : changes)
        shown[column] = std::move(text);
    return shown;
}

void ExpectShown(const ReadSheet& got, const std::vector<std::string>& want,
                 const std::string& what) {
    ASSERT_EQ(got.size(), 2u) << what;
    std::vector<std::string> titles, record;
    for (const auto& cell : got[0])
        titles.push_back(cell.text);
    for (const auto& cell : got[1]) {
        // gnumeric shows the minus sign as U+2212.
        std::string text = cell.text;
        if (text.starts_with("\xE2\x88\x92")) text.replace(0, 3, "-");
        record.push_back(text);
    }
    EXPECT_EQ(titles, DescribedRun::Names) << what;
    EXPECT_EQ(record, want) << what;
}

struct ShownCase {
    const char* key;
    const char* importer; // ssconvert's; nullptr: it cannot read the format
    const char* filter;   // LibreOffice's
    std::vector<std::string> shown;
};

// DIF has no number formats: a decimal shows as the reader's General, and
// gnumeric retypes its texts (so 00815 would be 815). Lotus and Quattro have
// no format of a German date: dates stay texts.
std::vector<ShownCase> ShownCases() {
    const auto& shown = DescribedRun::Shown;
    return {
        {"xlsx", "Gnumeric_Excel:xlsx", "Calc MS Excel 2007 XML", shown},
        {"xls", "Gnumeric_Excel:excel", "MS Excel 97", shown},
        {"slk", "Gnumeric_sylk:sylk", "SYLK", shown},
        {"dif", nullptr, "DIF", ShownWith({{3, "-7.1"}})},
        {"wk1", "Gnumeric_lotus:lotus", "Lotus", shown},
        {"wq1", nullptr, "WPS_QPro_Calc", shown},
    };
}

TEST(Display, EveryReaderShowsTheValuesAsAGermanReaderExpects) {
    DescribedRun run(kStatement);
    const auto cases = ShownCases();
    std::vector<std::string> files;
    for (const auto& c : cases)
        files.push_back(run.Export(c.key));
    for (size_t i = 0; i < cases.size(); ++i) {
        const ShownCase& c = cases[i];
        ExpectShown(LibreOffice({files[i]}, c.filter, true, Cells::Shown)[0], c.shown,
                    std::string("LibreOffice ") + c.key);
        if (c.importer)
            ExpectShown(Ssconvert(files[i], c.importer, {"Invalid font index", "XL: Xf index"},
                                  Cells::Shown),
                        c.shown, std::string("ssconvert ") + c.key);
    }
}

TEST(Display, WorkbooksNameTheSheetAfterTheStatementAndCarryTheNumberFormats) {
    DescribedRun run(kStatement);
    const std::vector<std::string> formats = {
        "format 1 0 dd.mm.yyyy", "format 1 1 dd.mm.yyyy hh:mm:ss", "format 1 2 hh:mm:ss",
        "format 1 3 #,##0.00", "format 1 7 0"};
    std::vector<std::string> xlsx = {std::string("sheet ") + kSheetName};
    xlsx.insert(xlsx.end(), formats.begin(), formats.end());
    EXPECT_EQ(NumberFormats(run.Export("xlsx")), xlsx);
    EXPECT_EQ(NumberFormats(run.Export("xls")), formats);
}

} // namespace
