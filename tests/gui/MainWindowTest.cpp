// The main window: its controls, the popup menu with its shortcuts, the run guard.

#include "GuiFixture.h"
#include "app/gui/Controls.h"
#include "platform/Cp1252Literal.h"

#include <QAbstractItemView>
#include <QAction>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <algorithm>

using namespace velquin;
using namespace velquin::test;

namespace {

// Checks the main window through its real widgets: where the controls stand, the popup menu and
// its shortcuts, the width of the lists, and the guard that holds back a run. Main() and W()
// dereference the fixture's windows pointer, so Start() comes before them in each test, and
// statement files and settings are written ahead of it. Effects are read back from two places, the
// log book's lines and the events a ShowRecorder collects from another window. User actions go
// through Pick, Click or key events, because the guard tells them apart from changes made by
// program.
TEST_F(GuiTest, TheMainWindowsControlsStandWhereTheyBelong) {
    Start();
    gui::TForm1& m = Main();
    const struct {
        QWidget* control;
        const char* name;
        QRect place;
        bool hand;
    } controls[] = {
        {m.mainImage_Background, "mainImage_Background", {0, 0, 351, 150}, false},
        {m.Label_Version, "Label_Version", {3, 136, 166, 13}, false},
        {m.mainImage_popUp, "mainImage_popUp", {8, 8, 22, 22}, true},
        {m.importBox, "importBox", {8, 48, 121, 21}, true},
        {m.button_eye, "button_eye", {136, 34, 78, 80}, true},
        {m.exportBox, "exportBox", {224, 48, 121, 21}, true},
    };
    // The hand flag is compared both ways, so a control marked false fails if it does get the
    // pointing hand.
    for (const auto& c : controls) {
        EXPECT_EQ(c.control->objectName(), c.name);
        EXPECT_EQ(c.control->geometry(), c.place) << c.name;
        EXPECT_EQ(c.control->cursor().shape() == Qt::PointingHandCursor, c.hand) << c.name;
    }
    // FromQt yields Windows-1252 bytes, so the expected text needs the _cp1252 literal for its
    // umlaut to match.
    EXPECT_EQ(gui::FromQt(m.mainImage_popUp->toolTip()),
              "Klicken Sie mit der rechten Maustaste um das popUP Fenster zu öffnen"_cp1252);
    // Later tests type into lineEdit() and read its cursor position; a QComboBox that is not
    // editable returns null there.
    EXPECT_TRUE(m.importBox->isEditable());
    EXPECT_TRUE(m.exportBox->isEditable());
}

TEST_F(GuiTest, ThePopupMenuHoldsItsItemsAndOpensOnARightClick) {
    Start();
    gui::TForm1& m = Main();
    const QList<QAction*> items = m.PopupMenu->actions();
    // Fatal on purpose: the loop below indexes entries 0 to 6 and must not run on a shorter menu.
    ASSERT_EQ(items.size(), 7);
    const struct {
        const char* name;
        const char* caption;
        QKeySequence shortcut;
    } expected[] = {
        {"StatementEditorPop", "Statement Editor", QKeySequence("Ctrl+S")},
        {"LogBuch1", "LogBuch", QKeySequence("Ctrl+L")},
        {"AboutVelquin1", "About Velquin", QKeySequence("F1")},
        {"N1", "", QKeySequence()},
        {"Einstellungen1", "Einstellungen", QKeySequence()},
        {"Verlauf1", "Verlauf", QKeySequence("Ctrl+H")}, // added below the Part's items
        {"Zeitplaene1", "Zeitpläne", QKeySequence()},
    };
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(items[i]->objectName(), expected[i].name);
        EXPECT_EQ(items[i]->text(), expected[i].caption);
        EXPECT_EQ(items[i]->shortcut(), expected[i].shortcut) << expected[i].name;
    }
    EXPECT_TRUE(items[3]->isSeparator());

    // The casts give the braced list a single element type, which the loop needs to deduce it.
    for (QWidget* target : {static_cast<QWidget*>(m.mainImage_popUp),
                            static_cast<QWidget*>(m.mainImage_Background)}) {
        QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 5),
                                target->mapToGlobal(QPoint(5, 5)));
        // sendEvent delivers at once, so the menu's state can be checked on the next line. Hiding
        // it afterwards makes sure the second widget has to open it by itself.
        QApplication::sendEvent(target, &click);
        EXPECT_TRUE(m.PopupMenu->isVisible()) << target->objectName().toStdString();
        m.PopupMenu->hide();
    }
}

