/*
 * Loads CSV lines into client data sets through TPgCSV, writes them back out, and checks the
 * values, the order of events and the state left behind by failures. The tests share a fixture
 * that ties one table, one TPgCSV and one file in a temporary directory together. A test defines
 * fields, creates the data set, sets the map and writes the file before it runs the transfer, then
 * reads the table back as text. Date and number formats are global to the process, so the fixture
 * resets them around each test. The last tests swap in typed fields and MySQL's text forms. Open
 * files and mappings are counted through /proc, which ties those checks to Linux.
 */
#include "csvimport/PgCSV.h"

#include "PipeFeed.h"
#include "platform/ClientDataSet.h"
#include "platform/Error.h"

#include <filesystem>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <string>
#include <tuple>
#include <vector>

using namespace velquin;
using velquin::test::Rows;
using velquin::test::TempDir;

namespace {

// Every record of the table, each value by AsString (null as "<null>").
Rows AllRows(TDataSet& t) {
    // The import usually leaves the table closed, but after a failure it stays open. The table is
    // handed back in the state it came in, though the cursor of an open one has moved to the end.
    const bool wasOpen = t.Active();
    t.Open();
    Rows rows;
    for (t.First(); !t.Eof(); t.Next()) {
        rows.emplace_back();
        for (int i = 0; i < t.FieldCount(); ++i)
            rows.back().push_back(t.Fields(i).IsNull() ? "<null>" : t.Fields(i).AsString());
    }
    if (!wasOpen) t.Close();
    return rows;
}

// The count includes the descriptor that the directory iterator itself holds, so only the
// difference between two calls means anything.
std::size_t OpenFiles() {
    return static_cast<std::size_t>(
        std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                      std::filesystem::directory_iterator()));
}

// Must run before CreateDataSet, which builds the table from these definitions. The size of 15
// does not cut longer text: a value of 40 characters loads whole.
void AddResultFields(TClientDataSet& t, int n) {
    for (int i = 1; i <= n; ++i)
        t.FieldDefs.Add(fmt::format("F{}", i), ftString, 15);
}

// For n = 3 this gives "$F1,$F2,$F3", so the first value of a line goes to F1, the second to F2
// and so on.
std::string ResultMap(int n) {
    std::string map;
    for (int i = 1; i <= n; ++i)
        map += fmt::format("{}$F{}", i > 1 ? "," : "", i);
    return map;
}

// Binds the table to the importer and points it at a file that does not exist until a test writes
// it. Fields and map are left to each test, because they differ.
class PgCSV : public ::testing::Test {
protected:
    void SetUp() override {
        ResetFormatSettings();
        // The table's error messages start with this name, and the missing-field test compares
        // such a message in full.
        table.Name = "ClientDataSet";
        csv.Dataset = &table;
        csv.CSVFile = dir / std::string("exportcsv.csv");
    }
    void TearDown() override { ResetFormatSettings(); }

    // A result table like a run's: text fields F1 … Fn and the map $F1,…,$Fn.
    void MakeResultTable(int n) {
        AddResultFields(table, n);
        csv.CSVMap = ResultMap(n);
        table.CreateDataSet();
    }
    // Replaces the file's whole content and adds no line end, so a test decides on CRLF, LF or
    // none.
    void WriteFile(std::string_view bytes) {
        velquin::test::WriteFile(dir.path() / "exportcsv.csv", std::string(bytes));
    }

    // Members are destroyed in reverse order: csv, which points at table, goes first, and the
    // directory goes last.
    TempDir dir;
    TClientDataSet table;
    TPgCSV csv;
};

