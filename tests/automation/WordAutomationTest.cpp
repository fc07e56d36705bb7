/*
 * Checks the Word export by the automation calls it makes, not by a document. A test fills a
 * WordRun with rows, sets up its writer, calls Run and then compares the whole trace or the
 * records that start with a given prefix. The record is ordered, so several tests rely on
 * positions in it. What the writer does to Word when it is destroyed shows only after
 * writer.reset(), while the run and its recording server are still alive.
 */
#include "RecordingServer.h"
#include "export/automation/Tarvex2OLE.h"
#include "support/TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace velquin;
using namespace velquin::test;
using ::testing::ElementsAre;

namespace {

// The document export; a new document's content ends at position 1, as an
// empty document's does.
struct WordRun : AutomationRun<TTarvexToWord> {
    // The answer is keyed by the member, so it serves the End of whatever range is asked. Without
    // it End would return another recorded object instead of a number.
    explicit WordRun(const Rows& rows, int fields = 2) : AutomationRun("Export.DOC", rows, fields) {
        server->Answers["End"] = OleVariant(1);
    }
};

// Holds only for a table of two rows and two columns placed at the start of the document. The
// inner Range(0, 0) is there because an object passed as an argument is shown by its own
// expression.
const std::string kTable = "Word.ActiveDocument.Range.Tables.Add(Range:=Word.ActiveDocument.Range("
                           "0, 0), NumRows:=2, NumColumns:=2)";

// The records of one filled table cell in the grid's font (black) and
// colour (white).
std::string Cell(int row, int col, const std::string& text) {
    const std::string range =
        kTable + ".Cell(" + std::to_string(row) + ", " + std::to_string(col) + ").Range";
    // Cutting the six characters of ".Range" gives the record of fetching the cell itself. Font is
    // fetched anew for colour and for name, and the whole text is compared, so the order and the
    // repeats here must match the writer's calls.
    return "call " + range.substr(0, range.size() - 6) + "\n" + "call " + range + "\n" + "call " +
           range + ".ParagraphFormat\n" + "put " + range + ".ParagraphFormat.Alignment := 0\n" +
           "call " + range + ".Font\n" + "put " + range + ".Font.ColorIndex := 1\n" + "call " +
           range + ".Font\n" + "put " + range + ".Font.Name := \"MS Sans Serif\"\n" + "put " +
           range + ".HighlightColorIndex := 8\n" + "call " + range + ".InsertAfter(\"" + text +
           "\")\n";
}

// Cell (1, 2) is missing from the expected calls because its value is empty. The columns have no
// width set and get 60 points, which at the 4 points a character seen in the tests below is 15
// characters.
TEST(WordAutomation, TheApplicationsExportCallByCall) {
    WordRun e(Rows{{"a", ""}, {"M\xFCller", "7"}});
    EXPECT_EQ(e.Run(), R"(create Word.Application
put Word.Visible := True
call Word.Documents
call Word.Documents.Add
call Word.ActiveDocument
call Word.ActiveDocument.Content
call Word.ActiveDocument.Content.End
call Word.ActiveDocument.Range(0, 0)
call Word.ActiveDocument.Range
call Word.ActiveDocument.Range.Tables
call Word.ActiveDocument.Range.Tables.Add(Range:=Word.ActiveDocument.Range(0, 0), NumRows:=2, NumColumns:=2)
call Word.ActiveDocument.Range.Tables.Add(Range:=Word.ActiveDocument.Range(0, 0), NumRows:=2, NumColumns:=2).Columns
call Word.ActiveDocument.Range.Tables.Add(Range:=Word.ActiveDocument.Range(0, 0), NumRows:=2, NumColumns:=2).Columns.Item(1)
call Word.ActiveDocument.Range.Tables.Add(Range:=Word.ActiveDocument.Range(0, 0), NumRows:=2, NumColumns:=2).Columns.Item(1).SetWidth(60, 0)
call Word.ActiveDocument.Range.Tables.Add(Range:=Word.ActiveDocument.Range(0, 0), NumRows:=2, NumColumns:=2).Columns
call Word.ActiveDocument.Range.Tables.Add(Range:=Word.ActiveDocument.Range(0, 0), NumRows:=2, NumColumns:=2).Columns.Item(2)
call Word.ActiveDocument.Range.Tables.Add(Range:=Word.ActiveDocument.Range(0, 0), NumRows:=2, NumColumns:=2).Columns.Item(2).SetWidth(60, 0)
)" + Cell(1, 1, "a") +
                           Cell(2, 1,
                                "M\xFC"
                                "ller") +
                           Cell(2, 2, "7") +
                           R"(call Word.ActiveDocument.SaveAs("<dir>/.Export.DOC.XXXXXX")
call Word.ActiveDocument.Close
)");
    EXPECT_EQ(e.writer->ExportState, xsDone);
    // Run's trace ends with Close: Word stays open for as long as the writer lives, and only
    // destroying the writer quits it.
    e.writer.reset();
    EXPECT_EQ(e.server->Calls.back(), "call Word.Quit");
}