TEST_F(GuiTest, ShortcutsOpenTheEditorTheLogBookAndAboutTheFirstTwoLogFirst) {
    Start();
    gui::TForm1& m = Main();
    // A window's shortcuts fire only while it is active. The editor and the log book take the
    // focus when opened, so the activation is repeated before each key.
    m.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m));

    std::vector<size_t> linesWhenShown;
    ShowRecorder editor(W().QueryEdit.get());
    // Runs while the editor is being shown and notes how long the log is at that moment. A count
    // of 1 means the line was already written; showing the window first would give 0.
    editor.OnShow = [&] { linesWhenShown.push_back(LogLines().size()); };
    QTest::keyClick(&m, Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(W().QueryEdit->isVisible());
    EXPECT_EQ(linesWhenShown, std::vector<size_t>{1}); // the line came first
    EXPECT_EQ(LogLines(), std::vector<std::string>{"Starte Statement-Editor"});
    W().QueryEdit->close();

    m.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m));
    QTest::keyClick(&m, Qt::Key_L, Qt::ControlModifier);
    EXPECT_TRUE(W().Status->isVisible());
    EXPECT_EQ(gui::FromQt(W().Status->windowTitle()), "Velquin - LogBuch");
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"Starte Statement-Editor", "Starte LogBuch"}));

    m.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m));
    QTest::keyClick(&m, Qt::Key_F1);
    // The log book and the About text share the Status window, so the title is what tells the two
    // apart.
    EXPECT_EQ(gui::FromQt(W().Status->windowTitle()), "Velquin - About");
    EXPECT_EQ(LogLines().size(), 22u);

    // This item has no shortcut, so its action is triggered directly.
    m.Einstellungen1->trigger();
    EXPECT_TRUE(W().settingsForm->isVisible());
    EXPECT_EQ(LogLines().back(), "Lade Einstellungen");
    EXPECT_TRUE(boxes.empty());
}

// The closed lists keep their size; opened, they show every entry whole, and
// closed, a chosen entry from its start ("MS Excel 2007+", not "cel 2007+").
TEST_F(GuiTest, TheListsShowTheirEntriesWhole) {
    // The long second name gives the statement list an entry wider than its 121 pixels.
    WriteStatements("[NAMES]\r\n0=Kunden\r\n1=Bestellungen der letzten 30 Tage\r\n");
    Start();
    for (QComboBox* box : {Main().importBox, Main().exportBox}) {
        SCOPED_TRACE(box->objectName().toStdString());
        EXPECT_EQ(box->width(), 121);
        // Measured in pixels with the font of the drop-down view, since that is where the entries
        // are drawn.
        int widest = 0;
        for (int i = 0; i < box->count(); ++i)
            widest = std::max(widest, box->view()->fontMetrics().horizontalAdvance(box->itemText(i)));
        EXPECT_GT(widest, box->width()) << "the case the lists are made for";
        EXPECT_GE(box->view()->minimumWidth(), widest);
        // Entry 19 is the .xlsx format and entry 1 the long statement name. A cursor at position 0
        // keeps the start of a text that is too long in view, and the tooltip offers the rest.
        Pick(*box, box == Main().exportBox ? 19 : 1);
        EXPECT_EQ(box->lineEdit()->cursorPosition(), 0);
        EXPECT_EQ(box->toolTip(), box->currentText());
    }
    EXPECT_EQ(Main().exportBox->currentText(), "MS Excel 2007+ (.xlsx)");
    EXPECT_EQ(Main().importBox->currentText(), "Bestellungen der letzten 30 Tage");
}

// Every click before both lists were changed by the user does nothing.
TEST_F(GuiTest, NoRunStartsBeforeBothListsWereChanged) {
    WriteStatements("[NAMES]\r\n0=Kunden\r\n[SELECT]\r\n0=*\r\n[FROM]\r\n0=kunden\r\n");
    Store("web_server_path", "http://127.0.0.1:1/velquin/");
    Start();
    gui::TForm1& m = Main();
    ShowRecorder progress(W().processForm.get());
    // Log and events pile up over the whole test, so a run started in an earlier state would also
    // fail the later checks.
    auto clickDoesNothing = [&](const char* state) {
        Click(m.button_eye);
        EXPECT_TRUE(LogLines().empty()) << state;
        EXPECT_TRUE(progress.Events.empty()) << state;
    };
    clickDoesNothing("nothing chosen");
    // Choosing by program is no change by the user.
    m.importBox->setCurrentIndex(0);
    // Both lists now show a valid choice, yet the click must still do nothing: the guard looks at
    // who made the change, not at the current index.
    m.exportBox->setCurrentIndex(16);
    clickDoesNothing("set by program");
    // Index 0 is already current from the call above. Going back to -1 leaves Pick a real change
    // to make.
    m.importBox->setCurrentIndex(-1);
    m.exportBox->setCurrentIndex(-1);
    Pick(*m.importBox, 0);
    EXPECT_TRUE(m.Workflow.StatementChosen);
    EXPECT_FALSE(m.Workflow.FormatChosen);
    clickDoesNothing("only the statement");
    // Typing into the format list's text field is a change too.
    QTest::keyClicks(m.exportBox->lineEdit(), "x");
    EXPECT_TRUE(m.Workflow.FormatChosen);
    // With both flags set the click passes the guard. The refused connection ends the run quickly,
    // and a single show and hide with one log line prove that none of the earlier clicks had
    // started a run.
    Click(m.button_eye);
    EXPECT_EQ(progress.Events, (std::vector<std::string>{"show", "hide"}));
    EXPECT_EQ(LogLines(),
              std::vector<std::string>{
                  "Fehler: Es konnte keine Verbindung zur PHP Datei aufgebaut werden. "
                  "(Verbindung zu 127.0.0.1:1 abgelehnt – Serverpfad in den Einstellungen "
                  "prüfen)"_cp1252});
}

} // namespace