TEST_F(PgCSV, DefaultsOfThePublishedProperties) {
    // A fresh object, because SetUp has already changed Dataset and CSVFile in the fixture's csv.
    const TPgCSV c;
    EXPECT_EQ(c.Dataset, nullptr);
    EXPECT_EQ(c.CSVMap, "");
    EXPECT_EQ(c.CSVFile, "");
    EXPECT_EQ(c.Seprator, ',');
    EXPECT_EQ(c.FieldIndicator, '$');
    EXPECT_EQ(c.Delimiter, '"');
    EXPECT_TRUE(c.UseDelimiter);
    EXPECT_EQ(c.IgnoreString, "(ignore)");
    // With this default the import opens the table and closes it at the end, so tests that look at
    // records afterwards open it again.
    EXPECT_TRUE(c.AutoOpen);
    EXPECT_FALSE(c.EmptyTable);
    EXPECT_FALSE(c.SilentExport);
    EXPECT_EQ(c.DateFormat, "MM/DD/YY");
    EXPECT_FALSE(c.TrimData);
    EXPECT_EQ(c.DefaultInt, 0);
    EXPECT_EQ(c.BufferSize, 1024);
    // The numeric values are pinned too, so reordering the enumerators fails here.
    EXPECT_EQ(static_cast<int>(pgcsvAbort), 0);
    EXPECT_EQ(static_cast<int>(pgcsvIgnore), 1);
}

