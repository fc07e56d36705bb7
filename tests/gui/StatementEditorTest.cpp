// The statement editor and the new-statement dialog.

#include "GuiFixture.h"
#include "platform/Cp1252Literal.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace velquin;
using namespace velquin::test;

namespace {

// Drives the statement editor and the new-statement dialog through their widgets and checks both
// what they show and what ends up in the statement file. SetUp stores three statements, starts the
// application and opens the editor from the main window's menu, so a test body begins with the
// editor already open. The tests act with picks, clicks and key presses, then compare the fields
// through ExpectShown and the stored texts through Stored. Questions put to the user collect in
// boxes and take their reply from answers, which therefore has to be filled before the step that
// asks.
class StatementEditor : public GuiTest {
protected:
    // The statements are written after the base SetUp and before Start(), so the application
    // already finds them when it comes up. The gap at key 1 matters: it makes list index and key
    // differ, and it leaves a free key for the tests that add a statement.
    void SetUp() override {
        GuiTest::SetUp();
        // Keys 0, 2 and 3: key 1 was deleted earlier.
        WriteStatements("[NAMES]\r\n0=Kunden\r\n2=Artikel\r\n3=Bestellungen\r\n"
                        "[SELECT]\r\n0=*\r\n2=artikelnr, preis\r\n3=bestellnr\r\n"
                        "[FROM]\r\n0=kunden\r\n2=artikel\r\n3=bestellungen\r\n");
        Start();
        Main().StatementEditorPop->trigger();
    }
    gui::TQueryEdit& E() { return *W().QueryEdit; }
    // toPlainText() separates lines with a bare \n, so a statement stored with \r\n is expected
    // here with \n. An empty list is expressed as index -1 with two empty texts.
    void ExpectShown(int index, const char* select, const char* from) {
        EXPECT_EQ(E().StatementBox->currentIndex(), index);
        EXPECT_EQ(E().MemoSelect->toPlainText(), select);
        EXPECT_EQ(E().MemoFrom->toPlainText(), from);
    }
    // Takes the key from the file, not the list index: the entry at index 1 is stored under key
    // "2". A new TStatementFile is built on each call, so the result does not depend on what the
    // editor's fields show.
    TStatementTexts Stored(const char* key) const { return TStatementFile().Texts(key); }
};

TEST_F(StatementEditor, TheEditorsControlsStandWhereTheyBelong) {
    const struct {
        QWidget* control;
        const char* name;
        QRect place;
    } controls[] = {
        {E().StatementBox, "StatementBox", {8, 8, 145, 21}},
        {E().button_neu, "button_neu", {240, 8, 75, 25}},
        {E().button_delete, "button_delete", {320, 8, 75, 25}},
        {E().button_save, "button_save", {400, 7, 81, 25}},
        {E().MemoSelect, "MemoSelect", {64, 40, 417, 121}},
        {E().MemoFrom, "MemoFrom", {64, 168, 417, 121}},
    };
    for (const auto& c : controls) {
        EXPECT_EQ(c.control->objectName(), c.name);
        // geometry() is relative to the parent widget, so these numbers hold wherever the window
        // stands on the screen.
        EXPECT_EQ(c.control->geometry(), c.place) << c.name;
    }
    EXPECT_EQ(E().button_neu->text(), "Neu");
    // The caption is compared as Windows-1252 bytes: FromQt converts the widget's text and the
    // _cp1252 suffix the literal.
    EXPECT_EQ(gui::FromQt(E().button_delete->text()), "Löschen"_cp1252);
    EXPECT_EQ(E().button_save->text(), "Speichern");
    EXPECT_TRUE(E().button_neu->isDefault());
    for (QPushButton* b : {E().button_neu, E().button_delete, E().button_save})
        EXPECT_FALSE(b->icon().isNull()) << b->objectName().toStdString();
    EXPECT_EQ(E().LabelSelect->text(), "SELECT");
    EXPECT_EQ(E().LabelSelect->pos(), QPoint(8, 40));
    EXPECT_EQ(E().LabelFrom->pos(), QPoint(8, 168));
    EXPECT_TRUE(E().LabelFrom->font().bold());
}

TEST_F(StatementEditor, ShowingSelectsTheFirstEntryAndPickingLoadsItsTexts) {
    EXPECT_EQ(Items(*E().StatementBox),
              (std::vector<std::string>{"0=Kunden", "2=Artikel", "3=Bestellungen"}));
    ExpectShown(0, "*", "kunden");
    // Index 1 is the statement with key 2, because key 1 is missing from the file.
    Pick(*E().StatementBox, 1);
    ExpectShown(1, "artikelnr, preis", "artikel");
}

TEST_F(StatementEditor, SavingWritesTheSelectedStatementAndItComesBackWhole) {
    Pick(*E().StatementBox, 2);
    E().MemoSelect->clear();
    QTest::keyClicks(E().MemoSelect, "bestellnr,");
    // Return adds a line break to the field. It has to reach the statement as \r\n, although the
    // widget itself holds \n.
    QTest::keyClick(E().MemoSelect, Qt::Key_Return);
    QTest::keyClicks(E().MemoSelect, "datum");
    Click(E().button_save);
    EXPECT_EQ(Stored("3").Select, "bestellnr,\r\ndatum");
    EXPECT_EQ(Stored("3").From, "bestellungen");
    // An ini value must fit on one line, so the line break is stored as the visible characters
    // \r\n behind the marker "escaped:v1:". Stored() above gives the real line break back.
    EXPECT_NE(ReadFile(configDir / "statement.ini").find("3=escaped:v1:bestellnr,\\r\\ndatum\r\n"),
              std::string::npos);
    // Picking another entry and returning makes the editor load the texts again. Without this
    // detour the fields would still show what was typed, and the check would prove nothing about
    // reading.
    Pick(*E().StatementBox, 0);
    Pick(*E().StatementBox, 2);
    ExpectShown(2, "bestellnr,\ndatum", "bestellungen");
    EXPECT_TRUE(boxes.empty()) << "no message after saving";
}

TEST_F(StatementEditor, ANewStatementNeedsANameAndThenItIsSelected) {
    // Starting from the last entry instead of the first shows below that a refused name leaves the
    // selection alone, and does not reset it to index 0.
    Pick(*E().StatementBox, 2);
    Click(E().button_neu);
    gui::TNewStateDialog& d = *W().NewStateDialog;
    ASSERT_TRUE(d.isVisible());
    EXPECT_EQ(d.StateName->text(), "");
    EXPECT_EQ(d.StateName->geometry(), QRect(16, 16, 121, 21));
    EXPECT_EQ(d.button_ok->geometry(), QRect(152, 8, 75, 41));
    EXPECT_EQ(d.Bevel->geometry(), QRect(8, 8, 137, 41));

    Click(d.button_ok); // no name: nothing happens
    EXPECT_TRUE(d.isVisible());
    // The refused click must leave no trace: the dialog stays open, the file keeps its three
    // entries and the editor still shows index 2.
    EXPECT_EQ(TStatementFile().Entries().Count(), 3);
    ExpectShown(2, "bestellnr", "bestellungen");

    // The name is typed up to the umlaut, which is then inserted directly as UTF-8. It comes back
    // from the list as the single Windows-1252 byte \xFC.
    QTest::keyClicks(d.StateName, "Lager ");
    d.StateName->insert(QString::fromUtf8("\xC3\xBC"));
    QTest::keyClick(d.StateName, Qt::Key_Return); // Enter confirms like OK
    EXPECT_FALSE(d.isVisible());
    // The new statement gets the free key 1, yet it stands at the end of the list. Position and
    // key order are therefore independent: index 3 holds key 1.
    EXPECT_EQ(
        Items(*E().StatementBox),
        (std::vector<std::string>{"0=Kunden", "2=Artikel", "3=Bestellungen", "1=Lager \xFC"}));
    ExpectShown(3, "", "");
    // What is typed now goes into the new statement, no other one is touched.
    QTest::keyClicks(E().MemoSelect, "platz");
    QTest::keyClicks(E().MemoFrom, "lager");
    Click(E().button_save);
    EXPECT_EQ(Stored("1").Select, "platz");
    EXPECT_EQ(Stored("1").From, "lager");
    // Key 0 stands for the untouched statements; a save that confused index and key would show up
    // in one of these checks.
    EXPECT_EQ(Stored("0").Select, "*");
    EXPECT_TRUE(boxes.empty());

    // Shown again, the dialog starts with an empty name.
    Click(E().button_neu);
    EXPECT_EQ(d.StateName->text(), "");
}

// Typed changes are never dropped without a question: on picking another
// entry, on "Neu" and on closing the editor. "Ja" saves them under the entry
// they were typed for, "Nein" drops them.
TEST_F(StatementEditor, LeavingUnsavedChangesAsksWhetherToSaveThem) {
    // Each way of leaving is tried with both answers. "Ja" must leave "kundennr" under key 0,
    // "Nein" the original "*".
    const struct {
        const char* leave;
        TModalResult answer;
        const char* stored; // the SELECT of key 0 afterwards
    } cases[] = {
        {"pick", mrYes, "kundennr"},  {"pick", mrNo, "*"},  {"neu", mrYes, "kundennr"},
        {"neu", mrNo, "*"},           {"close", mrYes, "kundennr"}, {"close", mrNo, "*"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.leave) + (c.answer == mrYes ? " Ja" : " Nein"));
        // The editor is closed before the file is reset, so that opening it again loads the reset
        // texts. A round answered with "Ja" has left "kundennr" under key 0, which Save() turns
        // back into "*".
        E().close();
        TStatementFile().Save("0", {"*", "kunden"});
        Main().StatementEditorPop->trigger(); // shows the first entry
        boxes.clear();
        // With the old text selected, typing replaces it, so the field holds "kundennr" and not a
        // mixture with "*".
        E().MemoSelect->selectAll();
        QTest::keyClicks(E().MemoSelect, "kundennr");
        // The reply must be in place before the leaving step, because the question comes up and is
        // answered inside that step.
        answers = {c.answer};
        if (std::string(c.leave) == "pick") {
            Pick(*E().StatementBox, 1);
            // The pick goes through with either answer; the question decides only what happens to
            // the typed text.
            ExpectShown(1, "artikelnr, preis", "artikel");
        } else if (std::string(c.leave) == "neu") {
            Click(E().button_neu);
            // Hiding the dialog without confirming adds no statement, so the next round starts
            // with the same three entries.
            W().NewStateDialog->hide();
        } else {
            E().close();
        }
        // Exactly one question may appear per round. The ASSERT also protects the access to
        // boxes[0] below.
        ASSERT_EQ(BoxTexts(), std::vector<std::string>{"Änderungen speichern?"_cp1252});
        EXPECT_EQ(boxes[0].Buttons, mbYesNo);
        // After "pick" another entry is already selected, so this shows that the text was saved
        // under key 0, where it was typed, and not under the new selection.
        EXPECT_EQ(Stored("0").Select, c.stored);
        EXPECT_EQ(Stored("0").From, "kunden");
    }
    // Unchanged fields, or changes already saved, ask nothing.
    boxes.clear();
    Main().StatementEditorPop->trigger();
    Pick(*E().StatementBox, 0);
    QTest::keyClicks(E().MemoFrom, " k");
    Click(E().button_save);
    Pick(*E().StatementBox, 2);
    E().close();
    EXPECT_TRUE(boxes.empty());
}

