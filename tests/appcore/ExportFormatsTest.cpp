#include "app/core/ExportFormats.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace velquin;
using namespace velquin::test;

namespace {

// Runs in a temporary current folder with an `export` folder, as a run does.
struct InExportFolder {
    TempDir dir;
    std::filesystem::path previous = std::filesystem::current_path();
    InExportFolder() {
        std::filesystem::create_directory(dir.path() / "export");
        std::filesystem::current_path(dir.path());
    }
    ~InExportFolder() { std::filesystem::current_path(previous); }
};

TEST(ExportFormats, TheFormatListAndItsKeys) {
    const auto& t = ExportFormatTable();
    EXPECT_STREQ(t[0].EntryText, "Acrobat (.pdf)");
    EXPECT_STREQ(t[4].EntryText, "LDIF (.dif)");
    EXPECT_STREQ(t[18].EntryText, "Zwischenablage");
    EXPECT_STREQ(t[10].FileName, "export/Export");
    EXPECT_EQ(FindExportFormat("txt"), 16);
    EXPECT_EQ(FindExportFormat("SQL"), 14);
    EXPECT_EQ(FindExportFormat("7"), 7);
    EXPECT_EQ(FindExportFormat("19"), -1);
    EXPECT_EQ(FindExportFormat("csv"), -1);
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
    InExportFolder folder;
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