// Gateway lines do not double inner quotes; values are split at quote, comma, quote. "a"b","c"d"
// therefore gives a"b and c"d, and a comma alone does not split. Map items pair with values by
// position and ignore case, and the $ may be missing: with "F2,$f1" the line "1","2" puts 1 into
// F2 and 2 into F1. When a field is named twice, the later value stays. Missing values become
// empty strings and surplus ones are dropped. An empty line is a record, an empty file has none.
TEST_F(PgCSV, GatewayLinesFillTheResultTable) {
    const struct {
        const char* name;
        int fields;
        std::string map; // empty: $F1,…
        std::string file;
        Rows rows;
    } cases[] = {
        {"three values", 3, "", "\"a\",\"b\",\"c\"\r\n", {{"a", "b", "c"}}},
        {"one column", 1, "", "\"x\"\r\n", {{"x"}}},
        {"empty middle value", 3, "", "\"a\",\"\",\"c\"\r\n", {{"a", "", "c"}}},
        {"two quotes only", 1, "", "\"\"\r\n", {{""}}},
        {"empty line", 3, "", "\r\n", {{"", "", ""}}},
        {"fewer values", 3, "", "\"a\",\"b\"\r\n", {{"a", "b", ""}}},
        {"more values", 3, "", "\"a\",\"b\",\"c\",\"d\"\r\n", {{"a", "b", "c"}}},
        {"comma inside", 2, "", "\"a,b\",\"c\"\r\n", {{"a,b", "c"}}},
        {"separator inside", 2, "", "\"a\",\"b\",\"c\"\r\n", {{"a", "b"}}},
        {"inner quotes", 2, "", "\"a\"b\",\"c\"d\"\r\n", {{"a\"b", "c\"d"}}},
        {"ignored value", 2, "$F1,$$Ignore,$F2", "\"1\",\"2\",\"3\"\r\n", {{"1", "3"}}},
        {"literal items", 2, "F2,$f1", "\"1\",\"2\"\r\n", {{"2", "1"}}},
        {"a field named twice", 2, "$F1,$f1,$F2", "\"1\",\"2\",\"3\"\r\n", {{"2", "3"}}},
        {"no final line end", 1, "", "\"1\"\r\n\"2\"", {{"1"}, {"2"}}},
        {"final line end", 1, "", "\"1\"\r\n\"2\"\r\n", {{"1"}, {"2"}}},
        {"LF lines and Ctrl-Z", 1, "", "\"1\"\n\"2\"\n\x1A", {{"1"}, {"2"}}},
        {"empty file", 1, "", "", {}},
        {"long value and umlauts",
         2,
         "",
         "\"" + std::string(40, 'z') + "\",\"\xC4pfel f\xFCr K\xF6ln\"\r\n",
         {{std::string(40, 'z'), "\xC4pfel f\xFCr K\xF6ln"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The number of fields differs from case to case, so each gets its own data set, and csv
        // must be pointed at it again.
        TClientDataSet t;
        csv.Dataset = &t;
        // The map item "$$Ignore" is the field indicator followed by this string, so its value is
        // skipped: "1","2","3" fills only F1 and F2, with 1 and 3.
        csv.IgnoreString = "$Ignore";
        AddResultFields(t, c.fields);
        csv.CSVMap = c.map.empty() ? ResultMap(c.fields) : c.map;
        t.CreateDataSet();
        WriteFile(c.file);
        csv.CSVToDataset();
        EXPECT_FALSE(t.Active()); // AutoOpen closes it
        EXPECT_EQ(AllRows(t), c.rows);
    }
}

// A hundred thousand columns once took minutes: fields and map items were
// found by scanning from the start for every column.
TEST_F(PgCSV, AHundredThousandColumnsLoad) {
    constexpr int columns = 100000;
    MakeResultTable(columns);
    std::string file;
    for (int line = 0; line < 2; ++line) {
        for (int c = 1; c <= columns; ++c)
            file += fmt::format("{}\"{}-{}\"", c > 1 ? "," : "", line, c);
        file += "\r\n";
    }
    WriteFile(file);
    csv.CSVToDataset();
    table.Open();
    ASSERT_EQ(table.RecordCount(), 2);
    table.Last();
    // Looks at both ends and the middle of the second line, whose values start with "1-". The
    // lower-case f checks that the lookup by name ignores case.
    for (int c : {1, 2, 50000, columns})
        EXPECT_EQ(table.FieldByName(fmt::format("f{}", c)).AsString(), fmt::format("1-{}", c));
}

TEST_F(PgCSV, TheShippedSampleLoadsWithItsUmlauts) {
    // All six fields are text, so the amount "49,90" and the date "2025-03-03" come back exactly
    // as written, whatever DateFormat says.
    MakeResultTable(6);
    csv.CSVFile = VELQUIN_SOURCE_DIR "/scripts/samples/exportcsv.csv";
    csv.IgnoreString = "$Ignore";
    csv.DateFormat = "DD/MM/YY";
    csv.CSVToDataset();
    const Rows rows = AllRows(table);
    ASSERT_EQ(rows.size(), 20u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"10001", "J\xFCrgen M\xFCller", "K\xF6ln",
                                                 "Gartenstuhl Eiche", "49,90", "2025-03-03"}));
}

TEST_F(PgCSV, EventsComeInOrderAroundEachLine) {
    MakeResultTable(1);
    WriteFile("\"a\"\r\n\"b\"\r\n");
    // Closed here so that the import has to open it and the table's own BeforeOpen shows up in the
    // log.
    table.Close();
    std::vector<std::string> log;
    // The handler captures name by copy, since the parameter is gone when the event fires. The log
    // is captured by reference and outlives the import.
    auto note = [&](const char* name) { return [&log, name](TPgCSV&) { log.push_back(name); }; };
    csv.BeforeOpenTable = note("BeforeOpenTable");
    csv.AfterOpenTable = note("AfterOpenTable");
    csv.BeforeExport = note("BeforeExport");
    csv.OnAddRecord = note("OnAddRecord");
    csv.AfterExport = note("AfterExport");
    csv.BeforeCloseTable = note("BeforeCloseTable");
    csv.AfterCloseTable = note("AfterCloseTable");
    csv.ExportProgress = [&](TPgCSV&, int progress, bool&) {
        log.push_back("ExportProgress " + std::to_string(progress));
    };
    table.BeforeOpen = [&](TDataSet&) { log.push_back("table BeforeOpen"); };
    table.OnNewRecord = [&](TDataSet& t) {
        log.push_back("table OnNewRecord");
        // Controls are disabled while records are added; the check after the import makes sure
        // they are enabled again.
        EXPECT_TRUE(t.ControlsDisabled());
    };
    table.BeforeClose = [&](TDataSet&) { log.push_back("table BeforeClose"); };
    csv.CSVToDataset();
    // The importer's open and close events enclose the table's own. For each line the table
    // announces the new record first, then OnAddRecord follows, then the progress, which counts
    // from 0.
    const std::vector<std::string> expected = {
        "BeforeOpenTable",   "table BeforeOpen", "AfterOpenTable",   "BeforeExport",
        "table OnNewRecord", "OnAddRecord",      "ExportProgress 0", "table OnNewRecord",
        "OnAddRecord",       "ExportProgress 1", "AfterExport",      "BeforeCloseTable",
        "table BeforeClose", "AfterCloseTable"};
    EXPECT_EQ(log, expected);
    EXPECT_FALSE(table.ControlsDisabled());
}

TEST_F(PgCSV, StopItEndsTheImportAndTheNextImportStartsAfresh) {
    MakeResultTable(1);
    WriteFile("\"a\"\r\n\"b\"\r\n\"c\"\r\n");
    // Asks to stop at progress 0, which is reported after the first record was added, so that
    // record stays and the other two lines are not loaded.
    csv.ExportProgress = [](TPgCSV&, int progress, bool& stopIt) { stopIt = progress == 0; };
    csv.CSVToDataset();
    EXPECT_EQ(AllRows(table), (Rows{{"a"}}));
    csv.ExportProgress = nullptr;
    csv.CSVToDataset(); // the stop request of the first import is gone
    // An import appends to what the table holds: one record from the stopped run plus three from
    // the full one.
    EXPECT_EQ(AllRows(table).size(), 4u);
}

// Numbers follow the display settings, so with a decimal comma "1.5" is no float and falls back to
// -1. The fallback also covers empty values and 3000000000, which does not fit an integer field.
// "$1F" is read as hexadecimal, 31. Dates take only their order from DateFormat: "01.02.03" is 1
// February 2003 although the format has slashes. An empty date becomes null, not a default.
TEST_F(PgCSV, NumbersFallBackToDefaultIntAndDatesFollowDateFormat) {
    table.FieldDefs.Add("I", ftInteger);
    table.FieldDefs.Add("S", ftSmallint);
    table.FieldDefs.Add("L", ftLargeint);
    table.FieldDefs.Add("R", ftFloat);
    table.FieldDefs.Add("C", ftCurrency);
    table.FieldDefs.Add("D", ftDate);
    table.FieldDefs.Add("T", ftString, 10);
    table.CreateDataSet();
    csv.CSVMap = "$I,$S,$L,$R,$C,$D,$T";
    csv.DefaultInt = -1;
    csv.DateFormat = "DD/MM/YY";
    WriteFile("\" 12 \",\"7\",\"9000000000\",\"1,5\",\" 2,25\",\"31.12.25\",\" t \"\r\n"
              "\"x\",\"\",\"abc\",\"1.5\",\"\",\"\",\"\"\r\n"
              "\"3000000000\",\"$1F\",\"-4\",\"1e3\",\"-0,5\",\"01.02.03\",\"\"\r\n");
    csv.CSVToDataset();
    // The import put the global format back, so the dates below are shown with dots and four-digit
    // years.
    EXPECT_EQ(FormatSettings.ShortDateFormat, "dd.mm.yyyy");
    EXPECT_EQ(AllRows(table), (Rows{{"12", "7", "9000000000", "1,5", "2,25", "31.12.2025", " t "},
                                    {"-1", "-1", "-1", "-1", "-1", "<null>", ""},
                                    {"-1", "31", "-4", "1000", "-0,5", "01.02.2003", ""}}));

    csv.TrimData = true;
    WriteFile("\" t \",\"1\",\"1\",\"1\",\"1\",\"\",\" u \"\r\n");
    // T stands first and last in the map. The last value, " u ", replaces the first and is trimmed
    // to "u".
    csv.CSVMap = "$T,$I,$L,$R,$C,$D,$T";
    csv.CSVToDataset();
    table.Open();
    table.Last();
    EXPECT_EQ(table.FieldByName("T").AsString(), "u");
}

TEST_F(PgCSV, TheTableClosesWhileDateFormatIsInForce) {
    MakeResultTable(1);
    WriteFile("\"a\"\r\n");
    csv.DateFormat = "DD/MM/YY";
    std::string seen;
    // The handler runs inside the import, at the table's closing. It sees the importer's format,
    // so the old one may be restored only after the close.
    table.BeforeClose = [&](TDataSet& t) {
        seen = FormatSettings.ShortDateFormat;
        EXPECT_EQ(t.RecordCount(), 1);
    };
    csv.CSVToDataset();
    EXPECT_EQ(seen, "DD/MM/YY");
    EXPECT_EQ(FormatSettings.ShortDateFormat, "dd.mm.yyyy");
}

TEST_F(PgCSV, AFailingRecordEndsTheImportButLeavesTheTableOpen) {
    table.FieldDefs.Add("F1", ftString, 15);
    table.FieldDefs.Add("D", ftDate);
    table.CreateDataSet();
    csv.CSVMap = "$F1,$D";
    csv.DateFormat = "DD/MM/YY";
    WriteFile("\"a\",\"01.01.20\"\r\n\"b\",\"02.01.20\"\r\n\"c\",\"99.99.99\"\r\n\"d\",\"\"\r\n");
    int closing = 0, afterExport = 0;
    table.BeforeClose = [&](TDataSet&) { ++closing; };
    csv.AfterExport = [&](TPgCSV&) { ++afterExport; };
    // Taken before the import, so that a file left open by the failure would raise the later
    // count.
    const std::size_t files = OpenFiles();
    // "99.99.99" is no date, and without SilentExport the error reaches the caller. The close and
    // AfterExport are skipped, but the controls, the global date format and the open file must
    // still be restored or released.
    EXPECT_THROW(csv.CSVToDataset(), Error);
    EXPECT_EQ(closing, 0);
    EXPECT_EQ(afterExport, 0);
    EXPECT_TRUE(table.Active());
    EXPECT_FALSE(table.ControlsDisabled());
    EXPECT_EQ(FormatSettings.ShortDateFormat, "dd.mm.yyyy");
    EXPECT_EQ(OpenFiles(), files);
    EXPECT_EQ(table.State(), dsInsert); // the failing record is not cancelled
    // Drops the half-filled record "c", so only the two records posted before the failure remain.
    table.Cancel();
    EXPECT_EQ(AllRows(table), (Rows{{"a", "01.01.2020"}, {"b", "02.01.2020"}}));
}

// Whether the process has the file mapped.
bool Mapped(const std::string& path) {
    // Linux lists the path of each mapped file here. If the file was replaced, the old path stays,
    // followed by a "deleted" mark, so a search for the path still finds it.
    return velquin::test::ReadFile("/proc/self/maps").find(path) != std::string::npos;
}

// The values must survive a replacement of the file on disk. A lone CR inside a value is dropped,
// so "f\rg" reads as "fg".
TEST_F(PgCSV, TheTableKeepsTheMappedFileUntilItsRecordsAreDropped) {
    MakeResultTable(3);
    WriteFile("\"a b\",\" c \",\"\xE4\xF6\"\r\n\"d\"e\",\"\",\"f\rg\"\r\n");
    csv.CSVToDataset();
    // The reader is gone; the file is replaced as the gateway's files are.
    const std::string path = csv.CSVFile;
    // Written under another name and renamed over the old file. That leaves the mapped bytes
    // intact, whereas writing into the same file would change them under the table.
    velquin::test::WriteFile(dir.path() / "next.csv", "\"x\",\"y\",\"z\"\r\n");
    std::filesystem::rename(dir / std::string("next.csv"), path);
    EXPECT_TRUE(Mapped(path));
    EXPECT_EQ(AllRows(table), (Rows{{"a b", " c ", "\xE4\xF6"}, {"d\"e", "", "fg"}}));
    table.Open();
    table.EmptyDataSet();
    // Dropping the records releases the mapping; closing the table, as the import did, does not.
    EXPECT_FALSE(Mapped(path));
}

TEST_F(PgCSV, APipeLoadsThroughTheBuffer) {
    MakeResultTable(2);
    csv.TrimData = true;
    // A pipe cannot be mapped, so the records have to come through the read buffer. The space in
    // front of b also checks trimming on that path.
    const PipeFeed pipe(dir, "\"a\",\" b\"\r\n\"c\",\"d\"\r\n");
    csv.CSVFile = pipe.Path();
    csv.CSVToDataset();
    EXPECT_EQ(AllRows(table), (Rows{{"a", "b"}, {"c", "d"}}));
}

TEST_F(PgCSV, AMissingFieldFailsWithTheTablesError) {
    MakeResultTable(1);
    csv.CSVMap = "$F1,$F9";
    WriteFile("\"a\",\"b\"\r\n");
    // Catches the error by hand instead of using EXPECT_THROW, so that its full text can be
    // compared.
    try {
        csv.CSVToDataset();
        FAIL();
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "ClientDataSet: Feld 'F9' nicht gefunden");
    }
    EXPECT_TRUE(table.Active());
}

