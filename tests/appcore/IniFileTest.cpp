/*
 * Checks INI handling on two levels: TIniDocument parses and edits text in memory, and TIniFile
 * applies the same reads and writes to a file on disk. Tests that edit a document compare its
 * whole text, so line ends and blank lines count as much as values. The file tests work in a
 * temporary directory and look at what a write leaves behind: content, mode bits, extra files or
 * the message of a failure.
 */
#include "platform/IniFile.h"

#include "platform/Error.h"
#include "support/TestSupport.h"
#include "support/TwoProcesses.h"

#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace velquin;
using velquin::test::ReadFile;
using velquin::test::TempDir;
using velquin::test::WriteFile;

namespace {

TEST(IniDocument, ReadsSectionsKeysAndValuesByThePlatformRules) {
    // A line splits at its first equals sign, so key 2 keeps "Artikel=alt", and blanks around key
    // and value are dropped. Section names ignore case, and the second head [names] adds its key 9
    // to those of [Names].
    TIniDocument doc("; comment\n[Names]\r\n 0 = Kunden \r\n2=Artikel=alt\n\n3=\n[Other]\nx=1\n"
                     "no equals sign\n[names]\n9=second head\n");
    EXPECT_EQ(doc.ReadString("NAMES", "0"), "Kunden");
    EXPECT_EQ(doc.ReadString("names", "2"), "Artikel=alt");
    EXPECT_EQ(doc.ReadString("NAMES", "3"), "");
    EXPECT_EQ(doc.ReadString("NAMES", "1"), "");
    EXPECT_EQ(doc.ReadString("Missing", "0"), "");
    EXPECT_EQ(doc.ReadSection("NAMES"), (std::vector<std::string>{"0", "2", "3", "9"}));
    EXPECT_EQ(doc.ReadSection("Other"), (std::vector<std::string>{"x"}));
    // ReadString gives an empty string both for the empty key 3 and for a missing key; ValueExists
    // tells them apart.
    EXPECT_TRUE(doc.ValueExists("NAMES", "3"));
    EXPECT_FALSE(doc.ValueExists("NAMES", "4"));
}

TEST(IniDocument, ValuesReadBackAsTheirFirstLineAndAtMost2047Characters) {
    TIniDocument doc;
    doc.WriteString("SELECT", "0", "name,\r\nort");
    doc.WriteString("SELECT", "1", std::string(3000, 'x'));
    // The line break is stored as it is, so "ort" becomes a line without an equals sign and drops
    // out of the value on rereading. The limit of 2047 applies to reading: all 3000 characters are
    // stored, and npos brings them back.
    EXPECT_EQ(doc.Text(), "[SELECT]\r\n0=name,\r\nort\r\n1=" + std::string(3000, 'x') + "\r\n");
    TIniDocument reread(doc.Text());
    EXPECT_EQ(reread.ReadString("SELECT", "0"), "name,");
    EXPECT_EQ(reread.ReadString("SELECT", "1"), std::string(2047, 'x'));
    EXPECT_EQ(reread.ReadString("SELECT", "1", std::string::npos), std::string(3000, 'x'));
}

TEST(IniDocument, WritesReplaceInPlaceAndAppendAfterTheSectionsLastKey) {
    TIniDocument doc("[A]\r\n1=a\r\n\r\n[B]\r\n1=b\r\n");
    doc.WriteString("A", "1", "neu");
    doc.WriteString("A", "2", "zwei");
    doc.WriteString("C", "0", "");
    // Key 2 lands before the blank line that separates [A] from [B]; the new section [C] goes to
    // the end.
    EXPECT_EQ(doc.Text(), "[A]\r\n1=neu\r\n2=zwei\r\n\r\n[B]\r\n1=b\r\n[C]\r\n0=\r\n");
    EXPECT_TRUE(doc.DeleteKey("a", "1"));
    EXPECT_FALSE(doc.DeleteKey("A", "1"));
    EXPECT_EQ(doc.Text(), "[A]\r\n2=zwei\r\n\r\n[B]\r\n1=b\r\n[C]\r\n0=\r\n");
}

TEST(IniFile, MissingFileReadsEmptyAndTheFirstWriteCreatesIt) {
    TempDir dir;
    TIniFile ini(dir / "statement.ini");
    EXPECT_EQ(ini.ReadString("NAMES", "0"), "");
    EXPECT_TRUE(ini.ReadSection("NAMES").empty());
    ini.DeleteKey("NAMES", "0"); // nothing to delete: no file appears
    EXPECT_FALSE(std::filesystem::exists(dir / "statement.ini"));
    ini.WriteString("NAMES", "0", "Kunden");
    EXPECT_EQ(ReadFile(dir / "statement.ini"), "[NAMES]\r\n0=Kunden\r\n");
    // No temporary file is left beside it.
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        EXPECT_TRUE(e.path().filename() == "statement.ini" ||
                    e.path().filename() == "statement.ini.lock")
            << e.path();
}

TEST(IniFile, KeepsTheModeOfAnExistingFileOrForcesTheGivenOne) {
    TempDir dir;
    WriteFile(dir / "a.ini", "[S]\r\n");
    ::chmod((dir / "a.ini").c_str(), 0640);
    TIniFile(dir / "a.ini").WriteString("S", "k", "v");
    TIniFile(dir / "b.ini", 0600).WriteString("S", "k", "v");
    struct stat a {
    }, b{};
    ASSERT_EQ(::stat((dir / "a.ini").c_str(), &a), 0);
    ASSERT_EQ(::stat((dir / "b.ini").c_str(), &b), 0);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(a.st_mode & 07777, 0640u);
    EXPECT_EQ(b.st_mode & 07777, 0600u);
}

TEST(IniFile, ARefusedWriteNamesTheFullPath) {
    TempDir dir;
    WriteFile(dir / "ro.ini", "[S]\r\nk=alt\r\n");
    ::chmod((dir / "ro.ini").c_str(), 0444);
    const std::string expected = "In " + (dir / "ro.ini") + " kann nicht geschrieben werden";
    try {
        TIniFile(dir / "ro.ini").WriteString("S", "k", "neu");
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), expected);
    }
    EXPECT_EQ(TIniFile(dir / "ro.ini").ReadString("S", "k"), "alt");

    const std::string missing = dir / "no-such-folder/x.ini";
    // The inner catch checks the message, then rethrows so that EXPECT_THROW still sees the
    // exception and can check its type.
    EXPECT_THROW(
        {
            try {
                TIniFile(missing).WriteString("S", "k", "v");
            } catch (const Error& e) {
                EXPECT_EQ(std::string(e.what()),
                          "In " + missing + " kann nicht geschrieben werden");
                throw;
            }
        },
        Error);
}