// One data row and NumRows:=2: the title row is counted into the table, and the data moves to row
// 2.
TEST(WordAutomation, HeaderLinesAreParagraphsBeforeTheTableAndTitlesItsFirstRow) {
    WordRun e(Rows{{"1", "2"}});
    e.writer->Header = {"Kopf 1", "Kopf 2"};
    e.writer->Footer = {"Fu\xDF"};
    e.writer->AddTitle = true;
    e.writer->Columns.Add().FieldName = "F1";
    e.writer->Columns[0].Title.Caption = "Nummer";
    e.writer->Columns[0].Title.Alignment = taCenter;
    e.writer->Columns[0].Width = 12;
    e.writer->Columns.Add().FieldName = "F2";
    e.writer->Columns[1].Alignment = taRightJustify;
    e.Run();
    const std::string doc = "Word.ActiveDocument.Range";
    const std::string table = doc + ".Tables.Add(Range:=Word.ActiveDocument.Range(0, 0), "
                                    "NumRows:=2, NumColumns:=2)";
    // The prefix catches only text put into the document's own range. Inserts into cells go on
    // with ".Tables" after "Range" and so don't match.
    EXPECT_THAT(
        e.server->Matching("call " + doc + ".Insert"),
        ElementsAre(
            "call " + doc + ".InsertAfter(\"Kopf 1\")", "call " + doc + ".InsertParagraphAfter",
            "call " + doc + ".InsertAfter(\"Kopf 2\")", "call " + doc + ".InsertParagraphAfter",
            "call " + doc + ".InsertAfter(\"Fu\xDF\")", "call " + doc + ".InsertParagraphAfter"));
    EXPECT_THAT(e.server->Matching("call " + table + ".Cell(1, 1).Range.InsertAfter"),
                ElementsAre("call " + table + ".Cell(1, 1).Range.InsertAfter(\"Nummer\")"));
    EXPECT_THAT(e.server->Matching("call " + table + ".Cell(2, 1).Range.InsertAfter"),
                ElementsAre("call " + table + ".Cell(2, 1).Range.InsertAfter(\"1\")"));
    // Title alignment centred, the second column right; widths in points.
    EXPECT_THAT(e.server->Matching("put " + table + ".Cell(1, 1).Range.Para"),
                ElementsAre("put " + table + ".Cell(1, 1).Range.ParagraphFormat.Alignment := 1"));
    EXPECT_THAT(e.server->Matching("put " + table + ".Cell(2, 2).Range.Para"),
                ElementsAre("put " + table + ".Cell(2, 2).Range.ParagraphFormat.Alignment := 2"));
    // 12 characters at 4 points each make 48.
    EXPECT_THAT(e.server->Matching("call " + table + ".Columns.Item(1).SetWidth"),
                ElementsAre("call " + table + ".Columns.Item(1).SetWidth(48, 0)"));
    // The second column was added without a width, and 0 is passed on as it is.
    EXPECT_THAT(e.server->Matching("call " + table + ".Columns.Item(2).SetWidth"),
                ElementsAre("call " + table + ".Columns.Item(2).SetWidth(0, 0)"));
    // The footer paragraph comes after the cells, before the document is saved.
    const auto& calls = e.server->Calls;
    // Counted from the end: Close is last, SaveAs before it, and the footer's paragraph third.
    // Quit isn't there yet, as the writer still exists.
    EXPECT_EQ(calls[calls.size() - 3], "call " + doc + ".InsertParagraphAfter");
    EXPECT_EQ(calls[calls.size() - 2],
              "call Word.ActiveDocument.SaveAs(\"" + e.SavedAs() + "\")");
}