TEST_F(PgCSV, AFileThatCannotBeOpenedTouchesNoTable) {
    MakeResultTable(1);
    table.Close();
    int events = 0;
    // One counter serves the events of both the importer and the table. It must stay 0, because
    // the file is opened before the table is touched.
    csv.BeforeOpenTable = csv.BeforeExport = [&](TPgCSV&) { ++events; };
    table.BeforeOpen = table.BeforeClose = [&](TDataSet&) { ++events; };
    csv.CSVFile = dir / std::string("nothing.csv");
    try {
        csv.CSVToDataset();
        FAIL();
    } catch (const Error& e) {
        const std::string message = e.what(); // the exact text: TextLineReaderTest
        EXPECT_NE(message.find(csv.CSVFile), std::string::npos) << message;
        EXPECT_NE(message.find("nicht gefunden"), std::string::npos) << message;
    }
    EXPECT_EQ(events, 0);
    EXPECT_FALSE(table.Active());
    EXPECT_EQ(FormatSettings.ShortDateFormat, "dd.mm.yyyy");

    // Has neither a data set nor a file name; the call must raise an error instead of using the
    // null pointer.
    TPgCSV unassigned;
    EXPECT_THROW(unassigned.CSVToDataset(), Error);
}

// Failures go to ExportError instead of being thrown, with record numbers that start at 0. Line
// "b" fails as number 1, the response is left alone and the import goes on. Line "d" fails as
// number 3 and the handler aborts. Unlike after a thrown error, the table is then closed as usual.
TEST_F(PgCSV, SilentExportReportsFailingRecordsUntilAbort) {
    table.FieldDefs.Add("F1", ftString, 15);
    table.FieldDefs.Add("D", ftDate);
    table.CreateDataSet();
    csv.CSVMap = "$F1,$D";
    csv.SilentExport = true;
    WriteFile("\"a\",\"\"\r\n\"b\",\"bad\"\r\n\"c\",\"\"\r\n\"d\",\"bad\"\r\n\"e\",\"\"\r\n");
    std::vector<int> reported;
    int added = 0;
    csv.OnAddRecord = [&](TPgCSV&) { ++added; };
    csv.ExportError = [&](TPgCSV&, const std::string& mess, int recNo,
                          TPgCSVErrorResponse& response) {
        EXPECT_FALSE(mess.empty());
        reported.push_back(recNo);
        if (recNo == 3) response = pgcsvAbort;
    };
    csv.CSVToDataset();
    EXPECT_EQ(reported, (std::vector<int>{1, 3}));
    // "a", "b" and "c" count: OnAddRecord also fires for a record whose date failed, as long as
    // the import goes on.
    EXPECT_EQ(added, 3); // the aborting line adds no record
    EXPECT_FALSE(table.Active());
    // The unfinished record "b" was posted by the next append; "d" went with the close.
    EXPECT_EQ(AllRows(table), (Rows{{"a", "<null>"}, {"b", "<null>"}, {"c", "<null>"}}));

    // Without a handler every line is read.
    csv.ExportError = nullptr;
    // Emptied first, because the next import would otherwise append its five records to the three
    // already there.
    table.EmptyDataSet();
    csv.CSVToDataset();
    EXPECT_EQ(AllRows(table).size(), 5u);
}