// With a line limit, the first longer line ends reading and writing with its
// number, however the lines end and wherever the read pieces are cut.
TEST(IniFile, ALineOverTheLimitIsRefusedWithItsNumber) {
    const std::string over(65537, 'x'), at(65536, 'x');
    // The number is the line expected in the message, 0 meaning that the text is accepted: 65536
    // characters still pass, 65537 do not. CR, LF and CRLF each end one line, so in the fourth
    // text the two empty lines count and the long one is number 5.
    const std::pair<std::string, int> cases[] = {
        {"[S]\r\nk=v\r\n" + at + "\r\nl=w\r\n", 0},
        {"[S]\r\nk=v\r\n" + over + "\r\nl=w\r\n", 3},
        {"[S]\rk=v\r" + over, 3},
        {"[S]\n\r\n\nk=v\n" + over + "\n", 5},
        // The CR of the first line is the last byte of the first 64 KiB read.
        {std::string(65535, 'x') + "\r\n" + over, 2},
        {std::string(65535, 'x') + "\r" + over, 2},
    };
    TempDir dir;
    for (const auto& [text, line] : cases) {
        WriteFile(dir / "s.ini", text);
        TIniFile ini(dir / "s.ini", std::nullopt, 65536);
        if (line == 0) {
            EXPECT_EQ(ini.ReadString("S", "l"), "w");
            continue;
        }
        const std::string expected = "Zeile " + std::to_string(line) + " von " + (dir / "s.ini") +
                                     " ist l\xE4nger als 64 KiB; die Datei wird nicht gelesen";
        // Reading and writing must both fail with the same message. ADD_FAILURE does not leave the
        // test, so the remaining cases still run.
        for (const auto& use : {std::function<void()>([&] { ini.ReadString("S", "k"); }),
                                std::function<void()>([&] { ini.WriteString("S", "k", "neu"); })}) {
            try {
                use();
                ADD_FAILURE() << "no error for line " << line;
            } catch (const Error& e) {
                EXPECT_EQ(std::string(e.what()), expected);
            }
        }
        // The refused write has left the file byte for byte as it was.
        EXPECT_EQ(ReadFile(dir / "s.ini"), text);
    }
}

// Two processes that write at once both keep every one of their values.
TEST(IniFile, ConcurrentWritersFromTwoProcessesLoseNothing) {
    TempDir dir;
    const std::string file = dir / "shared.ini";
    constexpr int perProcess = 40;
    // The process number is part of the key, so the two never write the same one. A writer that
    // saved a stale copy over the other's work would leave fewer than 80 keys.
    velquin::test::RunInTwoProcesses([&](int p) {
        TIniFile ini(file);
        for (int i = 0; i < perProcess; ++i)
            ini.WriteString("S", "p" + std::to_string(p) + "_" + std::to_string(i), "v");
    });
    EXPECT_EQ(TIniFile(file).ReadSection("S").size(), 2u * perProcess);
}

} // namespace