// The server isn't reset between the runs, so the counts cover both: one start and one Visible,
// but a document and a save for each run.
TEST(WordAutomation, ASecondExportReusesTheWordItStartedAndQuitsItOnce) {
    WordRun e(Rows{{"x", "y"}});
    e.Run();
    e.Run();
    EXPECT_EQ(e.server->Matching("create").size(), 1u);
    EXPECT_EQ(e.server->Matching("call Word.Documents.Add").size(), 2u);
    EXPECT_EQ(e.server->Matching("put Word.Visible").size(), 1u);
    EXPECT_EQ(e.server->Matching("call Word.ActiveDocument.SaveAs").size(), 2u);
    EXPECT_TRUE(e.server->Matching("call Word.Quit").empty());
    e.writer.reset();
    EXPECT_EQ(e.server->Matching("call Word.Quit").size(), 1u);
}

// Running must hold the identifier, or GetActiveObject finds nothing to attach to. The writer is
// destroyed before the check, since a Quit would be recorded only then.
TEST(WordAutomation, AnAttachedWordIsNeverQuit) {
    WordRun e(Rows{{"x", "y"}});
    e.writer->UseCurrentInstance = true;
    e.server->Running.insert("Word.Application");
    e.Run();
    e.writer.reset();
    EXPECT_EQ(e.server->Calls[0], "attach Word.Application");
    EXPECT_TRUE(e.server->Matching("call Word.Quit").empty());
}

TEST(WordAutomation, MergeOpensTheDocumentATemplateOpensTheTemplate) {
    WordRun e(Rows{{"x", "y"}});
    e.writer->TemplateFile = "/vorlagen/Brief.dot";
    e.Run();
    // Index 3 follows create, Visible and the fetch of Word.Documents.
    EXPECT_EQ(e.server->Calls[3], "call Word.Documents.Open(\"/vorlagen/Brief.dot\")");
    // Puts a document at the target for the second run to merge into. TemplateFile is still set
    // then, so the last Open also shows that merging takes precedence over the template.
    WriteFile(e.writer->FileName, "old");
    e.writer->Options.Include(soMergeData);
    e.Run();
    EXPECT_EQ(e.server->Matching("call Word.Documents.Open").back(),
              "call Word.Documents.Open(\"" + e.writer->FileName + "\")");
}

TEST(WordAutomation, EmptyValuesLeaveTheirCellsUntouched) {
    WordRun e(Rows{{"", ""}, {"", "z"}});
    e.Run();
    EXPECT_THAT(e.server->Matching("call " + kTable + ".Cell("),
                ::testing::Each(::testing::StartsWith("call " + kTable + ".Cell(2, 2)")));
    // Each also passes on an empty list, so this count proves that the one filled cell was
    // written.
    EXPECT_EQ(e.server->Matching("call " + kTable + ".Cell(2, 2).Range.InsertAfter").size(), 1u);
}