// When writing a file, the Import events fire; the Export events belong to loading a table.
TEST_F(PgCSV, DatasetToCSVWritesGatewayLinesThatReadBack) {
    table.FieldDefs.Add("NAME", ftString, 30);
    table.FieldDefs.Add("QTY", ftInteger);
    table.FieldDefs.Add("NOTE", ftString, 30);
    table.CreateDataSet();
    const Rows rows = {{"M\xFCller", "3", "sagt \"hallo\""}, {"", "<null>", "a,b"}};
    for (const auto& r : rows) {
        table.Append();
        // The field marked "<null>" is not set at all and so stays null. Setting it to an empty
        // string would be a different case.
        for (int i = 0; i < 3; ++i)
            if (r[i] != "<null>") table.Fields(i).SetAsString(r[i]);
        table.Post();
    }
    std::vector<std::string> log;
    auto note = [&](const char* name) { return [&log, name](TPgCSV&) { log.push_back(name); }; };
    csv.BeforeEmptyTable = note("BeforeEmptyTable");
    csv.AfterEmptyTable = note("AfterEmptyTable");
    csv.BeforeImport = note("BeforeImport");
    csv.AfterImport = note("AfterImport");
    csv.BeforeCloseTable = note("BeforeCloseTable");
    csv.ImportProgress = [&](TPgCSV&, int progress, bool&) {
        log.push_back("ImportProgress " + std::to_string(progress));
    };
    WriteFile("old\r\n");
    // In this direction the flag empties the file, not the data set: the "old" line is gone from
    // the result.
    csv.EmptyTable = true;
    csv.DatasetToCSV();
    // The map was empty, so it has been filled from the table's fields, in their order.
    EXPECT_EQ(csv.CSVMap, "$NAME,$QTY,$NOTE");
    // Inner quotes are written as they are, not doubled, and a null is written as an empty value.
    const std::string written = "\"M\xFCller\",\"3\",\"sagt \"hallo\"\"\r\n\"\",\"\",\"a,b\"\r\n";
    EXPECT_EQ(velquin::test::ReadFile(csv.CSVFile), written);
    EXPECT_EQ(log, (std::vector<std::string>{"BeforeEmptyTable", "AfterEmptyTable", "BeforeImport",
                                             "ImportProgress 0", "ImportProgress 1", "AfterImport",
                                             "BeforeCloseTable"}));

    TClientDataSet back;
    back.FieldDefs.Add("NAME", ftString, 30);
    back.FieldDefs.Add("QTY", ftInteger);
    back.FieldDefs.Add("NOTE", ftString, 30);
    back.CreateDataSet();
    csv.Dataset = &back;
    csv.CSVToDataset();
    // A null number does not survive the round trip: it is written as an empty value and read back
    // as DefaultInt, here 0. The text "a,b" does survive, because a comma alone does not separate
    // quoted values.
    EXPECT_EQ(AllRows(back), (Rows{{"M\xFCller", "3", "sagt \"hallo\""}, {"", "0", "a,b"}}));

    // Appending, with a literal item and without delimiters.
    csv.Dataset = &table;
    csv.EmptyTable = false;
    csv.UseDelimiter = false;
    // When writing, an item without $ is put out as text, so each line ends in "fix". The null
    // quantity leaves nothing before the comma.
    csv.CSVMap = "$QTY,fix";
    csv.DatasetToCSV();
    EXPECT_EQ(velquin::test::ReadFile(csv.CSVFile), written + "3,fix\r\n,fix\r\n");
}

} // namespace