TEST_F(StatementEditor, DeletingSelectsTheEntryBeforeAndTheLastDeleteEmptiesAll) {
    // Added straight to the file, the two statements take the free keys: "D" gets 1 and "E" gets
    // 4. The editor has to be reopened to list them.
    for (const char* name : {"D", "E"})
        TStatementFile().Add(name);
    E().close();
    Main().StatementEditorPop->trigger();
    ASSERT_EQ(E().StatementBox->count(), 5);
    // Index 2 is "3=Bestellungen". Once it is gone the selection moves to index 1, and the
    // remaining entries keep their keys.
    Pick(*E().StatementBox, 2);
    Click(E().button_delete);
    EXPECT_EQ(Items(*E().StatementBox),
              (std::vector<std::string>{"0=Kunden", "2=Artikel", "1=D", "4=E"}));
    ExpectShown(1, "artikelnr, preis", "artikel");
    // Removes the remaining four entries from the top. Deleting index 0 has no entry before it, so
    // this also covers that edge until the list is empty.
    for (int left = 4; left > 0; --left) {
        Pick(*E().StatementBox, 0);
        Click(E().button_delete);
    }
    EXPECT_EQ(E().StatementBox->count(), 0);
    ExpectShown(-1, "", "");
    Click(E().button_delete); // nothing selected: nothing happens
    Click(E().button_neu);
    QTest::keyClicks(W().NewStateDialog->StateName, "Neu");
    Click(W().NewStateDialog->button_ok);
    // With no keys left in the file, numbering starts at 0 again.
    EXPECT_EQ(Items(*E().StatementBox), std::vector<std::string>{"0=Neu"});
}

TEST_F(StatementEditor, TheMainListShowsChangesOnlyWhenTheEditorCloses) {
    gui::TForm1& m = Main();
    Pick(*m.importBox, 1);
    ASSERT_TRUE(m.Workflow.StatementChosen);
    Pick(*E().StatementBox, 0);
    Click(E().button_delete);
    // The editor has already dropped "Kunden", but the main list still has three entries and its
    // selection until the editor closes.
    EXPECT_EQ(m.importBox->count(), 3);
    EXPECT_EQ(m.importBox->currentIndex(), 1);
    QTest::keyClick(E().StatementBox, Qt::Key_Escape); // Escape does not close it
    EXPECT_TRUE(E().isVisible());
    E().close();
    // The main list shows the bare names without keys. Refilling it clears the selection, so the
    // earlier pick of "Artikel" is not carried over to its new position.
    EXPECT_EQ(Items(*m.importBox), (std::vector<std::string>{"Artikel", "Bestellungen"}));
    EXPECT_EQ(m.importBox->currentIndex(), -1);
    EXPECT_TRUE(m.Workflow.StatementChosen); // the flag keeps its value
}

} // namespace
