// The progress window of a run, the export's own progress window and the
// desktop services the engine calls.

#include "GuiFixture.h"
#include "app/gui/Controls.h"
#include "app/gui/TarvexProcess.h"
#include "export/engine/Tarvex2TXT.h"
#include "platform/Error.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

using namespace velquin;
using namespace velquin::test;

namespace {

// Tests what the user sees while work is going on: the run's progress window, the export's own
// one, and the message boxes, cursor and clipboard the engine reaches through Qt. The run's window
// is driven through W().Progress without a real run, and the ProgressMayClose flag in its state
// decides whether it may close. The export's window exists only while Execute() blocks, so those
// tests look at it from OnProgress or from zero timers that fire inside the call. Message boxes
// end up in the fixture's list instead of on the screen.
TEST_F(GuiTest, TheProgressWindowRefusesToCloseUntilTheRunLetsIt) {
    Start();
    gui::TprocessForm& p = *W().processForm;
    EXPECT_EQ(p.ProcessImage_Cow->geometry(), QRect(-80, 66, 77, 72));
    EXPECT_EQ(p.Process_Label->geometry(), QRect(24, 200, 168, 13));
    EXPECT_TRUE(p.Process_Label->alignment() & Qt::AlignRight);
    EXPECT_EQ(p.Process_Label->text(), "");
    p.ShowNow();
    ASSERT_TRUE(p.isVisible());
    // Both ways of closing are refused, the call from the program and the request of the window
    // system.
    EXPECT_FALSE(p.close());
    EXPECT_FALSE(CloseByUser(&p));
    EXPECT_TRUE(p.isVisible());
    W().Progress.State().ProgressMayClose = true;
    EXPECT_TRUE(p.close());
    EXPECT_FALSE(p.isVisible());
}

TEST_F(GuiTest, ThePictureAndTheLabelFollowTheProgressSteps) {
    Start();
    gui::TprocessForm& p = *W().processForm;
    p.ShowNow();
    ShowRecorder paints(&p);
    // Each call moves the picture 2 pixels to the right, from -80 to -60 after ten records.
    for (int record = 1; record <= 10; ++record)
        W().Progress.AdvanceProgress(record, 10);
    // Ten steps of 2 pixels; of the thresholds only 40 and 50 were stood on.
    EXPECT_EQ(p.ProcessImage_Cow->pos(), QPoint(-60, 40));
    EXPECT_EQ(p.Process_Label->text(), "10 - 10");
    // Repaints left waiting for the event loop would be merged into fewer, so ten paints show that
    // a step does not put them off.
    EXPECT_GE(paints.PaintsWhileShown, 10) << "each step paints at once";
    W().Progress.Restart();
    EXPECT_EQ(p.ProcessImage_Cow->pos(), QPoint(-80, 66));
    EXPECT_EQ(p.Process_Label->text(), "");
    // Without the flag close() would be refused and the window would stay open.
    W().Progress.State().ProgressMayClose = true;
    p.close();
}

// A text export with its own progress window, the way a component with
// AnimatedStatus runs.
class ExportWindow : public GuiTest {
protected:
    // The export reads two columns and three rows from source through the grid and the table. Both
    // are set by pointer, so source has to live as long as text uses them.
    void SetUp() override {
        GuiTest::SetUp();
        Start();
        FillResultTable(source.Table, 2, {{"a", "b"}, {"c", "d"}, {"e", "f"}});
        text.SetDBGrid(&source.Grid);
        text.DataSet = &source.Table;
        text.AnimatedStatus = true;
        text.KeyGenerator = "Velquin Version 1.0";
        text.FileName = dir / "Export.TXT";
        // Called from within Execute(), the only time the window can be seen. The status is noted
        // only if there is a window, so statuses can be shorter than seen.
        text.OnProgress = [this](TTarvexCustomBaseComponent&, int, int, bool&) {
            gui::TfrmTarvexProcess* window = W().ProcessWindow().Window();
            seen.push_back(window && window->isVisible() && window->isModal() &&
                           !Main().isEnabled());
            if (window) statuses.push_back(gui::FromQt(window->StatusLabel->text()));
        };
    }
    // Declared before text and so destroyed after it, which keeps the pointers text holds valid.
    GridTable source;
    TTarvexToText text;
    std::vector<bool> seen;
    std::vector<std::string> statuses;
};

TEST_F(ExportWindow, ShowsTheStatusAndDisablesTheOtherWindowsWhileItRuns) {
    text.Execute();
    EXPECT_EQ(text.ExportState, xsDone);
    EXPECT_EQ(ReadFile(text.FileName), "a\tb\r\nc\td\r\ne\tf\r\n");
    // Four reports for three rows: the one at index 1 already speaks of row 1, so another comes
    // before it.
    EXPECT_EQ(seen, std::vector<bool>(4, true));
    EXPECT_EQ(statuses[1], "Exportiere... (1/3)");
    // The window is gone as soon as Execute() returns, and the main window takes input again.
    EXPECT_EQ(W().ProcessWindow().Window(), nullptr);
    EXPECT_TRUE(Main().isEnabled());
    EXPECT_TRUE(boxes.empty()) << "the window took the report";
}

TEST_F(ExportWindow, TheCancelButtonEndsTheExportAsCancelled) {
    // The window lets pending events run once as it is made and once when
    // it is set up; the click comes with the second time.
    QTimer::singleShot(0, [this] {
        // Started only when the outer timer fires, so it waits for the next time events are let
        // through.
        QTimer::singleShot(0, [this] {
            gui::TfrmTarvexProcess* window = W().ProcessWindow().Window();
            ASSERT_TRUE(window);
            EXPECT_EQ(gui::FromQt(window->windowTitle()), "Velquin Version 1.0");
            EXPECT_EQ(window->CancelButton->text(), "&Abbruch");
            // The bar's maximum is the number of rows, here 3.
            EXPECT_EQ(window->ProgressBar->maximum(), 3);
            Click(window->CancelButton);
        });
    });
    text.Execute();
    EXPECT_EQ(text.ExportState, xsCancelled);
    EXPECT_TRUE(Main().isEnabled());
    EXPECT_EQ(W().ProcessWindow().Window(), nullptr);
}

TEST_F(ExportWindow, ClosingTheWindowCancelsButTheRunsOwnEndDoesNot) {
    // A single timer is enough here, as the window already exists the first time events run. The
    // close request is refused but noted as a cancel, and the window stays until the export itself
    // takes it down.
    QTimer::singleShot(0, [this] {
        EXPECT_FALSE(CloseByUser(W().ProcessWindow().Window()));
        EXPECT_TRUE(W().ProcessWindow().Window()->isVisible());
    });
    text.Execute();
    EXPECT_EQ(text.ExportState, xsCancelled);
    // The second run on the same component shows that the cancel does not stick, and that removing
    // the window at the end is not taken for one.
    text.Execute();
    EXPECT_EQ(text.ExportState, xsDone);
}

TEST_F(GuiTest, TheEnginesDesktopServicesAreQtOnes) {
    Start();
    EXPECT_EQ(MessageBoxes().MessageDlg("Die Datei x existiert bereits. Soll diese ersetzt werden?",
                                        mtConfirmation, mbYesNo),
              mrOk);
    // Queued answers are used first; with the queue empty the fixture answers mrOk, even to a
    // question with Yes and No buttons.
    answers.push_back(mrNo);
    EXPECT_EQ(MessageBoxes().MessageDlg("Noch einmal?", mtConfirmation, mbYesNo), mrNo);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].Caption, "Best\xE4tigen");
    EXPECT_EQ(boxes[1].Buttons, mbYesNo);

    // The hourglass is set as Qt's override cursor, which applies to the whole application. The
    // default cursor has to remove it again, not merely put an arrow on top.
    ScreenCursor().SetCursor(crHourGlass);
    ASSERT_TRUE(QGuiApplication::overrideCursor());
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    ScreenCursor().SetCursor(crDefault);
    EXPECT_FALSE(QGuiApplication::overrideCursor());

    // Qt's own texts are German too.
    EXPECT_EQ(QCoreApplication::translate("QLineEdit", "&Undo"),
              QString::fromUtf8("&R\xC3\xBC"
                                "ckg\xC3\xA4ngig"));

    // The literal is split after \xDF because a hex escape takes in every hex digit that follows,
    // including the letter e. Umlauts, tab and line end must come back unchanged.
    Clipboard().SetText("Gr\xFC\xDF"
                        "e\t1\r\n");
    EXPECT_EQ(Clipboard().GetText(), "Gr\xFC\xDF"
                                     "e\t1\r\n");
}

