#include "app/core/ExportFormats.h"

#include "support/TestSupport.h"

#include "platform/Cp1252Literal.h"
#include "platform/Error.h"

#include <gtest/gtest.h>
#include <map>

using namespace velquin;
using namespace velquin::test;

namespace {

TEST(ExportFormats, TheFormatListAndItsKeys) {
    const auto& t = ExportFormatTable();
    EXPECT_STREQ(t[0].EntryText, "Acrobat (.pdf)");
    EXPECT_STREQ(t[4].EntryText, "LDIF (.dif)");
    EXPECT_STREQ(t[18].EntryText, "Zwischenablage");
    EXPECT_STREQ(t[10].FileName, "export/Export");
    // The newer formats follow the nineteen.
    ASSERT_EQ(t.size(), 22u);
    EXPECT_STREQ(t[19].EntryText, "MS Excel 2007+ (.xlsx)");
    EXPECT_STREQ(t[20].EntryText, "CSV (.csv)");
    EXPECT_STREQ(t[21].EntryText, "JSON (.json)");
    EXPECT_STREQ(t[21].FileName, "export/Export.JSON");
    EXPECT_EQ(FindExportFormat("txt"), 16);
    EXPECT_EQ(FindExportFormat("SQL"), 14);
    EXPECT_EQ(FindExportFormat("7"), 7);
    EXPECT_EQ(FindExportFormat("xlsx"), 19);
    EXPECT_EQ(FindExportFormat("22"), -1);
    EXPECT_EQ(FindExportFormat("ods"), -1);
    EXPECT_EQ(ExportFormatIndex("csv"), 20);
    EXPECT_THROW(ExportFormatIndex("CSV"), Error);
}

TEST(ExportFormats, CsvAndJsonSettingsOfARun) {
    struct Case {
        std::map<std::string, std::string, std::less<>> stored;
        char separator;
        TTarvexEncoding encoding;
        bool lines;
        const char* error; // nullptr: applied
    } cases[] = {
        {{}, ';', enUTF8, false, nullptr},
        {{{"csv_separator", ","}, {"csv_encoding", "ansi"}, {"json_lines", "1"}}, ',', enANSI, true,
         nullptr},
        {{{"csv_separator", "TAB"}, {"csv_encoding", "UTF8"}, {"json_lines", "0"}}, '\t', enUTF8,
         false, nullptr},
        {{{"csv_separator", "\""}}, ';', enUTF8, false,
         "Die Einstellung csv_separator hat den ungültigen Wert '\"'"_cp1252},
        {{{"csv_encoding", "latin1"}}, ';', enUTF8, false, "csv_encoding"},
        {{{"json_lines", "ja"}}, ';', enUTF8, false, "json_lines"},
    };
    for (const auto& c : cases) {
        TResultTable table;
        TExportComponents components(table);
        const auto read = [&](std::string_view name) {
            const auto it = c.stored.find(name);
            return it == c.stored.end() ? std::string() : it->second;
        };
        if (c.error) {
            try {
                ApplyExportSettings(components, read);
                ADD_FAILURE() << c.error;
            } catch (const Error& e) {
                EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
            }
            continue;
        }
        ApplyExportSettings(components, read);
        EXPECT_EQ(components["csv"].Separator, c.separator);
        EXPECT_EQ(components["csv"].Encoding, c.encoding);
        EXPECT_EQ(components["json"].JSONLines, c.lines);
        EXPECT_EQ(components["txt"].Separator, '\t'); // the text export keeps its own
    }
}

TEST(ExportFormats, ComponentsCarryTheApplicationSettings) {
    TResultTable table;
    TExportComponents c(table);
    ASSERT_EQ(c.Count(), static_cast<int>(ExportFormatTable().size()));
    c.SetGeneratorTexts("Velquin Version 1.0");
    for (int i = 0; i < c.Count(); ++i) {
        EXPECT_EQ(c[i].DBGrid(), &table.DBGrid);
        EXPECT_EQ(c[i].FileName, ExportFormatTable()[static_cast<size_t>(i)].FileName);
        EXPECT_FALSE(c[i].AnimatedStatus);
        EXPECT_EQ(c[i].DataFormats.DecimalSeparator, ',');
        EXPECT_EQ(c[i].KeyGenerator,
                  c[i].Name == "SQL" ? "Velquin" : "Velquin Version 1.0");
    }
    EXPECT_EQ(c["sql"].Name, "SQL");
}

TEST(ExportFormats, ResultTableKeepsValuesWholeAndWidensItsFields) {
    TResultTable table;
    table.DefineFields(3);
    EXPECT_EQ(table.ColumnMap(), "$F1,$F2,$F3");
    table.ClientDataSet.CreateDataSet();
    table.ClientDataSet.Append();
    table.ClientDataSet.Fields(0).SetAsString(std::string(20, 'x'));
    table.ClientDataSet.Fields(1).SetAsString(std::string(300, 'y'));
    table.ClientDataSet.Post();
    table.WidenFields();
    EXPECT_EQ(table.ClientDataSet.Fields(0).Size(), 20);
    EXPECT_EQ(table.ClientDataSet.Fields(1).DisplayWidth(), 255);
    EXPECT_EQ(table.ClientDataSet.Fields(2).Size(), 15);
    EXPECT_EQ(table.ClientDataSet.Fields(1).AsString().size(), 300u);
    TResultTable none;
    EXPECT_EQ(none.ColumnMap(), "");
}

TEST(ExportFormats, TextExportOfTheResultTable) {
    FakeDesktop desktop;
    WorkFolder folder; // the message names the list's own, relative file name
    TResultTable table;
    table.DefineFields(2);
    table.ClientDataSet.CreateDataSet();
    table.ClientDataSet.Append();
    table.ClientDataSet.Fields(0).SetAsString("a long value of 26 chars.");
    table.ClientDataSet.Fields(1).SetAsString("b");
    table.ClientDataSet.Post();
    TExportComponents c(table);
    RunExport(c, table, "txt");
    EXPECT_EQ(ReadFile("export/Export.TXT"), "a long value of 26 chars.\tb\r\n");
    EXPECT_EQ(desktop.Boxes().back().text,
              "Der Datenexport in die Datei export/Export.TXT wurde erfolgreich beendet.");
}

} // namespace
