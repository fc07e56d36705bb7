#include "platform/CodePage.h"
#include "platform/Graphics.h"
#include "platform/StringList.h"

#include <gtest/gtest.h>

using namespace velquin;

namespace {

TEST(Graphics, SystemColoursResolveThroughTheFixedTable) {
    EXPECT_EQ(ColorToRGB(clWindow), 0xFFFFFFu);
    EXPECT_EQ(ColorToRGB(clWindowText), 0x000000u);
    EXPECT_EQ(ColorToRGB(clBtnFace), 0xC0C0C0u);
    EXPECT_EQ(ColorToRGB(cl3DLight), 0xDFDFDFu);
    EXPECT_EQ(ColorToRGB(0x00123456), 0x123456u);
    TFont f;
    EXPECT_EQ(f.Name, "MS Sans Serif");
    EXPECT_EQ(f.Size, 8);
    EXPECT_TRUE(f.Style.Empty());
    EXPECT_EQ(f.Color, clWindowText);
}

TEST(CodePage, Windows1252RoundTripsThroughUtf8) {
    std::string all;
    for (int b = 1; b < 256; ++b)
        all += static_cast<char>(b);
    EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(all)), all);
    EXPECT_EQ(Cp1252ToUtf8("\x80 \xE4"), "\xE2\x82\xAC \xC3\xA4");
    EXPECT_EQ(Utf8ToCp1252("\xE2\x82\xAC \xE2\x98\x83"), "\x80 ?"); // a snowman has no byte
}

TEST(CodePage, AnsiToOemKeepsTheLength) {
    CodePageSettings.OemCodePage = 850;
    EXPECT_EQ(AnsiToOem("abc \xE4\xF6\xFC\xDF"), "abc \x84\x94\x81\xE1");
    const std::string s = "\x80\x81\xFF";
    EXPECT_EQ(AnsiToOem(s).size(), s.size());
    CodePageSettings.OemCodePage = 437;
    EXPECT_EQ(AnsiToOem("\xC4"), "\x8E");
    CodePageSettings.OemCodePage = 850;
}

TEST(CodePage, OemTextBackToAnsiAndTheNamesOfPages) {
    // Every character the MS-DOS page holds comes back; the others stay as
    // AnsiToOem made them ("?" or their closest letter).
    CodePageSettings.OemCodePage = 850;
    const std::string text = "M\xFC\x9Fller \xC4\xD6\xDC\xDF \xE9\xB5 \x80 \x84";
    EXPECT_EQ(OemToAnsi(AnsiToOem(text)), "M\xFC?ller \xC4\xD6\xDC\xDF \xE9\xB5 ? ?");
    EXPECT_EQ(OemToAnsi("\xB0\xC9"), "??"); // box-drawing characters
    CodePageSettings.OemCodePage = 437;
    EXPECT_EQ(OemToAnsi(AnsiToOem("\xC4\xD6\xE0")), "\xC4\xD6\xE0");
    CodePageSettings.OemCodePage = 850;
    EXPECT_EQ(CodePageName(1252), "windows-1252");
    EXPECT_EQ(CodePageName(850), "IBM850");
    EXPECT_EQ(CodePageName(437), "IBM437");
}

TEST(StringList, TextUsesCrLfAndSplitsAnyLineEnd) {
    TStringList l;
    l.SetText("a\r\nb\nc\rd\r\n");
    ASSERT_EQ(l.Count(), 4);
    EXPECT_EQ(l.Text(), "a\r\nb\r\nc\r\nd\r\n");
    EXPECT_EQ(l.IndexOf("C"), 2);
}

} // namespace