// An export that fails says so in an error box: the application gives the
// MS Access export no table name.
TEST_F(GuiTest, AFailedExportShowsAnErrorBox) {
    Start();
    // Run directly from the workflow's list, without a statement or download. Unlike a failed run,
    // which reports only in the log book, the component itself raises a box.
    Main().Workflow.Components[6].Execute();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Caption, "Fehler");
    EXPECT_EQ(boxes[0].Type, mtError);
    EXPECT_TRUE(boxes[0].Text.starts_with("Fehler beim Datenexport.: ")) << boxes[0].Text;
}

// An error that escapes an event handler reaches the standard error box.
TEST_F(GuiTest, AnErrorEscapingAnEventGoesToTheStandardErrorBox) {
    // sendEvent calls event() directly, so an exception nobody caught on the way would end up in
    // this test. The box shows the error's own text, and Start() is not needed for it.
    struct Failing : QObject {
        bool event(QEvent*) override { throw Error("Ung\xFCltiger Wert"); }
    } failing;
    QEvent event(QEvent::User);
    QApplication::sendEvent(&failing, &event);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Caption, "Fehler");
    EXPECT_EQ(boxes[0].Type, mtError);
    EXPECT_EQ(boxes[0].Text, "Ung\xFCltiger Wert");
}

} // namespace
