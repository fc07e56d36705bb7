/*
 * Exercises a store that keeps named statements in one ini file, where a statement's name, select
 * text and from text sit in three sections under the same numeric key. Every test starts with a
 * fresh temporary directory, so the file does not exist until the test writes it or calls Add. Add
 * hands out the key that Save, Texts, Exists and Delete then take. Results are checked through
 * these calls and, where the stored form matters, against the raw bytes.
 */
#include "app/core/Statements.h"

#include "platform/Error.h"
#include "platform/IniFile.h"
#include "support/TestSupport.h"
#include "support/TwoProcesses.h"

#include <gtest/gtest.h>
#include <set>

using namespace velquin;
using velquin::test::ReadFile;
using velquin::test::TempDir;
using velquin::test::WriteFile;

namespace {

class Statements : public ::testing::Test {
protected:
    TempDir dir;
    TStatementFile file{dir / "statement.ini"};
};

// Key 1 is left out, so position and key differ: Entries()[1] has key 2. The new statement gets 1
// but is listed last, because entries keep file order rather than numeric order. With 0 to 3
// taken, the next key is 4.
TEST_F(Statements, KeysNeedNotBeContiguousAndANewStatementTakesTheSmallestFreeKey) {
    WriteFile(file.FileName(), "[NAMES]\r\n0=Kunden\r\n2=Artikel\r\n3=Bestellungen\r\n"
                               "[SELECT]\r\n0=*\r\n2=artikelnr, preis\r\n3=bestellnr\r\n"
                               "[FROM]\r\n0=kunden\r\n2=artikel\r\n3=bestellungen\r\n");
    EXPECT_EQ(file.Entries(), (TStringList{"0=Kunden", "2=Artikel", "3=Bestellungen"}));
    TStatementTexts t = file.Texts(TStatementFile::EntryKey(file.Entries()[1]));
    EXPECT_EQ(t.Select, "artikelnr, preis");
    EXPECT_EQ(t.From, "artikel");
    EXPECT_EQ(file.Add("Neu"), "1");
    EXPECT_EQ(file.Entries(), (TStringList{"0=Kunden", "2=Artikel", "3=Bestellungen", "1=Neu"}));
    EXPECT_EQ(file.Texts("1").Select, "");
    EXPECT_EQ(file.Add("Noch einer"), "4");
}

TEST_F(Statements, AMissingFileIsEmptyAndTheFirstAddCreatesIt) {
    EXPECT_TRUE(file.Entries().Empty());
    EXPECT_EQ(file.Texts("0").Select, "");
    EXPECT_EQ(file.Add("Kunden"), "0");
    EXPECT_EQ(ReadFile(file.FileName()),
              "[NAMES]\r\n0=Kunden\r\n[SELECT]\r\n0=\r\n[FROM]\r\n0=\r\n");
}

TEST_F(Statements, DeletingTheOnlyStatementFreesKeyZero) {
    file.Add("Kunden");
    file.Save("0", {"*", "kunden"});
    file.Delete("0");
    EXPECT_TRUE(file.Entries().Empty());
    EXPECT_EQ(file.Texts("0").From, "");
    file.Delete("7"); // a missing key changes nothing
    EXPECT_EQ(file.Add("Wieder"), "0");
}

TEST_F(Statements, EveryTextReadsBackExactlyAndNoLineOfItBecomesAKey) {
    // Stored raw, these would be cut, trimmed or read as further ini lines. One already starts
    // with the escape prefix, so it must itself be escaped to come back unchanged.
    const std::string texts[] = {
        "name,\r\nort",
        "kunden k\n  JOIN orte o ON o.id = k.ort -- Kommentar\nWHERE k.x = 'a=b'",
        "x=1\n[NAMES]\n7=Falle",
        "  vorn und hinten blank \t\r\n",
        "pfad LIKE 'C:\\\\neu\\x' \n\\r\\n",
        "escaped:v1:a\\nb",
        "\xE4\xF6\xFC\n\x01\x1F",
        "artikel WHERE nr IN (" + std::string(3000, '1') + ")\nORDER BY nr",
        std::string(5000, 'x'),
        "",
    };
    file.Add("Kunden");
    for (const std::string& text : texts) {
        file.Save("0", {text, text});
        EXPECT_EQ(file.Texts("0").Select, text);
        EXPECT_EQ(file.Texts("0").From, text);
        EXPECT_EQ(file.Entries(), TStringList{"0=Kunden"}) << text;
        // A plain ini read that finds only key 0 shows that no later line of the text was taken
        // for an entry.
        const TIniDocument doc = TIniFile(file.FileName()).Read();
        EXPECT_EQ(doc.ReadSection("FROM"), std::vector<std::string>{"0"}) << text;
    }
}

TEST_F(Statements, TextsAreStoredAsTheyAreUnlessALineCouldNotHoldThem) {
    file.Add("Kunden");
    // The first text holds a backslash and an n but no line break, so it stays as typed. The
    // second holds a real line feed, which brings the prefix, a doubled backslash and \x20 for the
    // trailing blank.
    file.Save("0", {"pfad LIKE 'a\\nb'", "a\nb\\c "});
    EXPECT_EQ(ReadFile(file.FileName()), "[NAMES]\r\n0=Kunden\r\n"
                                         "[SELECT]\r\n0=pfad LIKE 'a\\nb'\r\n"
                                         "[FROM]\r\n0=escaped:v1:a\\nb\\\\c\\x20\r\n");
}

TEST_F(Statements, ANameWithALineBreakIsRefused) {
    // Written as is, the second line would read as an entry with key 5.
    EXPECT_THROW(file.Add("Kunden\n5=Falle"), Error);
    EXPECT_FALSE(std::filesystem::exists(file.FileName()));
}

TEST_F(Statements, AnEntryStandsForTheKeyBeforeItsFirstEqualsSign) {
    file.Add("a=b");
    EXPECT_EQ(file.Entries(), TStringList{"0=a=b"});
    EXPECT_EQ(TStatementFile::EntryKey("0=a=b"), "0");
    EXPECT_TRUE(file.Exists("0"));
    EXPECT_FALSE(file.Exists("1"));
}

// Two processes adding statements at once: every statement is kept under its
// own key.
TEST_F(Statements, ConcurrentAddsFromTwoProcessesGetDistinctKeys) {
    constexpr int perProcess = 25;
    velquin::test::RunInTwoProcesses([&](int p) {
        for (int i = 0; i < perProcess; ++i)
            file.Add("P" + std::to_string(p) + "-" + std::to_string(i));
    });
    TStringList entries = file.Entries();
    ASSERT_EQ(entries.Count(), 2 * perProcess);
    // Sets drop duplicates, so 50 keys and 50 names mean that no add overwrote another.
    std::set<std::string> keys, names;
    for (const std::string& e : entries) {
        keys.insert(TStatementFile::EntryKey(e));
        names.insert(e.substr(e.find('=') + 1));
    }
    EXPECT_EQ(keys.size(), 2u * perProcess);
    EXPECT_EQ(names.size(), 2u * perProcess);
    EXPECT_EQ(*keys.begin(), "0");
}

} // namespace
