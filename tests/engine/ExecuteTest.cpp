/*
 * Runs small text exports of a grid with three records and two columns and checks what each run
 * leaves behind: the export state, the file, and what the user was shown. Each test builds a new
 * ExportRun, changes a few properties of its writer and calls Execute, mostly without expecting an
 * exception. The outcome is then read from ExportState, from the file in the temporary folder and
 * from the fake desktop, which records message boxes, window calls, mails and opened files.
 */
#include "export/engine/Tarvex2TXT.h"
#include "export/engine/TarvexEngDB.h"
#include "platform/Cp1252Literal.h"
#include "platform/Error.h"
#include "support/TestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace velquin;
using namespace velquin::test;

namespace {

// The writer keeps the address of the grid in src, so text must stay declared after src: members
// go in reverse order, and the grid then outlives the writer. The desktop comes first and
// therefore goes last.
struct ExportRun {
    FakeDesktop desktop;
    TempDir dir;
    GridTable src;
    TTarvexToText text;

    ExportRun() {
        FillResultTable(src.Table, 2, {{"a", "b"}, {"c", "d"}, {"e", "f"}});
        text.SetDBGrid(&src.Grid);
        // Without the progress window the outcome goes to a message box, which most tests read.
        // Tests of the window switch this on again.
        text.AnimatedStatus = false;
        text.FileName = dir / "Export.TXT";
        // The application's formats, different from the process defaults.
        text.DataFormats.DecimalSeparator = '#';
        text.DataFormats.DateSeparator = '/';
        text.DataFormats.CurrencyString = "EUR";
    }
    // The values expected here are those of the process, not the '#', '/' and "EUR" the
    // constructor gave the writer, so a run that left its own formats behind is noticed. The
    // cursor and the dataset's controls must be back as well, after a failure as after a success.
    void ExpectFormatsRestored() {
        EXPECT_EQ(FormatSettings.DecimalSeparator, ',');
        EXPECT_EQ(FormatSettings.DateSeparator, '.');
        EXPECT_EQ(FormatSettings.CurrencyString, "\x80");
        EXPECT_EQ(desktop.Cursor(), crDefault);
        EXPECT_FALSE(src.Table.ControlsDisabled());
    }
};

TEST(Execute, AppliesTheComponentFormatsOnlyDuringTheRun) {
    ExportRun r;
    // Starts as 0 so that the check for '#' also fails when OnProgress is never called.
    char seen = 0;
    r.text.OnProgress = [&](TTarvexCustomBaseComponent&, int, int, bool&) {
        seen = FormatSettings.DecimalSeparator;
        EXPECT_TRUE(r.src.Table.ControlsDisabled());
        EXPECT_EQ(r.desktop.Cursor(), crHourGlass);
    };
    r.text.Execute();
    EXPECT_EQ(seen, '#');
    r.ExpectFormatsRestored();
}

TEST(Execute, FailuresAreReportedRestoredAndNeverEscape) {
    struct Case {
        const char* name;
        std::function<void(ExportRun&)> setUp;
        // Empty when the text contains the run's temporary folder, which is not known until the
        // ExportRun exists; the loop then builds the expected text itself.
        std::string message;
    };
    const Case cases[] = {
        {"no grid", [](ExportRun& r) { r.text.SetDBGrid(nullptr); },
         "Fehler beim Datenexport.: Die Eigenschaft DBGrid wurde nicht spezifiziert."},
        {"no dataset", [](ExportRun& r) { r.text.ColumnSource = csDataSet; },
         "Fehler beim Datenexport.: Die Eigenschaft Dataset wurde nicht spezifiziert."},
        {"missing folder", [](ExportRun& r) { r.text.FileName = r.dir / "nope/Export.TXT"; }, ""},
        {"unknown field", [](ExportRun& r) { r.text.Columns.Add().FieldName = "F9"; },
         "Fehler beim Datenexport.: ClientDataSet: Feld 'F9' nicht gefunden"},
    };
    for (const auto& c : cases) {
        // A new run for each case, so that neither the boxes nor the changed properties of one
        // case reach the next.
        ExportRun r;
        c.setUp(r);
        // Called without a try block: an exception leaving Execute would fail the test.
        r.text.Execute();
        EXPECT_EQ(r.text.ExportState, xsFailed) << c.name;
        ASSERT_EQ(r.desktop.Boxes().size(), 1u) << c.name;
        EXPECT_EQ(r.desktop.Boxes()[0].type, mtError) << "a failure is shown as an error";
        if (c.message.empty())
            EXPECT_EQ(r.desktop.Boxes()[0].text,
                      "Fehler beim Datenexport.: Datei " + r.dir / "nope/Export.TXT" +
                          " kann nicht erstellt werden (Datei oder Verzeichnis nicht gefunden)");
        else
            EXPECT_EQ(r.desktop.Boxes()[0].text, c.message) << c.name;
        r.ExpectFormatsRestored();
        // The unknown field is the one case that adds a column itself. The others must end with 0,
        // so columns taken from the source may not stay in the list.
        EXPECT_EQ(r.text.Columns.Count(), c.name == std::string("unknown field") ? 1 : 0);
    }
}

// Neither a run that succeeds nor one that fails shows a message.
TEST(Execute, WithoutShowMessageNothingIsShown) {
    ExportRun r;
    r.text.Options.Exclude(soShowMessage);
    r.text.Execute();
    EXPECT_EQ(r.text.ExportState, xsDone);
    EXPECT_EQ(ReadFile(r.text.FileName), "a\tb\r\nc\td\r\ne\tf\r\n");
    // The same writer runs again, so the state must change from xsDone to xsFailed.
    r.text.FileName = r.dir / "nope/x";
    r.text.Execute();
    EXPECT_EQ(r.text.ExportState, xsFailed);
    EXPECT_FALSE(std::filesystem::exists(r.text.FileName));
    EXPECT_TRUE(r.desktop.Boxes().empty());
}

TEST(Execute, AbortInOnProgressCancelsAfterTheCurrentRecord) {
    ExportRun r;
    // Would open the file after a finished export; it is set so that the empty Opened list below
    // proves something.
    r.text.ActionAfterExport = aeOpenView;
    std::vector<std::pair<int, int>> events;
    r.text.OnProgress = [&](TTarvexCustomBaseComponent&, int cur, int max, bool& abort) {
        events.emplace_back(cur, max);
        // Assigned on every call, so the closing call sets it back to false. The run must stay
        // cancelled all the same.
        abort = cur == 1;
    };
    r.text.Execute();
    EXPECT_EQ(r.text.ExportState, xsCancelled);
    // A cancelled export leaves no file that could pass for a complete one,
    // and there is nothing to show.
    EXPECT_FALSE(std::filesystem::exists(r.text.FileName));
    // Progress starts at 0 before the first record. After the abort at 1 no call with 2 follows,
    // but the closing call still reports 3 of 3.
    EXPECT_EQ(events, (std::vector<std::pair<int, int>>{{0, 3}, {1, 3}, {3, 3}}));
    EXPECT_EQ(r.desktop.Boxes().back().text, "Datenexport wurde vom Benutzer abgebrochen.");
    EXPECT_TRUE(r.desktop.Opened().empty());
    // The next run starts afresh.
    r.text.OnProgress = nullptr;
    r.text.Execute();
    EXPECT_EQ(r.text.ExportState, xsDone);
}

TEST(Execute, TheProgressWindowReportsInsteadOfAMessageBox) {
    ExportRun r;
    r.text.AnimatedStatus = true;
    r.text.KeyGenerator = "Velquin Version 1.0";
    r.text.Execute();
    // The window opens with title, status, button text and maximum. The count in the status and
    // the position after the bar rise together from 0 to 2, and the last update puts the success
    // message in the window, which is why no box follows.
    const std::vector<std::string> expected = {"show Velquin Version 1.0|Exportiere...|&Abbruch|3",
                                               "modal",
                                               "update Exportiere... (0/3)|0",
                                               "update Exportiere... (1/3)|1",
                                               "update Exportiere... (2/3)|2",
                                               "update Der Datenexport in die Datei " +
                                                   r.text.FileName +
                                                   " wurde erfolgreich beendet. (3/3)|3",
                                               "close"};
    EXPECT_EQ(r.desktop.WindowCalls(), expected);
    EXPECT_TRUE(r.desktop.Boxes().empty());
}

TEST(Execute, TheCancelButtonEndsTheRunAsCancelled) {
    ExportRun r;
    r.text.AnimatedStatus = true;
    // The status of the second update, the same point at which the OnProgress test above aborts.
    r.desktop.CancelAtStatus = "Exportiere... (1/3)";
    r.text.Execute();
    EXPECT_EQ(r.text.ExportState, xsCancelled);
    EXPECT_FALSE(std::filesystem::exists(r.text.FileName));
    EXPECT_FALSE(ProcessWindowExists());
}

TEST(Execute, AWindowThatCannotBeCreatedIsReportedAndTheRunGoesOn) {
    ExportRun r;
    r.text.AnimatedStatus = true;
    r.desktop.FailWindow = true;
    r.text.Execute();
    EXPECT_EQ(r.text.ExportState, xsDone);
    ASSERT_FALSE(r.desktop.Boxes().empty());
    EXPECT_EQ(r.desktop.Boxes()[0].text, "Kann den Prozess-Dialog nicht erzeugen");
    EXPECT_EQ(r.desktop.Boxes()[0].type, mtError);
}

TEST(Execute, AFailureClosesTheProgressWindow) {
    ExportRun r;
    r.text.AnimatedStatus = true;
    r.text.FileName = r.dir / "nope/x.txt";
    r.text.Execute();
    EXPECT_EQ(r.text.ExportState, xsFailed);
    EXPECT_FALSE(ProcessWindowExists());
    EXPECT_EQ(r.desktop.WindowCalls().back(), "close");
    EXPECT_EQ(r.desktop.Boxes().size(), 1u); // the failure is shown despite the window
}

TEST(Execute, MailAfterExportAttachesTheFile) {
    ExportRun r;
    r.text.ActionAfterExport = aeEMail;
    r.text.KeyGenerator = "Velquin Version 1.0";
    r.text.SendTo.EMailBody = "Hallo";
    // A result other than 0 counts as a mail error and appears in the message. The export itself
    // is finished by then and stays xsDone.
    r.desktop.MailResult = 5;
    r.text.Execute();
    ASSERT_EQ(r.desktop.Mails().size(), 1u);
    const auto& m = r.desktop.Mails()[0];
    EXPECT_EQ(m.Subject, "Velquin Version 1.0");
    EXPECT_EQ(m.Body, "Hallo");
    EXPECT_EQ(m.Attachment, r.text.FileName);
    EXPECT_TRUE(m.ShowDialog);
    EXPECT_EQ(r.desktop.Boxes().back().text, "5 Error sending mail");
    EXPECT_EQ(r.text.ExportState, xsDone);
}

TEST(Execute, ColumnsFromTheSourceFollowRightToLeftAndVisibility) {
    ExportRun r;
    r.text.RightToLeft = true;
    r.text.Execute();
    EXPECT_EQ(ReadFile(r.text.FileName), "b\ta\r\nd\tc\r\nf\te\r\n");
    // Columns is empty, so each run takes its columns from the source anew and the second one
    // notices the hidden field.
    r.src.Table.FieldByName("F1").Visible = false;
    r.text.RightToLeft = false;
    r.text.Execute();
    EXPECT_EQ(ReadFile(r.text.FileName), "b\r\nd\r\nf\r\n");
}

TEST(Execute, TheDatasetStandsWhereItStoodAndSelectedRowsComeInSelectionOrder) {
    ExportRun r;
    r.src.Table.First();
    r.src.Table.Next();
    const std::string second = r.src.Table.GetBookmark();
    r.src.Table.Last();
    const std::string third = r.src.Table.GetBookmark();
    // Selected against the order of the table: the third record must come first in the file.
    r.src.Grid.SelectedRows = {third, second};
    r.text.SelectedRecord = true;
    r.text.Execute();
    EXPECT_EQ(ReadFile(r.text.FileName), "e\tf\r\nc\td\r\n");
    // The last record exported was the second, so the run has to return the dataset to the third,
    // where Last left it.
    EXPECT_EQ(r.src.Table.GetBookmark(), third);
    // SelectedRecord is still set: an empty selection gives an empty file, not the whole table.
    r.src.Grid.SelectedRows.clear();
    r.text.Execute();
    EXPECT_EQ(ReadFile(r.text.FileName), "");
}

TEST(Execute, APlainDataEngineGivesNoDataRows) {
    ExportRun r;
    TTarvexCustomDataEngine engine;
    r.text.ColumnSource = csDataEngine;
    r.text.DataEngine = &engine;
    r.text.Header.Add("nur Kopf");
    r.text.Execute();
    EXPECT_EQ(r.text.ExportState, xsDone);
    EXPECT_EQ(ReadFile(r.text.FileName), "nur Kopf\r\n");
}

TEST(Execute, AGridOfAnUnknownKindIsRefused) {
    ExportRun r;
    TCustomControl notAGrid;
    notAGrid.Name = "Panel1";
    // Unlike the failures of a run, a wrong grid is refused by the setter itself with an
    // exception, and the grid set before stays in place.
    try {
        r.text.SetDBGrid(&notAGrid);
        FAIL();
    } catch (const Error& e) {
        EXPECT_STREQ(
            e.what(),
            "Zugeordnetes Tabellengitter (Panel1) enthält nicht unterstüzte Feldtypen"_cp1252);
    }
    EXPECT_EQ(r.text.DBGrid(), &r.src.Grid);
}

TEST(Execute, AssignCopiesTheSettings) {
    ExportRun r;
    r.text.Header.Add("x");
    r.text.KeyGenerator = "K";
    r.text.Options = TTarvexOptions{soMergeData};
    r.text.Columns.Add().FieldName = "F2";
    TTarvexToText other;
    other.Assign(r.text);
    EXPECT_EQ(other.Header, r.text.Header);
    EXPECT_EQ(other.KeyGenerator, "K");
    EXPECT_EQ(other.Options, TTarvexOptions{soMergeData});
    EXPECT_EQ(other.FileName, r.text.FileName);
    EXPECT_EQ(other.DBGrid(), &r.src.Grid);
    ASSERT_EQ(other.Columns.Count(), 1);
    // The grid is shared by address, but the columns are copies, so changing one writer's column
    // leaves the other's alone.
    EXPECT_NE(&other.Columns[0], &r.text.Columns[0]);
}

} // namespace