// A typed result: MySQL's text forms whatever the display settings (German:
// decimal comma, dd.mm.yyyy), empty values and zero dates as null.
class CanonicalValues : public PgCSV {
protected:
    // The base SetUp runs first, since it resets the formats and binds csv to the table and the
    // file. The size means decimals for ftFMTBcd and length for ftString.
    void SetUp() override {
        PgCSV::SetUp();
        for (const auto& [name, type, size] :
             std::initializer_list<std::tuple<const char*, TFieldType, int>>{
                 {"I", ftInteger, 0},
                 {"L", ftLargeint, 0},
                 {"Summe netto", ftFMTBcd, 2},
                 {"R", ftFloat, 0},
                 {"D", ftDate, 0},
                 {"DT", ftDateTime, 0},
                 {"T", ftTime, 0},
                 {"S", ftString, 15}})
            table.FieldDefs.Add(name, type, size);
        table.CreateDataSet();
        // Items are split at commas only, so a field name may contain a space.
        csv.CSVMap = "$I,$L,$Summe netto,$R,$D,$DT,$T,$S";
        csv.CanonicalValues = true;
        // A day-first format is set on purpose: ISO dates must load correctly regardless of it.
        csv.DateFormat = "DD/MM/YY";
    }
};

// Empty values and zero dates become null, except in the text field, which keeps an empty string.
// The long decimal would lose digits as a double and must come back complete. 838:59:59 is 34 days
// and 22:59:59, and the text form shows only the part within the day.
TEST_F(CanonicalValues, MySqlFormsLoadExactly) {
    WriteFile("\"-7\",\"9000000000\",\"1904.84\",\"1.5e-3\",\"2024-01-31\","
              "\"2024-01-31 13:45:00\",\"13:45:00\",\"x\"\r\n"
              "\"\",\"\",\"\",\"\",\"0000-00-00\",\"0000-00-00 00:00:00\",\"\",\"\"\r\n"
              "\"2147483647\",\"-9223372036854775808\",\"-123456789012345678901234567.89\","
              "\"-0.5\",\"1899-12-30\",\"1899-12-29 12:00:00.5\",\"838:59:59\",\"1,5\"\r\n");
    csv.CSVToDataset();
    EXPECT_EQ(AllRows(table),
              (Rows{{"-7", "9000000000", "1904,84", "0,0015", "31.01.2024", "31.01.2024 13:45:00",
                     "13:45:00", "x"},
                    {"<null>", "<null>", "<null>", "<null>", "<null>", "<null>", "<null>", ""},
                    {"2147483647", "-9223372036854775808", "-123456789012345678901234567,89",
                     "-0,5", "30.12.1899", "29.12.1899 12:00:00", "22:59:59", "1,5"}}));
    table.Open();
    table.Last();
    // Date-times count days from 1899-12-30, and the time of day is added away from zero for
    // earlier dates. One day before, at 12:00:00.5, is therefore -1 minus 0.5 minus half a second.
    // The text form above drops that half second.
    EXPECT_DOUBLE_EQ(table.FieldByName("DT").AsDateTime(), -1.5 - 0.5 / 86400);
    EXPECT_DOUBLE_EQ(table.FieldByName("T").AsDateTime(), (838 * 3600 + 59 * 60 + 59) / 86400.0);
    table.First();
    EXPECT_DOUBLE_EQ(table.FieldByName("Summe netto").AsFloat(), 1904.84);
}

