/*
 * Runs the workbook export against a recording server that plays Excel and logs each call,
 * property read and property write as a line of text. An export starts or attaches to the
 * application, adds or opens a workbook, names the sheet, formats the columns, writes the rows,
 * saves under a temporary name, closes and quits. The tests compare the whole log once and
 * afterwards pick lines by their beginning with Matching. Options, answers and failures have to be
 * set before Run, which carries out the complete export.
 */
#include "RecordingServer.h"
#include "export/automation/Tarvex2OLE.h"
#include "platform/Cp1252Literal.h"
#include "support/TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace velquin;
using namespace velquin::test;
using ::testing::ElementsAre;

namespace {

// The workbook export; the recording server's columns start white, as a new
// worksheet's do.
struct ExcelRun : AutomationRun<TTarvexToExcel> {
    explicit ExcelRun(const Rows& rows, int fields = 2)
        : AutomationRun("Export.XLS", rows, fields) {
        // The generator text ends up as the name of the sheet.
        writer->KeyGenerator = "Velquin Version 1.0";
        // White, 0xFFFFFF. The writer reads a column's colour first and sends its own only where
        // the two differ, so a white column causes no write.
        server->Answers["Color"] = OleVariant(16777215);
    }
};

TEST(ExcelAutomation, TheApplicationsExportCallByCall) {
    ExcelRun e(Rows{{"a", "b"}, {"M\xFCller", ""}});
    // Rows are written one at a time as a range of one row, so each value is a list holding a
    // single list. With neither header nor titles the data starts at row 1. DisplayAlerts is
    // switched off only just before SaveAs. The raw string is interrupted around \xFC because
    // escapes are not read inside raw strings.
    EXPECT_EQ(e.Run(), R"(create Excel.Application
call Excel.WorkBooks
call Excel.WorkBooks.Add
call Excel.ActiveSheet
put Excel.ActiveSheet.Name := "Velquin Version 1.0"
call Excel.ActiveSheet
get Excel.ActiveSheet.Columns(1)
call Excel.ActiveSheet.Columns(1).Interior
get Excel.ActiveSheet.Columns(1).Interior.Color
call Excel.ActiveSheet.Columns(1).Font
put Excel.ActiveSheet.Columns(1).Font.Name := "MS Sans Serif"
put Excel.ActiveSheet.Columns(1).Font.Size := 8
put Excel.ActiveSheet.Columns(1).Font.Color := 0
put Excel.ActiveSheet.Columns(1).NumberFormat := "@"
put Excel.ActiveSheet.Columns(1).ColumnWidth := 15
put Excel.ActiveSheet.Columns(1).HorizontalAlignment := -4131
get Excel.ActiveSheet.Columns(2)
call Excel.ActiveSheet.Columns(2).Interior
get Excel.ActiveSheet.Columns(2).Interior.Color
call Excel.ActiveSheet.Columns(2).Font
put Excel.ActiveSheet.Columns(2).Font.Name := "MS Sans Serif"
put Excel.ActiveSheet.Columns(2).Font.Size := 8
put Excel.ActiveSheet.Columns(2).Font.Color := 0
put Excel.ActiveSheet.Columns(2).NumberFormat := "@"
put Excel.ActiveSheet.Columns(2).ColumnWidth := 15
put Excel.ActiveSheet.Columns(2).HorizontalAlignment := -4131
get Excel.ActiveSheet.Range("A1", "B1")
put Excel.ActiveSheet.Range("A1", "B1").Value := [["a", "b"]]
get Excel.ActiveSheet.Range("A2", "B2")
put Excel.ActiveSheet.Range("A2", "B2").Value := [["M)"
                       "\xFC"
                       R"(ller", ""]]
get Excel.ActiveSheet.Columns(1)
put Excel.ActiveSheet.Columns(1).Hidden := False
get Excel.ActiveSheet.Columns(2)
put Excel.ActiveSheet.Columns(2).Hidden := False
put Excel.DisplayAlerts := False
call Excel.WorkBooks.Add.SaveAs("<dir>/.Export.XLS.XXXXXX")
call Excel.WorkBooks.Add.Close
call Excel.Quit
)");
    EXPECT_EQ(e.writer->ExportState, xsDone);
    // What the application saved is renamed into place.
    EXPECT_EQ(ReadFile(e.writer->FileName), "Excel.WorkBooks.Add saved");
    // A single directory entry means that the temporary file is gone and only the finished
    // workbook is left.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(e.dir.path()), {}), 1);
}

TEST(ExcelAutomation, MergeOpensTheWorkbookAndAddsASheetNamedAfterTheGenerator) {
    ExcelRun e(Rows{{"x", "y"}});
    // The file has to exist for the merge to open it; without one the export starts a new
    // workbook, as the next test shows.
    WriteFile(e.writer->FileName, "old");
    e.writer->Options.Include(soMergeData);
    e.Run();
    // Matching compares the start of a line, so "c" selects the create and call lines and leaves
    // out get and put. The merged workbook too is saved under the temporary name, not straight
    // over the file it was opened from.
    EXPECT_THAT(e.server->Matching("c"),
                ElementsAre("create Excel.Application", "call Excel.WorkBooks",
                            "call Excel.WorkBooks.Open(\"" + e.writer->FileName + "\")",
                            "call Excel.WorkBooks.Open(\"" + e.writer->FileName + "\").Sheets",
                            "call Excel.WorkBooks.Open(\"" + e.writer->FileName + "\").Sheets.Add",
                            "call Excel.ActiveSheet", "call Excel.ActiveSheet.Columns(1).Interior",
                            "call Excel.ActiveSheet.Columns(1).Font",
                            "call Excel.ActiveSheet.Columns(2).Interior",
                            "call Excel.ActiveSheet.Columns(2).Font",
                            "call Excel.WorkBooks.Open(\"" + e.writer->FileName + "\").SaveAs(\"" +
                                e.SavedAs() + "\")",
                            "call Excel.WorkBooks.Open(\"" + e.writer->FileName + "\").Close",
                            "call Excel.Quit"));
    EXPECT_EQ(e.server->Calls[5], "put Excel.WorkBooks.Open(\"" + e.writer->FileName +
                                      "\").Sheets.Add.Name := \"Velquin Version 1.0\"");
}

TEST(ExcelAutomation, MergeWithoutAnExistingFileAndTemplateStartANewWorkbook) {
    ExcelRun e(Rows{{"x", "y"}});
    e.writer->Options.Include(soMergeData);
    e.writer->TemplateFile = "/vorlagen/Preise.xlt";
    e.Run();
    EXPECT_EQ(e.server->Calls[2], "call Excel.WorkBooks.Add(Template:=\"/vorlagen/Preise.xlt\")");
    EXPECT_EQ(e.server->Calls[4], "put Excel.ActiveSheet.Name := \"Velquin Version 1.0\"");
}

TEST(ExcelAutomation, HeaderLinesTitlesBlankRowAndFooterLines) {
    ExcelRun e(Rows{{"1", "2"}, {"3", "4"}});
    // Three header lines take rows 1 to 3, the titles row 4, the two data rows 5 and 6, and the
    // footer row 7. Header and footer also go into the page setup, where the lines are joined by
    // CR LF.
    e.writer->Header = {"Kopf 1", "Kopf 2", "Kopf 3"};
    e.writer->Footer = {"Fu\xDF"};
    e.writer->AddTitle = true;
    e.Run();
    EXPECT_THAT(e.server->Matching("put Excel.ActiveSheet.PageSetup"),
                ElementsAre("put Excel.ActiveSheet.PageSetup.LeftHeader := \"Kopf 1\r\nKopf "
                            "2\r\nKopf 3\"",
                            "put Excel.ActiveSheet.PageSetup.LeftFooter := \"Fu\xDF\""));
    // Titles take the title colour (silver) where the column is white.
    EXPECT_THAT(e.server->Matching("put Excel.ActiveSheet.Cells"),
                ElementsAre("put Excel.ActiveSheet.Cells(1, 1).Value := \"Kopf 1\"",
                            "put Excel.ActiveSheet.Cells(2, 1).Value := \"Kopf 2\"",
                            "put Excel.ActiveSheet.Cells(3, 1).Value := \"Kopf 3\"",
                            "put Excel.ActiveSheet.Cells(4, 1).Interior.Color := 12632256",
                            "put Excel.ActiveSheet.Cells(4, 1).Value := \"F1\"",
                            "put Excel.ActiveSheet.Cells(4, 2).Interior.Color := 12632256",
                            "put Excel.ActiveSheet.Cells(4, 2).Value := \"F2\"",
                            "put Excel.ActiveSheet.Cells(7, 1).Value := \"Fu\xDF\""));
    EXPECT_THAT(
        e.server->Matching("put Excel.ActiveSheet.Range"),
        ElementsAre("put Excel.ActiveSheet.Range(\"A5\", \"B5\").Value := [[\"1\", \"2\"]]",
                    "put Excel.ActiveSheet.Range(\"A6\", \"B6\").Value := [[\"3\", \"4\"]]"));

    // Clears the log so that the second run is looked at alone; the writer keeps its header,
    // footer and titles. The blank row after the titles in row 4 moves the first data row from 5
    // to 6 and the footer from 7 to 8.
    e.server->Reset();
    e.writer->Options.Include(soBlankRowAfterCaptions);
    e.Run();
    ASSERT_EQ(e.server->Matching("put Excel.ActiveSheet.Range").size(), 2u);
    EXPECT_EQ(e.server->Matching("put Excel.ActiveSheet.Range")[0],
              "put Excel.ActiveSheet.Range(\"A6\", \"B6\").Value := [[\"1\", \"2\"]]");
    EXPECT_EQ(e.server->Matching("put Excel.ActiveSheet.Cells").back(),
              "put Excel.ActiveSheet.Cells(8, 1).Value := \"Fu\xDF\"");
}

TEST(ExcelAutomation, TwentyEightColumnsGoIntoTheRangeAToAB) {
    // Column letters run out at 26 with Z, so 27 is AA and 28 is AB. This is the smallest case
    // that goes past AA.
    std::vector<std::string> row;
    for (int i = 1; i <= 28; ++i)
        row.push_back("v" + std::to_string(i));
    ExcelRun e(Rows{row}, 28);
    e.Run();
    const auto puts = e.server->Matching("put Excel.ActiveSheet.Range");
    ASSERT_EQ(puts.size(), 1u);
    // 58 is the exact length of the expected beginning, up to the blank after "v1",.
    EXPECT_EQ(puts[0].substr(0, 58),
              "put Excel.ActiveSheet.Range(\"A1\", \"AB1\").Value := [[\"v1\", ");
    EXPECT_NE(puts[0].find("\"v27\", \"v28\"]]"), std::string::npos);
}

TEST(ExcelAutomation, ColumnWidthIsCappedAtFiftyAndStylesAreSentWhenSet) {
    ExcelRun e(Rows{{"x", "y"}});
    // The first column takes the cases that change or drop something: its width of 80 is sent as
    // 50, and its white equals the sheet's colour, so no Interior line appears for it. The second
    // is yellow, sent as 65535 (0x00FFFF), because red is the lowest byte of a colour value.
    for (int i = 0; i < 2; ++i) {
        auto& c = e.writer->Columns.Add();
        c.FieldName = "F" + std::to_string(i + 1);
        c.Width = i == 0 ? 80 : 50;
        c.Alignment = i == 0 ? taRightJustify : taCenter;
        c.Color = i == 0 ? clWhite : clYellow;
        c.Font.Style = TFontStyles(fsBold).Include(fsUnderline);
    }
    e.Run();
    // Only the styles that are set produce a line: Bold and Underline appear, while nothing is
    // sent for italic.
    EXPECT_THAT(e.server->Matching("put Excel.ActiveSheet.Columns(1)"),
                ElementsAre("put Excel.ActiveSheet.Columns(1).Font.Name := \"MS Sans Serif\"",
                            "put Excel.ActiveSheet.Columns(1).Font.Size := 8",
                            "put Excel.ActiveSheet.Columns(1).Font.Color := 0",
                            "put Excel.ActiveSheet.Columns(1).Font.Bold := True",
                            "put Excel.ActiveSheet.Columns(1).Font.Underline := True",
                            "put Excel.ActiveSheet.Columns(1).NumberFormat := \"@\"",
                            "put Excel.ActiveSheet.Columns(1).ColumnWidth := 50",
                            "put Excel.ActiveSheet.Columns(1).HorizontalAlignment := -4152",
                            "put Excel.ActiveSheet.Columns(1).Hidden := False"));
    // Only the yellow column differs from the sheet's white.
    EXPECT_THAT(e.server->Matching("put Excel.ActiveSheet.Columns(2).Interior"),
                ElementsAre("put Excel.ActiveSheet.Columns(2).Interior.Color := 65535"));
    EXPECT_THAT(e.server->Matching("put Excel.ActiveSheet.Columns(2).Horiz"),
                ElementsAre("put Excel.ActiveSheet.Columns(2).HorizontalAlignment := -4108"));
}

TEST(ExcelAutomation, NumberFormatsFollowTheFieldTypesUnlessFieldMask) {
    // Uses the typed shop table rather than text rows, because the format depends on the field
    // type.
    AutomationRun<TTarvexToExcel> e("t.xls");
    auto& server = e.server;
    e.Run();
    // ID integer, NAME string, PRICE currency, WEIGHT float, DAY date, ACTIVE boolean, NOTE memo
    const auto formats = server->Matching("put Excel.ActiveSheet.Columns");
    std::vector<std::string> numberFormats;
    for (const auto& line : formats)
        if (line.find("NumberFormat") != std::string::npos)
            numberFormats.push_back(line.substr(line.find(":= ") + 3));
    // Only the integer gets a numeric format and only the date gets an empty one. Currency and
    // float columns are formatted as text, "@", just like strings.
    EXPECT_THAT(numberFormats,
                ElementsAre("\"0\"", "\"@\"", "\"@\"", "\"@\"", "\"\"", "\"@\"", "\"@\""));

    // With field masks in use the writer must leave the format alone entirely, so the whole log is
    // searched, reads included.
    server->Reset();
    e.writer->Options.Include(soFieldMask);
    e.Run();
    for (const auto& line : server->Calls)
        EXPECT_EQ(line.find("NumberFormat"), std::string::npos) << line;
}

TEST(ExcelAutomation, SaveAsArgumentsByVersion) {
    // The second text is what follows the file name in SaveAs. The automatic version passes no
    // format at all and leaves the choice to the application; versions 5 and 7 share the same
    // number.
    const std::pair<TMSExcelVersion, std::string> cases[] = {
        {evExcelAuto, ""},  {evExcel2, ", 16"}, {evExcel2FarEast, ", 27"}, {evExcel3, ", 29"},
        {evExcel4, ", 33"}, {evExcel5, ", 39"}, {evExcel7, ", 39"},        {evExcel9597, ", 43"}};
    for (const auto& [version, args] : cases) {
        ExcelRun e(Rows{{"x", "y"}});
        e.writer->ExcelVersion = version;
        e.Run();
        // Comparing with a list of one also proves that the workbook is saved exactly once.
        EXPECT_EQ(e.server->Matching("call Excel.WorkBooks.Add.SaveAs"),
                  std::vector<std::string>{"call Excel.WorkBooks.Add.SaveAs(\"" + e.SavedAs() +
                                           "\"" + args + ")"});
    }
}

TEST(ExcelAutomation, QuitOnlyForAnInstanceTheExportStarted) {
    {
        // Nothing is running, so the attempt to attach fails and the export starts its own
        // instance, which it then has to end.
        ExcelRun e(Rows{{"x", "y"}});
        e.writer->UseCurrentInstance = true;
        e.Run();
        EXPECT_EQ(e.server->Calls[0], "attach Excel.Application -> none");
        EXPECT_EQ(e.server->Calls[1], "create Excel.Application");
        EXPECT_EQ(e.server->Calls.back(), "call Excel.Quit");
    }
    {
        // An attached instance belongs to the user and must keep running, so no Quit may be sent.
        ExcelRun e(Rows{{"x", "y"}});
        e.writer->UseCurrentInstance = true;
        e.server->Running.insert("Excel.Application");
        e.writer->ActionAfterExport = aeOpenView;
        e.Run();
        EXPECT_EQ(e.server->Calls[0], "attach Excel.Application");
        EXPECT_TRUE(e.server->Matching("call Excel.Quit").empty());
        // The finished workbook is opened in the running application for the user.
        EXPECT_EQ(e.server->Calls.back(),
                  "call Excel#2.Workbooks.Open(\"" + e.writer->FileName + "\")");
        // The workbook is already shown in the application, so it must not be handed to the
        // desktop to open as well.
        EXPECT_TRUE(e.desktop.Opened().empty());
    }
}

TEST(ExcelAutomation, AServerErrorFailsTheExportAndStillQuits) {
    ExcelRun e(Rows{{"x", "y"}});
    // SaveAs is a late step, so by then the application is running, the workbook is filled and the
    // source table has been read.
    e.server->Failures["SaveAs"] = "Die Datei ist schreibgeschützt."_cp1252;
    e.Run();
    EXPECT_EQ(e.writer->ExportState, xsFailed);
    ASSERT_EQ(e.desktop.Boxes().size(), 1u);
    EXPECT_EQ(e.desktop.Boxes()[0].text,
              "Fehler beim Datenexport.: Die Datei ist schreibgeschützt."_cp1252);
    EXPECT_EQ(e.server->Calls.back(), "call Excel.Quit");
    // A failed export must still leave the source usable: the table stays open and its controls
    // are enabled again.
    EXPECT_TRUE(e.source.Table.Active());
    EXPECT_FALSE(e.source.Table.ControlsDisabled());
}

TEST(ExcelAutomation, CellParametersColoursAlignmentAndTypedText) {
    ExcelRun e(Rows{{"1,5", "a"}, {"2,5", "b"}});
    e.writer->ExportStyle.SetStyle(esBrick);
    // The parameters are references, so what the handler assigns goes back into the export of that
    // cell. The field is a pointer and is tested before use.
    e.writer->OnGetCellParams = [](TTarvexCustomBaseComponent&, TField* field, std::string&, TFont*,
                                   TAlignment& alignment, TColor&, TCellType& type) {
        if (field && field->FieldName() == "F1") {
            type = ctDouble;
            alignment = taRightJustify;
        }
    };
    e.Run();
    // The style colours the cells of row 1 and row 2 differently. Column F1 also gets its own
    // alignment per cell, because right differs from the column's default left; F2 is untouched by
    // the handler and gets only the colour.
    EXPECT_THAT(e.server->Matching("put Excel.ActiveSheet.Cells"),
                ElementsAre("put Excel.ActiveSheet.Cells(1, 1).Interior.Color := 13623263",
                            "put Excel.ActiveSheet.Cells(1, 1).HorizontalAlignment := -4152",
                            "put Excel.ActiveSheet.Cells(1, 2).Interior.Color := 13623263",
                            "put Excel.ActiveSheet.Cells(2, 1).Interior.Color := 10534847",
                            "put Excel.ActiveSheet.Cells(2, 1).HorizontalAlignment := -4152",
                            "put Excel.ActiveSheet.Cells(2, 2).Interior.Color := 10534847"));
    // As a double, the text "2,5" is sent with a decimal point as 2.5, while "b" in the other
    // column stays as it is. Index 1 is the second data row.
    EXPECT_EQ(e.server->Matching("put Excel.ActiveSheet.Range")[1],
              "put Excel.ActiveSheet.Range(\"A2\", \"B2\").Value := [[\"2.5\", \"b\"]]");
}

TEST(ExcelAutomation, AnEmptyTableStillNamesFormatsAndSavesTheSheet) {
    // No rows means that no range is written, yet the workbook is still saved and the export
    // counts as done rather than failed.
    ExcelRun e(Rows{});
    e.Run();
    EXPECT_TRUE(e.server->Matching("put Excel.ActiveSheet.Range").empty());
    EXPECT_EQ(e.server->Matching("call Excel.WorkBooks.Add.SaveAs").size(), 1u);
    EXPECT_EQ(e.writer->ExportState, xsDone);
}

TEST(ExcelAutomation, ACancelledExportSavesNothingAndKeepsTheEarlierFile) {
    ExcelRun e(Rows{{"x", "y"}, {"z", "w"}});
    WriteFile(e.writer->FileName, "earlier");
    // Aborts on the first of two rows, while the export is under way and the application is
    // already running.
    e.writer->OnProgress = [](TTarvexCustomBaseComponent&, int current, int total, bool& abort) {
        if (current == 1 && total == 2) abort = true;
    };
    e.Run();
    EXPECT_EQ(e.writer->ExportState, xsCancelled);
    EXPECT_TRUE(e.server->Matching("call Excel.WorkBooks.Add.SaveAs").empty());
    // A cancelled workbook is closed without a SaveAs, and the application is still ended.
    EXPECT_EQ(e.server->Matching("call Excel.WorkBooks.Add.Close").size(), 1u);
    EXPECT_EQ(e.server->Calls.back(), "call Excel.Quit");
    EXPECT_EQ(ReadFile(e.writer->FileName), "earlier");
    // Only the earlier file is left, so the cancelled run leaves no temporary file behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(e.dir.path()), {}), 1);
}

TEST(ExcelAutomation, TheSheetLimitsAreCheckedBeforeTheApplicationStarts) {
    // A sheet holds 65536 rows and 256 columns, so each case exceeds exactly one limit by one and
    // stays well within the other.
    const std::pair<Rows, int> cases[] = {
        {Rows(65537, {"x"}), 1}, // one row too many
        {Rows{{"x"}}, 257},      // one column too many
    };
    for (const auto& [rows, fields] : cases) {
        AutomationRun<TTarvexToExcel> e("Export.XLS", rows, fields);
        e.Run();
        EXPECT_EQ(e.writer->ExportState, xsFailed);
        // An empty log means that not even the create was attempted. The directory is checked too,
        // since no temporary file may be left for an export that never began.
        EXPECT_TRUE(e.server->Calls.empty());
        EXPECT_NE(e.desktop.Boxes().back().text.find("Eine Excel-Datei fasst höchstens"_cp1252),
                  std::string::npos)
            << e.desktop.Boxes().back().text;
        EXPECT_TRUE(std::filesystem::is_empty(e.dir.path()));
    }
}

} // namespace
