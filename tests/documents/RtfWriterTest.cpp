/*
 * Exports small tables as RTF and compares literal stretches of the result, so a changed control
 * word, index or line break shows at once. Most tests set the writer's properties first and then
 * call Run, which does the export and returns the text they search. The others call the helpers,
 * the body buffer or Execute directly. Font and colour indexes in the expected text follow the
 * order in which the columns first use them.
 */
#include "DocumentSupport.h"
#include "export/formats/Tarvex2RTF.h"

#include <gtest/gtest.h>

using namespace velquin;
using namespace velquin::test;

namespace {

// Stands before every \cellx in the expected text, the extra closing edge included; the trailing
// space counts.
const std::string kEdge =
    "\\clbrdrl\\brdrth \\clbrdrr\\brdrth \\clbrdrt\\brdrth \\clbrdrb\\brdrth ";

TEST(RtfWriter, ApplicationExportByteForByte) {
    // The cells cover the escapes: braces and backslash get a backslash, byte FC becomes \'fc, and
    // CR LF inside a cell becomes a single \line.
    AppRun app(2, {{"a{b}\\c", "x"}, {"M\xFCller", "l1\r\nl2"}});
    EXPECT_EQ(app.Run("rtf"),
              "{\\rtf1\\ansi\\ansicpg1252\\uc1\r\n"
              "{\\fonttbl{\\f0 MS Sans Serif}}\r\n"
              "{\\colortbl;\\red0\\green0\\blue0;}\r\n"
              "{\\info{\\operator Velquin Version 1.0}}\r\n"
              "{\\header \\pard\\plain {Velquin Version 1.0 \\par }}\r\n"
              "\\par\r\n"
              "\\trowd\\trql\\trgaph0\\trleft36\r\n" +
                  kEdge + "\\cellx3946\r\n" + kEdge + "\\cellx7856\r\n" + kEdge +
                  "\\cellx7866\r\n"
                  "\\pard\\intbl\\li30\\ri30{\\f0\\fs16\\cf1 a\\{b\\}\\\\c}\\cell"
                  "\\pard\\intbl\\li30\\ri30{\\f0\\fs16\\cf1 x}\\cell\\row\r\n"
                  "\\pard\\intbl\\li30\\ri30{\\f0\\fs16\\cf1 M\\'fcller}\\cell"
                  "\\pard\\intbl\\li30\\ri30{\\f0\\fs16\\cf1 l1\\line l2}\\cell\\row\r\n"
                  "\\pard\r\n"
                  "\\par}");
}

TEST(RtfWriter, MsDosTextDeclaresItsCodePage) {
    WriterRun<TTarvexToRTF> e("t.rtf", 1, {{"M\xFCller \x80"}});
    e.writer.CharacterSet = csASCII_MSDOS;
    e.writer.Header.Add("\xC4nderung");
    const std::string out = e.Run();
    EXPECT_TRUE(out.starts_with("{\\rtf1\\ansi\\ansicpg850\\uc1\r\n")) << out;
    EXPECT_NE(out.find("\\'8enderung \\par"), std::string::npos) << out;
    EXPECT_NE(out.find(" M\\'81ller ?}\\cell"), std::string::npos) << out;
}

TEST(RtfWriter, CellEdgesFromColumnWidths) {
    WriterRun<TTarvexToRTF> e("t.rtf", 3, {});
    const int widths[] = {10, 5, 0};
    for (int i = 0; i < 3; ++i) {
        auto& c = e.writer.Columns.Add();
        c.FieldName = "F" + std::to_string(i + 1);
        c.Width = widths[i];
    }
    const std::string out = e.Run();
    // Each edge lies 260 times the width plus 10 beyond the one before, counted from \trleft36: 36
    // + 2610 = 2646, + 1310 = 3956, and + 10 = 3966 for width 0. The closing edge adds another 10.
    // With no rows, \pard follows at once.
    EXPECT_NE(out.find("\\par\r\n\\trowd\\trql\\trgaph0\\trleft36\r\n" + kEdge + "\\cellx2646\r\n" +
                       kEdge + "\\cellx3956\r\n" + kEdge + "\\cellx3966\r\n" + kEdge +
                       "\\cellx3976\r\n\\pard\r\n\\par}"),
              std::string::npos)
        << out;
}

TEST(RtfWriter, AlignmentFontsColoursAndStyles) {
    WriterRun<TTarvexToRTF> e("t.rtf", 3, {{"l", "r", "c"}});
    TFont big;
    big.Size = 12;
    big.Style = TFontStyles(fsBold).Include(fsItalic).Include(fsUnderline).Include(fsStrikeOut);
    big.Color = clWhite;
    TFont red;
    red.Name = "Arial";
    red.Color = clRed;
    const struct {
        TAlignment alignment;
        TColor color;
        TFont font;
    } columns[] = {{taLeftJustify, clWhite, TFont{}},
                   {taRightJustify, clBtnFace, big},
                   {taCenter, clYellow, red}};
    for (int i = 0; i < 3; ++i) {
        auto& c = e.writer.Columns.Add();
        c.FieldName = "F" + std::to_string(i + 1);
        c.Alignment = columns[i].alignment;
        c.Color = columns[i].color;
        c.Font = columns[i].font;
    }
    const std::string out = e.Run();
    // Colours are numbered as they are met, a column's background before its text: black 1, button
    // face 2, yellow 3, red 4. White gets no entry, so the second column has no \cf and the first
    // no \highlight.
    EXPECT_NE(out.find("{\\fonttbl{\\f0 MS Sans Serif}{\\f1 Arial}}\r\n"
                       "{\\colortbl;\\red0\\green0\\blue0;\\red192\\green192\\blue192;"
                       "\\red255\\green255\\blue0;\\red255\\green0\\blue0;}\r\n"),
              std::string::npos)
        << out;
    EXPECT_NE(
        out.find("\\pard\\intbl\\li30\\ri30{\\f0\\fs16\\cf1 l}\\cell"
                 "\\pard\\intbl\\li30\\ri30\\qr{\\f0\\fs24\\i\\b\\ul\\highlight2 r}\\cell"
                 "\\pard\\intbl\\li30\\ri30\\qc{\\f1\\fs16\\highlight3\\cf4 c}\\cell\\row\r\n"),
        std::string::npos)
        << out;
}

TEST(RtfWriter, HeaderFooterLinesTitleAndBlankRow) {
    WriterRun<TTarvexToRTF> e("t.rtf", 1, {{"v"}});
    // Replaces the program name in both the operator field and the page header, with its braces
    // escaped.
    e.writer.KeyGenerator = "G{1}";
    e.writer.Header.Add("Kopf\\");
    e.writer.Footer.Add("Fu\xDF");
    e.writer.AddTitle = true;
    e.writer.Options.Include(soBlankRowAfterCaptions);
    const std::string out = e.Run();
    EXPECT_NE(out.find("{\\info{\\operator G\\{1\\}}}\r\n{\\header \\pard\\plain {G\\{1\\} \\par "
                       "}}\r\nKopf\\\\ \\par\r\n\\par\r\n\\trowd"),
              std::string::npos)
        << out;
    // The caption's background takes colour 1, so black text becomes \cf2 in captions and data
    // alike. The blank row is one centred cell holding only that highlight.
    EXPECT_NE(
        out.find("\\cellx3956\r\n\\pard\\intbl\\li30\\ri30{\\f0\\fs16\\highlight1\\cf2 "
                 "F1}\\cell\\row\r\n\\pard\\intbl\\li30\\ri30\\qc{\\highlight1 }\\cell\\row\r\n"
                 "\\pard\\intbl\\li30\\ri30{\\f0\\fs16\\cf2 v}\\cell\\row\r\n"
                 "\\pard\r\nFu\\'df \\par\r\n\\par}"),
        std::string::npos)
        << out;
}

TEST(RtfWriter, LongFontTableIsSplitAndSecondRunStartsAfresh) {
    WriterRun<TTarvexToRTF> e("t.rtf", 40, {{}});
    for (int i = 0; i < 40; ++i) {
        auto& c = e.writer.Columns.Add();
        c.FieldName = "F" + std::to_string(i + 1);
        c.Font.Name = "A rather long font family name number " + std::to_string(i);
    }
    std::string out = e.Run();
    const std::string table = out.substr(0, out.find("{\\colortbl"));
    // Unsplit, this stretch would hold two line breaks, one after the opening line and one after
    // the font table; more than three means breaks inside the table.
    EXPECT_GT(Occurrences(table, "\r\n"), 3);
    for (const auto& line : LinesStartingWith(table, ""))
        EXPECT_LT(line.size(), 255u);
    EXPECT_NE(table.find("{\\f39 A rather long font family name number 39}}\r\n"),
              std::string::npos);
    // Without these columns no long name is in use, so one found in the second output would be
    // left over from the first run's font list.
    e.writer.Columns.Clear();
    out = e.Run();
    EXPECT_EQ(out.find("rather long"), std::string::npos);
    EXPECT_EQ(Occurrences(out, "{\\rtf1"), 1);
}

TEST(RtfWriter, Helpers) {
    std::vector<std::string> list;
    // The result is the position in the list plus the base: "b" is appended at position 1, and
    // base 1 makes it 2. A known value is not added again, hence two entries at the end.
    EXPECT_EQ(TableIndex(list, 1, "a"), "1");
    EXPECT_EQ(TableIndex(list, 1, "b"), "2");
    EXPECT_EQ(TableIndex(list, 0, "a"), "0");
    EXPECT_EQ(list.size(), 2u);
    EXPECT_EQ(RtfStyleCodes(TFontStyles(fsBold).Include(fsUnderline)), "\\b\\ul");
    EXPECT_EQ(RtfStyleCodes(TFontStyles()), "");
    std::string out;
    // CR, LF and CR LF each count as one break, so the doubled CR LF gives two \line.
    AppendRtfText(out, "a\rb\nc\r\n\r\nd");
    EXPECT_EQ(out, "a\\line b\\line c\\line \\line d");
}

TEST(RtfWriter, BodyBufferSpillsToATemporaryFileAndCopiesWhole) {
    TRtfBodyBuffer buffer;
    std::string expected;
    for (int i = 0; expected.size() < 3 * TRtfBodyBuffer::kMemoryLimit; ++i) {
        const std::string piece = "row " + std::to_string(i) + std::string(i % 97, 'x') + "\r\n";
        buffer.Write(piece);
        expected += piece;
    }
    TMemoryStream stream;
    buffer.CopyTo(stream);
    EXPECT_TRUE(stream.Data() == expected);
    // Must drop the spilled part as well as the part in memory, or old rows would come before
    // "new".
    buffer.Clear();
    buffer.Write("new");
    TMemoryStream again;
    buffer.CopyTo(again);
    EXPECT_EQ(again.Data(), "new");
}

TEST(RtfWriter, PictureCellIsAWindowsMetafile) {
    WriterRun<TTarvexToRTF> run("p.rtf");
    const TBitmap24 picture = TestPicture(4, 3);
    FillPictureTable(run.source.Table, {BitmapFileBytes(picture)});
    TTarvexToRTF& rtf = run.writer;
    rtf.Execute();
    ASSERT_EQ(rtf.ExportState, xsDone);
    const TMetafilePicture m = PlaceableMetafile(picture);
    // Sizes are in hundredths of a millimetre: 4 * 2540 / 96 = 105.8 gives 106, and 3 pixels give
    // 79.4, so 79.
    EXPECT_EQ(m.MMWidth, 106); // 4 pixels at 96 dpi
    EXPECT_EQ(m.MMHeight, 79);
    // The 22-byte placeable header stays out of the RTF. \bin announces how many raw bytes follow
    // its space, so count and data are cut by the same 22.
    const std::string expected =
        "{\\pict\\wmetafile8\\picw106\\pich79\\picwgoal400\\pichgoal298\r\n"
        "\\bin" +
        std::to_string(m.Bytes.size() - 22) + " " + m.Bytes.substr(22) + "}\\cell\\row\r\n";
    EXPECT_NE(ReadFile(rtf.FileName).find(expected), std::string::npos);
}

} // namespace
