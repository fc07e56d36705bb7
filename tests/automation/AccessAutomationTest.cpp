/*
 * Runs the export to an Access database against a recording server that stands in for the DAO
 * engine and logs calls, property reads and property writes as lines of text. A run fills a source
 * table, lets the writer execute and compares the log, the export state and the message boxes.
 * Before a run, a test can script the server: Answers supplies property values, Failures makes a
 * call fail, Unavailable and Running decide which engines can be created or attached to. These
 * must be set before Run, because the whole export happens inside it.
 */
#include "RecordingServer.h"
#include "app/core/ExportFormats.h"
#include "export/automation/Tarvex2OLE.h"
#include "platform/Cp1252Literal.h"
#include "support/TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace velquin;
using namespace velquin::test;
using ::testing::ElementsAre;

namespace {

// Both constructors set TableName, because the export fails without one. Rows given as text go
// into the table "Export" with columns F1, F2 and so on.
struct AccessRun : AutomationRun<TTarvexToAccess> {
    explicit AccessRun(const Rows& rows, int fields = 2)
        : AutomationRun("Export.MDB", rows, fields) {
        writer->TableName = "Export";
    }
    // The typed shop table into the table "Shop".
    AccessRun() : AutomationRun("t.mdb") { writer->TableName = "Shop"; }
};

// Goes through the application's own component list and leaves TableName unset. The empty call log
// shows that the name is checked before an engine is created or attached to.
TEST(AccessAutomation, TheApplicationsEntryEndsWithTheMissingTableNameMessage) {
    FakeDesktop desktop;
    RecordingServerScope server;
    TResultTable table;
    TExportComponents components(table);
    table.DefineFields(2);
    table.ClientDataSet.CreateDataSet();
    table.ClientDataSet.Append();
    table.ClientDataSet.Fields(0).SetAsString("x");
    table.ClientDataSet.Post();
    auto& access = components["mdb"];
    ASSERT_NE(dynamic_cast<TTarvexToAccess*>(&access), nullptr);
    RunExport(components, table, "mdb");
    EXPECT_EQ(access.ExportState, xsFailed);
    ASSERT_EQ(desktop.Boxes().size(), 1u);
    EXPECT_EQ(desktop.Boxes()[0].text,
              "Fehler beim Datenexport.: Die Eigenschaft TableName wurde nicht spezifiziert.");
    EXPECT_TRUE(server->Calls.empty());
}

TEST(AccessAutomation, WithoutADaoEngineTheExportSaysSo) {
    FakeDesktop desktop;
    GridTable source;
    FillResultTable(source.Table, 1, {{"x"}});
    // The writer is put together by hand here, because AutomationRun would bring in the recording
    // server and the export would then find an engine.
    TTarvexToAccess access;
    access.SetDBGrid(&source.Grid);
    access.AnimatedStatus = false;
    access.TableName = "Export";
    access.Execute(); // the build's own server: no DAO on this platform
    EXPECT_EQ(access.ExportState, xsFailed);
    EXPECT_EQ(
        desktop.Boxes().at(0).text,
        "Fehler beim Datenexport.: Die Datenbank-Engine \"DAO.DBEngine.35\" (DAO) ist unter "
        "Linux nicht verfügbar; eine MS-Access-Datenbank kann nicht geschrieben werden."_cp1252);
}

TEST(AccessAutomation, CreatesTheTableAndAddsOneRecordPerRow) {
    AccessRun e(Rows{{"a", ""}, {"M\xFCller", "7"}});
    // Both failures are part of the normal path. A database that cannot be opened is created
    // instead, and a table that cannot be deleted is taken as not there, so the export still ends
    // as done.
    e.server->Failures["OpenDatabase"] = "Datei nicht gefunden.";
    e.server->Failures["Delete"] = "Objekt nicht gefunden.";
    // The server names an object after the calls that produced it, so the database carries its
    // whole CreateDatabase call as a prefix in later lines. Run replaces the temporary directory
    // by <dir>, which keeps the expected text the same on every run.
    const std::string db =
        "DBEngine36.CreateDatabase(\"<dir>/Export.MDB\", \";LANGID=0x0409;CP=1252;COUNTRY=0\", 0)";
    const std::string tdef = db + ".CreateTableDef(\"Export\", 0, \"\", \"\")";
    const std::string rs = db + ".OpenRecordset(\"Export\", 1, 0, 2)";
    // The order matters: a field is appended to the definition only after Required is set, the
    // definition is appended to the database before the recordset opens on it, and the recordset
    // closes before the database. Each row is one AddNew, a write per field and one Update. The
    // empty text in the first row arrives as Null, not as an empty string.
    EXPECT_EQ(e.Run(), "create DAO.DBEngine.36\n"
                       "call DBEngine36.OpenDatabase(\"<dir>/Export.MDB\")\n"
                       "call " +
                           db +
                           "\n"
                           "call " +
                           db +
                           ".TableDefs\n"
                           "call " +
                           db +
                           ".TableDefs.Delete(\"Export\")\n"
                           "call " +
                           tdef +
                           "\n"
                           "call " +
                           tdef +
                           ".CreateField(\"F1\", 10, 15)\n"
                           "put " +
                           tdef +
                           ".CreateField(\"F1\", 10, 15).Required := False\n"
                           "call " +
                           tdef +
                           ".Fields\n"
                           "call " +
                           tdef + ".Fields.Append(" + tdef +
                           ".CreateField(\"F1\", 10, 15))\n"
                           "call " +
                           tdef +
                           ".CreateField(\"F2\", 10, 15)\n"
                           "put " +
                           tdef +
                           ".CreateField(\"F2\", 10, 15).Required := False\n"
                           "call " +
                           tdef +
                           ".Fields\n"
                           "call " +
                           tdef + ".Fields.Append(" + tdef +
                           ".CreateField(\"F2\", 10, 15))\n"
                           "call " +
                           db +
                           ".TableDefs\n"
                           "call " +
                           db + ".TableDefs.Append(" + tdef +
                           ")\n"
                           "call " +
                           rs +
                           "\n"
                           "call " +
                           rs +
                           ".AddNew\n"
                           "get " +
                           rs +
                           ".Fields(0)\n"
                           "put " +
                           rs +
                           ".Fields(0).Value := \"a\"\n"
                           "get " +
                           rs +
                           ".Fields(1)\n"
                           "put " +
                           rs +
                           ".Fields(1).Value := Null\n"
                           "call " +
                           rs +
                           ".Update(1, False)\n"
                           "call " +
                           rs +
                           ".AddNew\n"
                           "get " +
                           rs +
                           ".Fields(0)\n"
                           "put " +
                           rs +
                           ".Fields(0).Value := \"M\xFCller\"\n"
                           "get " +
                           rs +
                           ".Fields(1)\n"
                           "put " +
                           rs +
                           ".Fields(1).Value := \"7\"\n"
                           "call " +
                           rs +
                           ".Update(1, False)\n"
                           "call " +
                           rs +
                           ".Close\n"
                           "call " +
                           db + ".Close\n");
    EXPECT_EQ(e.writer->ExportState, xsDone);
}

TEST(AccessAutomation, FieldNamesAreTheColumnTitlesAndTypesFollowTheFields) {
    AccessRun e;
    auto& server = e.server;
    auto& source = e.source;
    auto& access = *e.writer;
    // Changes the title of one column only. The expected list then shows "Nummer" for ID, while
    // the other columns, left without a label, keep their field names.
    source.Table.FieldByName("ID").SetDisplayLabel("Nummer");
    source.Table.FieldByName("NAME").Required = true;
    e.Run();
    std::vector<std::string> fields;
    // The path of a created field also turns up inside the Required and Append lines, so these are
    // filtered out to leave one line per field. The 13 is the length of ".CreateField(", which
    // leaves just the arguments, such as "NAME", 10, 20: name, type and size. Only the string
    // field carries a size; the others send 0.
    for (const auto& line : server->Calls)
        if (line.rfind("call ", 0) == 0 && line.find(".CreateField(") != std::string::npos &&
            line.find(").Required") == std::string::npos &&
            line.find(".Append(") == std::string::npos)
            fields.push_back(line.substr(line.find(".CreateField(") + 13));
    // ID integer, NAME string(20), PRICE currency, WEIGHT float, DAY date, ACTIVE boolean, NOTE
    // memo
    EXPECT_THAT(fields, ElementsAre("\"Nummer\", 4, 0)", "\"NAME\", 10, 20)", "\"PRICE\", 5, 0)",
                                    "\"WEIGHT\", 7, 0)", "\"DAY\", 8, 0)", "\"ACTIVE\", 1, 0)",
                                    "\"NOTE\", 12, 0)"));
    // No failure is scripted here, so the database is opened rather than created and the path
    // starts with OpenDatabase. It holds the real file name, since the server's own log is not
    // shortened to <dir>.
    EXPECT_THAT(
        server->Matching("put DBEngine36.OpenDatabase(\"" + access.FileName +
                         "\").CreateTableDef(\"Shop\", 0, \"\", \"\").CreateField(\"NAME\""),
        ElementsAre(::testing::EndsWith(".Required := True")));
}

TEST(AccessAutomation, MergeKeepsAnExistingTableOfTheExactName) {
    // The second name differs from TableName only in case, and that is enough for the table not to
    // count as the same one.
    for (const std::string existing : {"Export", "EXPORT"}) {
        AccessRun e(Rows{{"x", "y"}});
        e.writer->Options.Include(soMergeData);
        const std::string defs = "DBEngine36.OpenDatabase(\"<dir>/Export.MDB\").TableDefs";
        // The server pretends to hold two tables. The full path answers for Item(1) alone, while
        // the bare "Name" answers for other objects, so the first table is called Kunden.
        e.server->Answers["Count"] = OleVariant(2);
        e.server->Answers["DBEngine36.OpenDatabase(\"" + e.writer->FileName +
                          "\").TableDefs.Item(1).Name"] = OleVariant(existing);
        e.server->Answers["Name"] = OleVariant("Kunden");
        const std::string trace = e.Run();
        const bool kept = existing == "Export";
        // For the exact name neither a delete nor a new definition may appear in the log; for the
        // other spelling both must.
        EXPECT_EQ(trace.find("CreateTableDef") == std::string::npos, kept) << trace;
        EXPECT_EQ(trace.find("Delete") == std::string::npos, kept) << trace;
        EXPECT_NE(trace.find("call " + defs + ".Item(1).Name"), std::string::npos);
    }
}

TEST(AccessAutomation, EngineVersionsAndRunningEngines) {
    {
        // With no version chosen, 36 is tried first and 35 is the fallback when it cannot be
        // created.
        AccessRun e(Rows{{"x", "y"}});
        e.server->Unavailable["DAO.DBEngine.36"] = "Klasse nicht registriert.";
        e.Run();
        EXPECT_THAT(e.server->Matching("create"),
                    ElementsAre("create DAO.DBEngine.36 -> failed", "create DAO.DBEngine.35"));
    }
    {
        // Attaching goes through the same order of versions. Once 35 is found running, the next
        // call already opens the database on it, with no create in between.
        AccessRun e(Rows{{"x", "y"}});
        e.writer->UseCurrentInstance = true;
        e.server->Running.insert("DAO.DBEngine.35");
        e.Run();
        EXPECT_EQ(e.server->Calls[0], "attach DAO.DBEngine.36 -> none");
        EXPECT_EQ(e.server->Calls[1], "attach DAO.DBEngine.35");
        EXPECT_EQ(e.server->Calls[2].rfind("call DBEngine35.OpenDatabase", 0), 0u);
    }
    {
        // A fixed version has no fallback: although only 35 is unavailable, the export fails and
        // the server's own text reaches the message box.
        AccessRun e(Rows{{"x", "y"}});
        e.writer->MSAccessVersion = avAccess97;
        e.server->Unavailable["DAO.DBEngine.35"] = "Klasse nicht registriert.";
        e.Run();
        EXPECT_EQ(e.writer->ExportState, xsFailed);
        EXPECT_EQ(e.desktop.Boxes().at(0).text,
                  "Fehler beim Datenexport.: Klasse nicht registriert.");
    }
}

TEST(AccessAutomation, ValuesByFieldKind) {
    AccessRun e;
    auto& server = e.server;
    auto& source = e.source;
    auto& access = *e.writer;
    e.Run();
    // The writes come record by record in field order, so with seven fields index 4 is DAY and
    // index 6 is NOTE of the first record. The expected date is read from the table after the run,
    // which matches only if the table then stands on a record with that same date.
    const auto values = server->Matching("put DBEngine36.OpenDatabase(\"" + access.FileName +
                                         "\").OpenRecordset(\"Shop\", 1, 0, 2).Fields(");
    ASSERT_GE(values.size(), 7u);
    // Record 1: the date goes through the standard date-time text, the memo as text.
    EXPECT_THAT(values[4], ::testing::EndsWith(
                               ".Value := \"" +
                               DateTimeToStr(source.Table.FieldByName("DAY").AsDateTime()) + "\""));
    EXPECT_THAT(values[6], ::testing::HasSubstr(".Value := \""));
    EXPECT_EQ(access.ExportState, xsDone);
}

} // namespace
