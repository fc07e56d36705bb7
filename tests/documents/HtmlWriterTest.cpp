/*
 * Checks the HTML writer by running exports and comparing the bytes they leave behind. AppRun
 * exports by format name, while WriterRun gives a test the writer itself, to be set up before Run
 * and, in several tests, run again with other settings. Whole pages are compared where the layout
 * matters; elsewhere the tests pick out the cell lines or search for a fragment. Colours, font
 * sizes and font markup are also checked straight through the helper functions.
 */
#include "DocumentSupport.h"
#include "export/formats/Tarvex2HTML.h"

#include <gtest/gtest.h>

using namespace velquin;
using namespace velquin::test;

namespace {

// The page up to the table as AppRun gets it, ending in the blank line after the body tag. The
// title is English here, whereas a writer built on its own carries the German built-in text.
const std::string kAppHead = "<html>\r\n"
                             "<head>\r\n"
                             "<meta http-equiv=\"Content-Type\"\r\n"
                             "content=\"text/html; charset=windows-1252\">\r\n"
                             "<meta name=\"GENERATOR\" content=\"Tarvex 4.30\">\r\n"
                             "<title>Data exported by Tarvex generator</title>\r\n"
                             "</head>\r\n"
                             "\r\n"
                             "<body bgcolor=\"#FFFFFF\">\r\n"
                             "\r\n";

TEST(HtmlWriter, ApplicationExportByteForByte) {
    // The second row holds the edge cases. An empty text becomes a non-breaking space, and CR and
    // LF are turned one by one, so CR LF gives two break tags and a lone LF gives one.
    AppRun app(2, {{"A&B", "x|\xB0"}, {"", "a\r\nb\nc"}});
    EXPECT_EQ(app.Run("html"),
              kAppHead +
                  "<table border=\"1\">\r\n"
                  "<tr>\r\n"
                  "  <td bgcolor=\"#C0C0C0\" width=\"240\"><font size=2>F1</font></td>\r\n"
                  "  <td bgcolor=\"#C0C0C0\" width=\"240\"><font size=2>F2</font></td>\r\n"
                  "</tr>\r\n"
                  "<tr>\r\n"
                  "  <td bgcolor=\"#FFFFFF\" width=\"240\"><font size=2>A&amp;B</font></td>\r\n"
                  "  <td bgcolor=\"#FFFFFF\" width=\"240\"><font "
                  "size=2>x|&deg;</font></td>\r\n"
                  "</tr>\r\n"
                  "<tr>\r\n"
                  "  <td bgcolor=\"#FFFFFF\" width=\"240\"><font size=2>&nbsp;</font></td>\r\n"
                  "  <td bgcolor=\"#FFFFFF\" width=\"240\"><font "
                  "size=2>a<br><br>b<br>c</font></td>\r\n"
                  "</tr>\r\n"
                  "</table>\r\n"
                  "\r\n"
                  "</body>\r\n"
                  "</html>\r\n");
}

TEST(HtmlWriter, MsDosLettersStayWhereWindowsLeavesTheBytesUndefined) {
    AppRun app(2, {{"\xFC", "\xC9"}}); // ü and É are 0x81 and 0x90 in MS-DOS text
    app.components["html"].CharacterSet = csASCII_MSDOS;
    const std::string html = app.Run("html");
    // Windows-1252 has no character for these two bytes, so they must reach the page unchanged,
    // not as an entity or a substitute.
    EXPECT_NE(html.find("<font size=2>\x81</font>"), std::string::npos);
    EXPECT_NE(html.find("<font size=2>\x90</font>"), std::string::npos);
    // The page says which code page its bytes are in.
    EXPECT_NE(html.find("content=\"text/html; charset=IBM850\">"), std::string::npos) << html;
    EXPECT_EQ(html.find("windows-1252"), std::string::npos) << html;
}

TEST(HtmlWriter, BuiltInTemplateCarriesCodePageGeneratorAndTitle) {
    WriterRun<TTarvexToHTML> e("t.htm", 1, {});
    EXPECT_TRUE(e.writer.AddTitle);
    e.writer.OnGetLanguageString = [](auto&, int id, std::string& text) {
        if (id == 6) text = "changed";
    };
    // The template is made when the component is built, with the built-in text.
    EXPECT_EQ(e.writer.HTMLPattern.Count(), 1);
    // The template is a single entry with CR LF inside it and none at its end, so it is compared
    // as a whole.
    EXPECT_EQ(e.writer.HTMLPattern[0],
              "<html>\r\n<head>\r\n<meta http-equiv=\"Content-Type\"\r\n"
              "content=\"text/html; charset=windows-1252\">\r\n"
              "<meta name=\"GENERATOR\" content=\"Tarvex 4.30\">\r\n"
              "<title>Die Exportdaten wurden von Tarvex generiert</title>\r\n</head>\r\n\r\n"
              "<body bgcolor=\"#FFFFFF\">\r\n</body>\r\n</html>");
    TTarvexToHTML defaults;
    // The folder in front of the name is left open; ten characters are the length of Tarvex.HTM.
    EXPECT_EQ(defaults.FileName.substr(defaults.FileName.size() - 10), "Tarvex.HTM");
}

TEST(HtmlWriter, TemplateSplitsAtTheClosingBodyTagInAnyCase) {
    struct Case {
        TStringList pattern;
        std::string expected;
    };
    const std::string table = "<table border=\"1\">\r\n</table>\r\n\r\n";
    // The text before the closing body tag gets one CR LF, then the table follows. In the first
    // case the tag starts a line of its own, so that CR LF makes a blank line; in the second it
    // ends the line after the x. Without the tag the table comes after the whole template and
    // nothing follows it.
    const Case cases[] = {
        {{"<HTML>", "<Body>", "</BoDy>", "</html>"},
         "<HTML>\r\n<Body>\r\n\r\n" + table + "</BoDy>\r\n</html>\r\n"},
        {{"<p>", "x</body></html>", "tail"}, "<p>\r\nx\r\n" + table + "</body></html>\r\ntail\r\n"},
        {{"<p>no end</p>"}, "<p>no end</p>\r\n" + table},
    };
    for (const auto& c : cases) {
        // No rows and no titles, which leaves a bare table between the two halves.
        WriterRun<TTarvexToHTML> e("t.htm", 1, {});
        e.writer.HTMLPattern = c.pattern;
        e.writer.AddTitle = false;
        EXPECT_EQ(e.Run(), c.expected);
    }
}

TEST(HtmlWriter, CellAttributesByColourWidthAlignmentAndFont) {
    struct Case {
        TColor color;
        int width;
        TAlignment alignment;
        TFont font;
        std::string td;
    };
    TFont arialBold;
    arialBold.Name = "Arial";
    arialBold.Size = 10;
    arialBold.Style = TFontStyles(fsBold).Include(fsItalic).Include(fsUnderline);
    arialBold.Color = clRed;
    TFont big;
    big.Size = 24;
    // Black and the colour -1 write no background and width 0 writes no width, but the blanks
    // around a missing attribute stay. A character counts 16 pixels: 15 gives 240 and 2 gives 32.
    // A colour holds blue above green above red, so 0x00A0BFBF comes out as BFBFA0. Left alignment
    // is the default and writes nothing.
    const Case cases[] = {
        {clWhite, 15, taLeftJustify, TFont{},
         "  <td bgcolor=\"#FFFFFF\" width=\"240\"><font size=2>v</font></td>"},
        {clBlack, 15, taRightJustify, TFont{},
         "  <td  width=\"240\" align=\"right\"><font size=2>v</font></td>"},
        {static_cast<TColor>(-1), 0, taCenter, TFont{},
         "  <td  align=\"center\"><font size=2>v</font></td>"},
        {0x00A0BFBF, 0, taLeftJustify, arialBold,
         "  <td bgcolor=\"#BFBFA0\" ><font face=\"Arial\"  "
         "color=\"#FF0000\"><b><i><u>v</u></i></b></font></td>"},
        {clBtnFace, 2, taLeftJustify, big,
         "  <td bgcolor=\"#C0C0C0\" width=\"32\"><font size=6>v</font></td>"},
    };
    for (const auto& c : cases) {
        WriterRun<TTarvexToHTML> e("t.htm", 1, {{"v"}});
        e.writer.AddTitle = false;
        auto& column = e.writer.Columns.Add();
        column.FieldName = "F1";
        column.Color = c.color;
        column.Width = c.width;
        column.Alignment = c.alignment;
        column.Font = c.font;
        // With AddTitle off the one record yields one cell line.
        const auto tds = LinesStartingWith(e.Run(), "  <td");
        ASSERT_EQ(tds.size(), 1u);
        EXPECT_EQ(tds[0], c.td);
    }
}

TEST(HtmlWriter, HelpersColourFontSizeAndMarkup) {
    EXPECT_EQ(HtmlColor(clWhite, true), "bgcolor=\"#FFFFFF\"");
    EXPECT_EQ(HtmlColor(clRed, false), "color=\"#FF0000\"");
    EXPECT_EQ(HtmlColor(clWindowText, false), "");
    // Red and blue change places: CF is the blue byte of the number and ends up last.
    EXPECT_EQ(HtmlColor(0x00CFDFDF, true), "bgcolor=\"#DFDFCF\"");
    // Both ends of each size range with the values just outside. 9 points still give size 2, while
    // 10 and 13 give none, and neither do 5 and 36.
    const std::pair<int, const char*> sizes[] = {
        {5, ""},   {6, "1"},  {7, "1"},  {8, "2"},  {9, "2"},  {10, ""},  {13, ""},
        {14, "4"}, {17, "4"}, {18, "5"}, {23, "5"}, {24, "6"}, {35, "6"}, {36, ""}};
    for (const auto& [points, size] : sizes)
        EXPECT_EQ(HtmlFontSize(points), size) << points;
    TFont font;
    // The text has to be escaped beforehand: the ampersand entity goes through unchanged.
    EXPECT_EQ(HtmlFontMarkup("A&amp;B", &font), "<font size=2>A&amp;B</font>");
    EXPECT_EQ(HtmlFontMarkup("t", nullptr), "t");
    font.Name = "Courier";
    font.Size = 12;
    font.Style = TFontStyles(fsStrikeOut);
    // 12 points have no HTML size and strike-out adds no tag, so just the face remains, with the
    // blank behind it.
    EXPECT_EQ(HtmlFontMarkup("t", &font), "<font face=\"Courier\" >t</font>");
}

TEST(HtmlWriter, HeaderAndFooterLinesAsParagraphsOrRaw) {
    WriterRun<TTarvexToHTML> e("t.htm", 1, {{"v"}});
    e.writer.HTMLPattern = {"<body>", "</body>"};
    e.writer.AddTitle = false;
    e.writer.Header.Add("<h1>Title</h1>");
    e.writer.Footer.Add("a&b");
    const std::string escaped = e.Run();
    EXPECT_NE(escaped.find("<body>\r\n\r\n<p bgcolor=\"#FFFFFF\" ><font "
                           "size=2>&lt;h1&gt;Title&lt;/h1&gt;</font></p>\r\n<table"),
              std::string::npos)
        << escaped;
    EXPECT_NE(escaped.find("</table>\r\n\r\n<p bgcolor=\"#FFFFFF\" ><font "
                           "size=2>a&amp;b</font></p>\r\n</body>\r\n"),
              std::string::npos)
        << escaped;
    // The same writer runs again with the flag on. The lines now go out as they were given,
    // without paragraph or font tags, and the bare ampersand stays bare.
    e.writer.HeaderFooterWithHTML = true;
    const std::string raw = e.Run();
    EXPECT_NE(raw.find("<body>\r\n\r\n<h1>Title</h1>\r\n<table"), std::string::npos) << raw;
    EXPECT_NE(raw.find("</table>\r\n\r\na&b\r\n</body>"), std::string::npos) << raw;
}

TEST(HtmlWriter, BlankIfZeroDropsEmptyCellsAndBlankRowIsCentredNbsp) {
    WriterRun<TTarvexToHTML> e("t.htm", 2, {{"", "x"}});
    e.writer.Options.Include(soBlankRowAfterCaptions);
    auto tds = LinesStartingWith(e.Run(), "  <td");
    ASSERT_EQ(tds.size(), 6u); // 2 titles, 2 blanks, 2 values
    // Index 2 is the first cell of the blank row, which has the title colour and no font tag.
    // Index 4 is the empty value of F1.
    EXPECT_EQ(tds[2], "  <td bgcolor=\"#C0C0C0\" width=\"240\" align=\"center\">&nbsp;</td>");
    EXPECT_EQ(tds[4], "  <td bgcolor=\"#FFFFFF\" width=\"240\"><font size=2>&nbsp;</font></td>");
    // With BlankIfZero every empty text, the blank row's too, writes no cell at all.
    e.writer.BlankIfZero = true;
    const std::string out = e.Run();
    tds = LinesStartingWith(out, "  <td");
    // The two titles and the x are left. The blank row shrinks to an empty pair of row tags, and x
    // moves to the front of its row because F1 writes no cell.
    ASSERT_EQ(tds.size(), 3u) << out;
    EXPECT_NE(
        out.find("</tr>\r\n<tr>\r\n</tr>\r\n<tr>\r\n  <td bgcolor=\"#FFFFFF\" width=\"240\"><font "
                 "size=2>x</font></td>\r\n</tr>"),
        std::string::npos)
        << out;
}

TEST(HtmlWriter, TableBorderFollowsTheGridsColumnLinesAndEventsEditAttributes) {
    WriterRun<TTarvexToHTML> e("t.htm", 1, {{"v"}});
    e.writer.AddTitle = false;
    e.source.Grid.Options &= static_cast<std::uint16_t>(~dgColLines);
    EXPECT_NE(e.Run().find("<table border=\"0\">\r\n"), std::string::npos);
    std::vector<std::string> seen;
    // The table handler adds to the text it is given, while the cell handler replaces it, so the
    // cell loses its background and width.
    e.writer.OnGetExtHTMLTableParamsEvent = [](auto&, std::string& text) { text += " id=\"t\""; };
    e.writer.OnGetExtHTMLCellParamsEvent = [&](auto&, TTarvexColumn* column, std::string& text) {
        seen.push_back(column ? column->FieldName : "-");
        text = "class=\"c\"";
    };
    const std::string out = e.Run();
    EXPECT_NE(out.find("<table border=\"0\" id=\"t\">\r\n"), std::string::npos);
    EXPECT_NE(out.find("  <td class=\"c\"><font size=2>v</font></td>\r\n"), std::string::npos);
    // The first run had no handler yet, so the one value cell is recorded once, and with its
    // column rather than as a dash.
    EXPECT_EQ(seen, std::vector<std::string>{"F1"});
}

TEST(HtmlWriter, PicturesBecomeNumberedBitmapsAcrossParts) {
    WriterRun<TTarvexToHTML> run("p.htm");
    const std::string bmp = BitmapFileBytes(TestPicture(3, 2));
    FillPictureTable(run.source.Table, {bmp, "", TestPng()});
    TTarvexToHTML& html = run.writer;
    html.AddTitle = false;
    // Two rows a file put the bitmap and the null picture into p.htm and the PNG into p001.htm.
    // The null picture takes no number, so the PNG becomes img2.
    html.RowsPerFile = 2;
    html.Execute();
    ASSERT_EQ(html.ExportState, xsDone) << run.LastBox();
    const std::string first = ReadFile(run.dir / "p.htm");
    const std::string second = ReadFile(run.dir / "p001.htm");
    const std::string img1 = run.dir / "img1.bmp";
    EXPECT_NE(first.find("<img src=\"" + img1 + "\" width=\"3\" height=\"2\"></td>"),
              std::string::npos)
        << first;
    EXPECT_NE(first.find("<font size=2>&nbsp;</font></td>"), std::string::npos); // null picture
    EXPECT_NE(second.find("<img src=\"" + (run.dir / "img2.bmp") + "\" width=\"3\" height=\"2\">"),
              std::string::npos)
        << second;
    EXPECT_EQ(ReadFile(img1), bmp);
    EXPECT_EQ(ReadFile(run.dir / "img2.bmp"), bmp); // the PNG, saved as the same bitmap
    html.Execute();                                 // a new run starts at img1 again
    // Had the counter gone on, the second run would have written img3.
    EXPECT_FALSE(std::filesystem::exists(run.dir / "img3.bmp"));
}

} // namespace