// Width 80 is cut to 50 and 50 stays, so both columns get 50 * 4 = 200 points. Byte 0x80, the euro
// sign in Windows-1252, comes out as "?", while the umlaut survives.
TEST(WordAutomation, ColumnWidthsCappedAtFiftyCharactersAndMsDosTextAsAnsi) {
    WordRun e(Rows{{"M\xFCller \x80", "x"}});
    e.writer->CharacterSet = csASCII_MSDOS;
    for (int i = 0; i < 2; ++i) {
        auto& c = e.writer->Columns.Add();
        c.FieldName = "F" + std::to_string(i + 1);
        c.Width = i == 0 ? 80 : 50;
    }
    e.Run();
    EXPECT_THAT(e.server->Matching("call Word.ActiveDocument.Range.Tables.Add("),
                ::testing::Contains(::testing::EndsWith(".Columns.Item(1).SetWidth(200, 0)")));
    EXPECT_THAT(e.server->Matching("call Word.ActiveDocument.Range.Tables.Add("),
                ::testing::Contains(::testing::EndsWith(".Columns.Item(2).SetWidth(200, 0)")));
    // The document takes ANSI text: the characters the MS-DOS page holds.
    EXPECT_THAT(e.server->Matching("call Word.ActiveDocument.Range.Tables.Add("),
                ::testing::Contains(::testing::EndsWith(".InsertAfter(\"M\xFCller ?\")")));
}

// With no rows no table is requested, yet the export counts as done and the document is saved.
TEST(WordAutomation, AnEmptyExportSavesTheDocumentWithoutATable) {
    WordRun e(Rows{});
    e.writer->Header = {"Keine Daten"};
    e.Run();
    EXPECT_EQ(e.writer->ExportState, xsDone);
    EXPECT_TRUE(e.server->Matching("call Word.ActiveDocument.Range.Tables").empty());
    EXPECT_EQ(e.server->Matching("call Word.ActiveDocument.SaveAs").size(), 1u);
}

TEST(WordAutomation, ServerErrorsFailTheExport) {
    WordRun e(Rows{{"x", "y"}});
    // Keyed by the member, this would fail Tables.Add too, but Documents.Add comes first and ends
    // the export.
    e.server->Failures["Add"] = "Word kann kein neues Dokument anlegen.";
    e.Run();
    EXPECT_EQ(e.writer->ExportState, xsFailed);
    EXPECT_EQ(e.desktop.Boxes().at(0).text,
              "Fehler beim Datenexport.: Word kann kein neues Dokument anlegen.");
}

// Only exact colours have an index: orange and 0xFF0001, one step from blue, give 0. The system
// colours for window text and window are expected to give the indexes of black and white.
TEST(WordAutomation, ColourIndexTable) {
    const std::pair<TColor, int> cases[] = {
        {clBlack, 1}, {clMaroon, 13}, {clRed, 6},        {clGreen, 11},  {clOlive, 14},
        {clLime, 4},  {clYellow, 7},  {clNavy, 9},       {clPurple, 12}, {clTeal, 10},
        {clGray, 15}, {clSilver, 16}, {clBlue, 2},       {clFuchsia, 5}, {clAqua, 3},
        {clWhite, 8}, {0x0080FF, 0},  {clWindowText, 1}, {clWindow, 8},  {0x00FF0000 | 1, 0}};
    for (const auto& [color, index] : cases)
        EXPECT_EQ(WordColorIndex(color), index) << std::hex << color;
}

// Only F1 gets a column, so the table has one column although the rows hold two fields.
TEST(WordAutomation, FontStylesAndColoursOfACell) {
    WordRun e(Rows{{"x", "y"}});
    auto& c = e.writer->Columns.Add();
    c.FieldName = "F1";
    c.Font.Style = TFontStyles(fsBold).Include(fsItalic).Include(fsUnderline);
    c.Font.Color = 0x0080FF; // orange: no colour index
    c.Color = clYellow;
    e.Run();
    // kTable is for two columns, so it is cut before its row count and finished with the size of
    // this table.
    const std::string range =
        kTable.substr(0, kTable.find("NumRows")) + "NumRows:=1, NumColumns:=1).Cell(1, 1).Range";
    // The list is complete and in call order. It has no Font.ColorIndex, because orange has index
    // 0 and the font colour is then left alone; yellow has index 7 and is set as the highlight.
    EXPECT_THAT(e.server->Matching("put " + range),
                ElementsAre("put " + range + ".Bold := 1", "put " + range + ".Italic := 1",
                            "put " + range + ".Underline := 1",
                            "put " + range + ".ParagraphFormat.Alignment := 0",
                            "put " + range + ".Font.Name := \"MS Sans Serif\"",
                            "put " + range + ".HighlightColorIndex := 7"));
}

} // namespace
