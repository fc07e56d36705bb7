/*
 * Drives the statement editor as its window would: show the list, pick an entry, save, delete or
 * add, and then look at the selection and the loaded texts. TStatementEditor works on a
 * TStatementFile, which keeps names, SELECT and FROM texts in an ini file under numeric keys.
 * Position in the list and key are different things, because keys keep gaps after a deletion, and
 * the tests mostly check that the editor translates between them correctly.
 */
#include "app/core/StatementEditor.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace velquin;
using velquin::test::TempDir;
using velquin::test::WriteFile;

namespace {

class StatementEditor : public ::testing::Test {
protected:
    // Statements with keys 0, 2 and 3 (1 was deleted earlier).
    void WriteThree() {
        WriteFile(file.FileName(), "[NAMES]\r\n0=Kunden\r\n2=Artikel\r\n3=Bestellungen\r\n"
                                   "[SELECT]\r\n0=*\r\n2=artikelnr, preis\r\n3=bestellnr\r\n"
                                   "[FROM]\r\n0=kunden\r\n2=artikel\r\n3=bestellungen\r\n");
    }
    void ExpectSelected(int index, const std::string& select, const std::string& from) {
        EXPECT_EQ(editor.ItemIndex(), index);
        EXPECT_EQ(editor.Fields().Select, select);
        EXPECT_EQ(editor.Fields().From, from);
    }

    TempDir dir;
    // The order of these members matters: the file takes its path from dir, the editor is built on
    // the file, and members are constructed in the order of their declaration.
    TStatementFile file{dir / "statement.ini"};
    TStatementEditor editor{file};
};

TEST_F(StatementEditor, ShowingSelectsTheFirstEntryAndPickingLoadsItsKey) {
    WriteThree();
    editor.Show();
    EXPECT_EQ(editor.Entries(), (TStringList{"0=Kunden", "2=Artikel", "3=Bestellungen"}));
    ExpectSelected(0, "*", "kunden");
    // Pick takes a position, not a key: position 1 is the entry "2=Artikel", so the texts of key 2
    // are loaded.
    editor.Pick(1);
    ExpectSelected(1, "artikelnr, preis", "artikel");
    editor.Pick(-1);
    ExpectSelected(-1, "", "");
}

TEST_F(StatementEditor, AnEmptyFileShowsNoEntryAndSaveOrDeleteDoNothing) {
    editor.Show();
    ExpectSelected(-1, "", "");
    // With nothing selected there is no key to write to, so not even the file is created.
    editor.Save({"*", "kunden"});
    editor.DeleteSelected();
    EXPECT_FALSE(std::filesystem::exists(file.FileName()));
}

TEST_F(StatementEditor, SavingWritesBothTextsOfTheSelectedKeyAndTheyReadBackWhole) {
    WriteThree();
    editor.Show();
    editor.Pick(2);
    // The line break inside the text must survive a file format that keeps one value per line.
    editor.Save({"bestellnr,\r\ndatum", "bestellungen"});
    EXPECT_EQ(file.Texts("3").Select, "bestellnr,\r\ndatum");
    EXPECT_EQ(file.Texts("3").From, "bestellungen");
    EXPECT_EQ(file.Texts("2").Select, "artikelnr, preis");
    // Going to another entry and back loads the texts again, so the check does not rest on what
    // the fields still held.
    editor.Pick(0);
    editor.Pick(2);
    ExpectSelected(2, "bestellnr,\r\ndatum", "bestellungen");
}

TEST_F(StatementEditor, DeletingSelectsTheEntryBeforeIt) {
    for (const char* name : {"A", "B", "C", "D", "E"})
        file.Add(name);
    // B alone gets texts, so loading them proves that key 1 was selected after C is deleted.
    file.Save("1", {"b", "tb"});
    editor.Show();
    editor.Pick(2);
    editor.DeleteSelected();
    // The remaining entries keep their keys and are not renumbered; key 2 is simply missing.
    EXPECT_EQ(editor.Entries(), (TStringList{"0=A", "1=B", "3=D", "4=E"}));
    ExpectSelected(1, "b", "tb");
    editor.Pick(0);
    editor.DeleteSelected(); // the first: nothing before it
    ExpectSelected(-1, "", "");
    EXPECT_EQ(editor.Entries(), (TStringList{"1=B", "3=D", "4=E"}));
}

TEST_F(StatementEditor, DeletingTheOnlyStatementEmptiesTheListAndFreesKeyZero) {
    file.Add("Kunden");
    editor.Show();
    editor.DeleteSelected();
    EXPECT_TRUE(editor.Entries().Empty());
    ExpectSelected(-1, "", "");
    EXPECT_TRUE(editor.AddStatement("Neu"));
    EXPECT_EQ(editor.Entries(), TStringList{"0=Neu"});
}

// The new statement is selected with its empty texts, so what the user types
// next goes into it and not over the first statement.
TEST_F(StatementEditor, ANewStatementTakesTheFreeKeyAndIsSelected) {
    WriteThree();
    editor.Show();
    editor.Pick(2);
    // A statement without a name is refused, and list and selection stay as they were.
    EXPECT_FALSE(editor.AddStatement(""));
    EXPECT_EQ(file.Entries().Count(), 3);
    ExpectSelected(2, "bestellnr", "bestellungen");
    EXPECT_TRUE(editor.AddStatement("Lager"));
    // Key 1 is the lowest free one and is used again, but the entry goes to the end of the list.
    // That makes its position 3 while its key is 1.
    EXPECT_EQ(editor.Entries(),
              (TStringList{"0=Kunden", "2=Artikel", "3=Bestellungen", "1=Lager"}));
    ExpectSelected(3, "", "");
    EXPECT_EQ(file.Texts("1").Select, "");
}

TEST(SelectedStatementTexts, NoSelectionGivesEmptyTexts) {
    TempDir dir;
    TStatementFile file{dir / "statement.ini"};
    file.Add("Kunden");
    file.Save("0", {"*", "kunden"});
    const TStringList entries = file.Entries();
    EXPECT_EQ(SelectedStatementTexts(file, entries, 0).From, "kunden");
    EXPECT_EQ(SelectedStatementTexts(file, entries, -1).Select, "");
    // Position 1 lies just past the single entry and is treated like no selection.
    EXPECT_EQ(SelectedStatementTexts(file, entries, 1).From, "");
}

} // namespace