TEST_F(CanonicalValues, AValueThatDoesNotParseNamesLineColumnAndValue) {
    // The first cases check line, column and wording together, the later ones only the part that
    // differs. A comma in a number is refused here, although the display settings use one. A
    // decimal needs digits after its point, and a negative time is refused.
    const struct {
        const char* line;
        const char* message;
    } cases[] = {
        {"\"1,5\",\"1\",\"1\",\"1\",\"\",\"\",\"\",\"\"",
         "Zeile 2, Spalte 'I': '1,5' ist keine ganze Zahl"},
        {"\"3000000000\",\"1\",\"1\",\"1\",\"\",\"\",\"\",\"\"",
         "Zeile 2, Spalte 'I': '3000000000' ist zu gro\xDF"},
        {"\"1\",\"1\",\"1904,84\",\"1\",\"\",\"\",\"\",\"\"",
         "Zeile 2, Spalte 'Summe netto': '1904,84' ist keine Dezimalzahl"},
        {"\"1\",\"1\",\"1.\",\"1\",\"\",\"\",\"\",\"\"", "'1.' ist keine Dezimalzahl"},
        {"\"1\",\"1\",\"1\",\"nan\",\"\",\"\",\"\",\"\"", "Spalte 'R': 'nan' ist keine Zahl"},
        {"\"1\",\"1\",\"1\",\"1\",\"31.01.2024\",\"\",\"\",\"\"", "'31.01.2024' ist kein Datum"},
        {"\"1\",\"1\",\"1\",\"1\",\"2024-02-30\",\"\",\"\",\"\"", "'2024-02-30' ist kein Datum"},
        {"\"1\",\"1\",\"1\",\"1\",\"\",\"2024-01-31 24:00:00\",\"\",\"\"",
         "'2024-01-31 24:00:00' ist kein Zeitpunkt"},
        {"\"1\",\"1\",\"1\",\"1\",\"\",\"\",\"-01:00:00\",\"\"", "'-01:00:00' ist keine Uhrzeit"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        WriteFile(std::string("\"1\",\"1\",\"1\",\"1\",\"\",\"\",\"\",\"\"\r\n") + c.line + "\r\n");
        try {
            csv.CSVToDataset();
            // Unlike FAIL, this does not leave the test, so the remaining cases still run.
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        // The failed import leaves the table open with an unfinished record. It is cancelled
        // first, then the table is closed and emptied, so that the next case starts without
        // records.
        table.Cancel();
        table.Close();
        table.EmptyDataSet();
    }
}
