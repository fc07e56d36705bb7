/*
 * Checks the exact bytes that the text writer and the clipboard writer produce from small tables.
 * A test builds a WriterRun, sets options on its writer, runs it and compares the resulting file
 * or clipboard with a literal. Several tests run the same writer twice with one option changed, so
 * they also show that a run leaves nothing behind that would alter the next. Letters outside ASCII
 * are written as byte escapes, which keeps the expected bytes independent of the encoding of the
 * source.
 */
#include "export/engine/Tarvex2CLP.h"
#include "export/engine/Tarvex2TXT.h"
#include "support/ExportRun.h"

#include <gtest/gtest.h>

using namespace velquin;
using namespace velquin::test;

namespace {

// No text qualifier is set here, so a comma, a semicolon and a quote pass through unchanged. The
// empty middle value still gets its tab, which keeps the third value in its column.
TEST(TextWriter, WritesOneTabSeparatedCrLfLinePerRecord) {
    WriterRun<TTarvexToText> e("Export.TXT", 3, {{"a", "b", "c"}, {"M\xFCller", "", "x;y,z\"q"}});
    EXPECT_EQ(e.Run(), "a\tb\tc\r\nM\xFCller\t\tx;y,z\"q\r\n");
    EXPECT_EQ(e.writer.ExportState, xsDone);
    ASSERT_EQ(e.desktop.Boxes().size(), 1u);
    EXPECT_EQ(e.desktop.Boxes()[0].text,
              "Der Datenexport in die Datei " + e.writer.FileName + " wurde erfolgreich beendet.");
    EXPECT_EQ(e.desktop.Cursor(), crDefault);
    EXPECT_EQ(e.writer.Columns.Count(), 0); // columns taken from the grid are gone again
}

TEST(TextWriter, HeaderFooterTitleAndBlankRowPlacement) {
    WriterRun<TTarvexToText> e("Export.TXT", 3, {{"1", "2", "3"}});
    e.writer.Header.Add("Kopf");
    e.writer.Footer.Add("Fuss");
    e.writer.AddTitle = true;
    EXPECT_EQ(e.Run(), "Kopf\r\nF1\tF2\tF3\r\n1\t2\t3\r\nFuss\r\n");
    // The second run differs from the first by one empty line between the titles and the first
    // record; header, titles and footer come out once again, not twice.
    e.writer.Options.Include(soBlankRowAfterCaptions);
    EXPECT_EQ(e.Run(), "Kopf\r\nF1\tF2\tF3\r\n\r\n1\t2\t3\r\nFuss\r\n");
}

TEST(TextWriter, FixedWidthPadsAndKeepsLongValuesWhole) {
    WriterRun<TTarvexToText> e("Export.TXT", 3, {{"abc", "12345678901234567890", "z"}});
    // The columns are padded to 15 characters here: 12 blanks follow "abc" and 14 follow "z". The
    // 20 digits are longer than that and are kept whole, so the line no longer aligns but loses no
    // data.
    e.writer.Fixed = true;
    EXPECT_EQ(e.Run(), "abc            \t12345678901234567890\tz              \r\n");
}

// Width counts the value before quoting: "Müller" is padded to 8 characters and takes 10 with its
// quotes. The second name is longer than 8, so it is not cut, and the quotes inside it are
// doubled. Numbers are padded on the left and stay unquoted, and in the last record both columns
// are filled with blanks.
TEST(TextWriter, FixedWidthRightAlignsNumbersAndQuotesAfterPadding) {
    WriterRun<TTarvexToText> run("t.txt");
    FillTypedTable(run.source.Table);
    TTarvexToText& t = run.writer;
    t.Options.Exclude(soShowMessage);
    auto& id = t.Columns.Add();
    id.FieldName = "ID";
    id.Width = 5;
    auto& name = t.Columns.Add();
    name.FieldName = "NAME";
    name.Width = 8;
    t.Fixed = true;
    t.TextQualifier = '"';
    t.Execute();
    // The literal is split after \xDF because a hex escape takes in every hex digit that follows,
    // and the next letter is an "e".
    EXPECT_EQ(ReadFile(t.FileName), "    1\t\"M\xFCller  \"\r\n"
                                    "  -20\t\"Stra\xDF"
                                    "e \"\"B\"\"; 7\"\r\n"
                                    "     \t\"        \"\r\n");
    EXPECT_EQ(t.Columns.Count(), 2); // given columns stay
}

TEST(TextWriter, QualifyingRules) {
    struct Case {
        TTarvexTextQualifying mode;
        const char* expected;
    };
    // The record holds the integer 1 and the string "a". tqAny quotes both, tqStringOnly just the
    // string, and tqNoNumber the integer while the string stays bare.
    const Case cases[] = {
        {tqAny, "\"1\"\t\"a\"\r\n"},
        {tqStringOnly, "1\t\"a\"\r\n"},
        {tqNoNumber, "\"1\"\ta\r\n"},
    };
    for (const auto& c : cases) {
        WriterRun<TTarvexToText> run("q.txt");
        run.source.Table.FieldDefs.Add("N", ftInteger);
        run.source.Table.FieldDefs.Add("S", ftString, 5);
        run.source.Table.CreateDataSet();
        run.source.Table.Append();
        run.source.Table.Fields(0).SetAsInteger(1);
        run.source.Table.Fields(1).SetAsString("a");
        run.source.Table.Post();
        TTarvexToText& t = run.writer;
        t.TextQualifier = '"';
        t.TextQualifying = c.mode;
        t.Execute();
        EXPECT_EQ(ReadFile(t.FileName), c.expected) << c.mode;
    }
}

TEST(TextWriter, LayoutsNumberRowsAndColumns) {
    // Each record becomes a column here. "a" and "b" belong to column 0 of two, so a tab follows
    // both; "c" and "d" belong to the last column and get none.
    WriterRun<TTarvexToText> reversed("Export.TXT", 2, {{"a", "b"}, {"c", "d"}});
    reversed.writer.Layout = elReversedColumnar;
    // Cells come out in call order, record by record; the separator test
    // looks at the column number, which here is the record's.
    EXPECT_EQ(reversed.Run(), "a\tb\t\r\ncd\r\n");
    // The tabular form writes a line per field, with the field's title first and its value after
    // the tab.
    WriterRun<TTarvexToText> tabular("Export.TXT", 2, {{"a", "b"}});
    tabular.writer.Layout = elTabularForm;
    EXPECT_EQ(tabular.Run(), "F1\ta\r\nF2\tb\r\n");
}

TEST(TextWriter, MergeAppendsToAnExistingFile) {
    WriterRun<TTarvexToText> e("Export.TXT", 3, {{"1", "2", "3"}});
    e.writer.Header.Add("H");
    // With merging the new output, header included, follows the old content.
    WriteFile(e.writer.FileName, "old\r\n");
    e.writer.Options.Include(soMergeData);
    EXPECT_EQ(e.Run(), "old\r\nH\r\n1\t2\t3\r\n");
    // By now the file holds the merged text. Without the option the next run replaces it
    // completely, so "old" is gone.
    e.writer.Options.Exclude(soMergeData);
    EXPECT_EQ(e.Run(), "H\r\n1\t2\t3\r\n");
}

// Five records at two a file give parts of 2, 2 and 1, with header and footer repeated in each.
// Run returns the first part, which keeps the plain name.
TEST(TextWriter, RowsPerFileNumbersThePartsAndRepeatsHeaders) {
    WriterRun<TTarvexToText> e("Export.TXT", 1, {{"1"}, {"2"}, {"3"}, {"4"}, {"5"}});
    e.writer.Header.Add("H");
    e.writer.Footer.Add("F");
    e.writer.RowsPerFile = 2;
    std::vector<int> numbers;
    // The handler leaves the name as it is, so the numbered defaults are used. It is asked once
    // per part, starting with 0.
    e.writer.OnGetFileName = [&](TTarvexCustomBaseComponent&, int n, std::string&) {
        numbers.push_back(n);
    };
    EXPECT_EQ(e.Run(), "H\r\n1\r\n2\r\nF\r\n");
    EXPECT_EQ(ReadFile(e.dir / "Export001.TXT"), "H\r\n3\r\n4\r\nF\r\n");
    EXPECT_EQ(ReadFile(e.dir / "Export002.TXT"), "H\r\n5\r\nF\r\n");
    EXPECT_EQ(numbers, (std::vector<int>{0, 1, 2}));
    // The number has at least three digits and goes before the extension. In the next line the dot
    // belongs to the folder, so it is not taken for an extension and 007 goes at the end.
    EXPECT_EQ(TTarvexToCellFile::PartFileName("export/Export.TXT", 100), "export/Export100.TXT");
    EXPECT_EQ(TTarvexToCellFile::PartFileName("ex.port/Export", 7), "ex.port/Export007");
}

// The same letters have different byte values in the two character sets: \xE4 becomes \x84 and
// \xC4 becomes \x8E. The header has to be converted as well as the records, or one file would mix
// both sets.
TEST(TextWriter, OemCharacterSetConvertsEveryText) {
    WriterRun<TTarvexToText> e("Export.TXT", 1, {{"\xE4\xF6\xFC"}});
    e.writer.Header.Add("\xC4");
    e.writer.CharacterSet = csASCII_MSDOS;
    EXPECT_EQ(e.Run(), "\x8E\r\n\x84\x94\x81\r\n");
}

TEST(TextWriter, DefaultFileNameAndExtensions) {
    TTarvexToText t;
    EXPECT_EQ(std::filesystem::path(t.FileName).filename(), "Tarvex.TXT");
    EXPECT_EQ(t.ExportType(), etText);
    TTarvexToClipboard c;
    EXPECT_EQ(std::filesystem::path(c.FileName).filename(), "Tarvex");
    t.FileName = "export/Export.abc";
    // Changing the table type swaps the extension and leaves the folder and base name alone.
    t.SetTableType(etDBase);
    EXPECT_EQ(t.FileName, "export/Export.DBF");
}

TEST(ClipboardWriter, PutsTheTextOnTheClipboardAndDeletesItsFile) {
    WriterRun<TTarvexToClipboard> run("Export.clip");
    FillResultTable(run.source.Table, 2, {{"a", "b"}, {"c", "d"}});
    TTarvexToClipboard& c = run.writer;
    // ClipboardText() returns a reference, so the test can put text there first. A plain run
    // replaces it, while the run with soMergeData further down adds to it.
    run.desktop.ClipboardText() = "vorher\r\n";
    c.Execute();
    EXPECT_EQ(run.desktop.ClipboardText(), "a\tb\r\nc\td\r\n");
    EXPECT_FALSE(std::filesystem::exists(c.FileName));
    EXPECT_EQ(run.desktop.Boxes().back().text,
              "Der Datenexport in die Datei " + c.FileName + " wurde erfolgreich beendet.");
    run.desktop.ClipboardText() = "vorher\r\n";
    c.Options.Include(soMergeData);
    c.Execute();
    EXPECT_EQ(run.desktop.ClipboardText(), "vorher\r\na\tb\r\nc\td\r\n");
}

// The error ends up in ExportState and in the message box, where the reason follows the general
// failure text; it does not escape from Execute.
TEST(ClipboardWriter, AnUnreachableClipboardFailsTheExport) {
    WriterRun<TTarvexToClipboard> run("Export.clip");
    run.desktop.ClipboardReachable = false;
    FillResultTable(run.source.Table, 1, {{"a"}});
    TTarvexToClipboard& c = run.writer;
    c.Execute();
    EXPECT_EQ(c.ExportState, xsFailed);
    EXPECT_EQ(run.desktop.Boxes().back().text,
              "Fehler beim Datenexport.: Die Zwischenablage ist nicht erreichbar.");
}

} // namespace
