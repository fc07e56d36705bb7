/*
 * Checks the table writer by the type of table it is told to produce. Each export runs through a
 * WriterRun, which supplies a source table, a folder and the message box texts that failures are
 * compared with. Paradox tables refuse field types they cannot hold, dBase tables must equal the
 * output of the dBase writer, and text tables are compared byte by byte. Appending to an existing
 * table is tried where it is refused and where a value does not convert.
 */
#include "DbsSupport.h"
#include "export/formats/Tarvex2BDE.h"
#include "export/formats/Tarvex2DBF.h"
#include "platform/Cp1252Literal.h"

#include <gtest/gtest.h>

using namespace velquin;
using namespace velquin::test;

namespace {

// The type supplies the extension just when the name has none: Export.dat keeps its own although
// the type is ttParadox.
TEST(TableLayer, FileNameByType) {
    struct Case {
        const char* name;
        TTableType type;
        const char* file;
    };
    const Case cases[] = {
        {"export/Export", ttParadox, "export/Export.DB"},
        {"export/Export", ttDefault, "export/Export.DB"},
        {"export/Export", ttDBase, "export/Export.DBF"},
        {"export/Export", ttFoxPro, "export/Export.DBF"},
        {"export/Export", ttASCII, "export/Export.TXT"},
        {"export/Export.dat", ttParadox, "export/Export.dat"},
    };
    for (const auto& c : cases) {
        TTable t;
        t.TableName = c.name;
        t.TableType = c.type;
        EXPECT_EQ(t.FileName(), c.file);
    }
    TTarvexToBDE bde;
    // The last 10 characters are the default name; the folder before it is left open.
    EXPECT_EQ(bde.FileName.substr(bde.FileName.size() - 10), "/Tarvex.DB");
    TTarvexToBDE copy;
    bde.TableType = ttASCII;
    // Assign must carry the table type over too, not just what the writers have in common.
    copy.Assign(bde);
    EXPECT_EQ(copy.TableType, ttASCII);
}

TEST(TableLayer, TypesAParadoxTableCannotHold) {
    WriterRun<TTarvexToBDE> e("typed");
    FillTypedTable(e.source.Table);
    e.writer.TableType = ttParadox;
    e.writer.Execute();
    EXPECT_EQ(e.writer.ExportState, xsFailed);
    EXPECT_EQ(e.LastBox(), "Fehler beim Datenexport.: Das Feld NOTE hat den Typ Memo, den eine "
                           "Paradox-Tabelle hier nicht aufnehmen kann.");
    EXPECT_FALSE(std::filesystem::exists(e.dir / "typed.DB")); // refused before creating

    WriterRun<TTarvexToBDE> none("none");
    // The engine has no columns, so the writer finds no field definitions to create a table from
    // and must say so, naming the file.
    none.writer.ColumnSource = csDataEngine;
    TTarvexCustomDataEngine engine;
    none.writer.DataEngine = &engine;
    none.writer.Execute();
    EXPECT_EQ(none.LastBox(), "Fehler beim Datenexport.: " + (none.dir / "none.DB") +
                                  ": Für die Tabelle sind keine Felddefinitionen vorhanden"_cp1252);
}

TEST(TableLayer, DBaseTablesAreTheDBaseWritersFiles) {
    WriterRun<TTarvexToBDE> bde("typed");
    FillTypedTable(bde.source.Table);
    bde.writer.TableType = ttDBase;
    bde.writer.Execute();
    ASSERT_EQ(bde.writer.ExportState, xsDone) << bde.LastBox();
    std::string written = ReadFile(bde.dir / "typed.DBF");

    // There is no appending to a dBase table.
    bde.writer.FileName = bde.dir / "typed.DBF";
    // Merging asks the writer to append to the file from the first run. It must refuse and leave
    // that file's bytes as they were.
    bde.writer.Options.Include(soMergeData);
    bde.writer.Execute();
    EXPECT_EQ(bde.LastBox(), "Fehler beim Datenexport.: " + (bde.dir / "typed.DBF") +
                                 ": An eine bestehende dBase- oder Texttabelle kann nicht "
                                 "angefügt werden"_cp1252);
    EXPECT_EQ(ReadFile(bde.dir / "typed.DBF"), written);

    WriterRun<TTarvexToDBF> dbf("typed.dbf");
    FillTypedTable(dbf.source.Table);
    std::string expected = dbf.Run();
    // Guards the replace below, which throws if its start lies past the end of the string.
    ASSERT_GE(written.size(), 4u);
    // Bytes 1 to 3 are taken from the other file, since two runs on either side of midnight would
    // differ there.
    written.replace(1, 3, expected.substr(1, 3)); // the export date
    EXPECT_EQ(written, expected);
}

TEST(TableLayer, TextTables) {
    WriterRun<TTarvexToBDE> e("shop");
    FillTypedTable(e.source.Table);
    e.writer.TableType = ttASCII;
    e.writer.Columns.Add().FieldName = "ID";
    e.writer.Columns.Add().FieldName = "PRICE";
    e.writer.Columns.Add().FieldName = "NAME";
    // Index 2 is NAME. A hidden column is left out altogether, so each row below has three values
    // and no empty place for it.
    e.writer.Columns[2].Visible = false;
    e.writer.Columns.Add().FieldName = "DAY";
    e.writer.Execute();
    ASSERT_EQ(e.writer.ExportState, xsDone) << e.LastBox();
    // There is no heading row. Each value is quoted, which keeps the decimal comma of 12,5 apart
    // from the separating commas, and nulls become empty quotes.
    EXPECT_EQ(ReadFile(e.dir / "shop.TXT"), "\"1\",\"12,5\",\"07.03.2026\"\r\n"
                                            "\"-20\",\"1234,56\",\"31.12.1999\"\r\n"
                                            "\"\",\"\",\"\"\r\n");
}

// The first export creates a table with one smallint field N holding 1; the two runs in the loop
// then try to append to it.
TEST(TableLayer, ValueThatDoesNotConvertStopsTheExport) {
    WriterRun<TTarvexToBDE> e("t.DB");
    auto& t = e.source.Table;
    t.FieldDefs.Add("N", ftSmallint);
    t.CreateDataSet();
    t.Append();
    t.Fields(0).SetAsInteger(1);
    t.Post();
    e.writer.Execute();
    ASSERT_EQ(e.writer.ExportState, xsDone) << e.LastBox();

    // Appended by position: a text that is no number, a number too large.
    for (const char* value : {"x", "40000"}) {
        WriterRun<TTarvexToBDE> more("unused");
        // The source field is called S and the table's field N: they are matched by place, not by
        // name. The text "40000" converts to a number but is above 32767, the largest smallint, so
        // it fails later than "x" and with another message.
        more.source.Table.FieldDefs.Add("S", ftString, 10);
        more.source.Table.CreateDataSet();
        more.source.Table.Append();
        more.source.Table.Fields(0).SetAsString(value);
        more.source.Table.Post();
        more.writer.FileName = e.writer.FileName;
        more.writer.Options.Include(soMergeData);
        more.writer.Execute();
        EXPECT_EQ(more.writer.ExportState, xsFailed);
        EXPECT_EQ(more.LastBox(), value[0] == 'x'
                                      ? "Fehler beim Datenexport.: 'x' ist kein gültiger "
                                        "Gleitkommawert"_cp1252
                                      : "Fehler beim Datenexport.: Der Wert 40000 passt nicht in "
                                        "das Feld N.");
    }
}

} // namespace
