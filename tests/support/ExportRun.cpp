/*
 * Sets up complete exports of a result table for tests and runs single formats of them. Both
 * constructors make the `export` folder, fill the table and then point each component at an
 * absolute path below the run's temporary folder, so a later export leaves the current folder
 * alone. A key passed to an export picks the component that RunExport drives over the shared
 * table. The fake desktop catches the message boxes, and the last one explains a run that did not
 * end done.
 */
#include "support/ExportRun.h"

#include "csvimport/ResultColumns.h"
#include "platform/CodePage.h"
#include "platform/SysUtils.h"

#include <cstddef>

namespace velquin::test {

AppRun::AppRun(int fields, const Rows& rows) {
    std::filesystem::create_directory(dir.path() / "export");
    FillResultTable(table.ClientDataSet, fields, rows);
    // The format list's file names, below the run's folder instead of the current one.
    for (int i = 0; i < components.Count(); ++i)
        components[i].FileName = dir / ExportFormatTable()[static_cast<std::size_t>(i)].FileName;
}

// The first row decides the width, so `rows` must not be empty: at(0) throws std::out_of_range
// otherwise.
AppRun::AppRun(const Rows& rows) : AppRun(static_cast<int>(rows.at(0).size()), rows) {}

std::string AppRun::Export(std::string_view key) {
    RunExport(components, table, key);
    // A non-fatal check: the path is still returned after a failure, and Run then goes on to read
    // that file. The box text is converted because the test log is expected in UTF-8.
    EXPECT_EQ(components[key].ExportState, xsDone)
        << (desktop.Boxes().empty() ? "" : Cp1252ToUtf8(desktop.Boxes().back().text));
    return components[key].FileName;
}

std::string AppRun::Run(std::string_view key) {
    return ReadFile(Export(key));
}

std::string AppRun::Path(std::string_view key) const {
    // Built from the format list alone, so it can be asked before any export has run.
    return dir / ExportFormatTable()[static_cast<std::size_t>(ExportFormatIndex(key))].FileName;
}

const std::vector<std::string> DescribedRun::Names = {
    "Tag", "Zeitpunkt", "Uhrzeit", "Betrag", "Gross", "Nummer", "Artikel", "Anzahl", "Anteil"};
const std::vector<std::string> DescribedRun::Shown = {
    "31.01.2024",          "31.01.2024 13:45:00",  "13:45:00", "-7.10", "1234567890123456789",
    "18446744073709551615", "00815",               "1234",     "0.25"};

DescribedRun::DescribedRun(const std::string& statement) {
    std::filesystem::create_directory(dir.path() / "export");
    auto columns = ParseTypeList(
        "date,datetime,time,decimal(10,2),bigint,bigint unsigned,varchar(10),int,double");
    // Names are matched by position: the nine types above and the nine entries of Names must keep
    // the same order.
    for (size_t i = 0; i < columns.size(); ++i)
        columns[i].Name = Names[i];
    table.DefineColumns(columns);
    components.UseResultColumns(columns, statement);
    table.CreateDataSet();
    TClientDataSet& t = table.ClientDataSet;
    t.Append();
    t.Fields(0).SetAsDateTime(EncodeDate(2024, 1, 31));
    t.Fields(1).SetAsDateTime(EncodeDate(2024, 1, 31) + EncodeTime(13, 45, 0, 0));
    t.Fields(2).SetAsDateTime(EncodeTime(13, 45, 0, 0));
    t.Fields(3).SetAsDecimal("-7.10");
    t.Fields(4).SetAsInteger(1234567890123456789);
    // Given as text because 2^64 - 1 does not fit a signed 64-bit integer.
    t.Fields(5).SetAsDecimal("18446744073709551615");
    t.Fields(6).SetAsString("00815");
    t.Fields(7).SetAsInteger(1234);
    t.Fields(8).SetAsFloat(0.25);
    t.Post();
    t.First();
    for (int i = 0; i < components.Count(); ++i)
        components[i].FileName = dir / ExportFormatTable()[static_cast<std::size_t>(i)].FileName;
}

std::string DescribedRun::Export(std::string_view key) {
    RunExport(components, table, key);
    EXPECT_EQ(components[key].ExportState, xsDone)
        << (desktop.Boxes().empty() ? "" : Cp1252ToUtf8(desktop.Boxes().back().text));
    return components[key].FileName;
}

} // namespace velquin::test
