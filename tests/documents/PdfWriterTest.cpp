/*
 * Checks the PDF writer at three levels: whole files compared byte for byte or searched for
 * fragments, single sections written into memory through PdfSections, and the paper layout with
 * its compressed pages. Several tests pass the file to CheckXref, which finds the object offsets
 * in the bytes again and so notices a table that has drifted from them. Objects 1 to 3 are the
 * catalog, the info and the root of the page tree; further numbers are handed out from 4 on as
 * they are needed. A change in that order shifts the numbers expected here.
 */
#include "DocumentSupport.h"
#include "export/formats/Tarvex2PDF.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <map>
#include <numeric>
#include <regex>
#include <zlib.h>

using namespace velquin;
using namespace velquin::test;

namespace {

// Ends each line with CR LF, the last one too, so that sections can be joined with a plain plus.
std::string Lines(std::initializer_list<std::string> lines) {
    std::string text;
    for (const auto& line : lines)
        text += line + "\r\n";
    return text;
}

// The file with its creation date replaced by a fixed one.
std::string FixedDate(std::string pdf) {
    // Fourteen digits replace fourteen, so the offsets in the file stay right. A date of another
    // form isn't matched and shows up in the comparison.
    return std::regex_replace(pdf, std::regex("/CreationDate \\(D:[0-9]{14}\\)"),
                              "/CreationDate (D:20260101120000)");
}

// Checks the cross-reference table against the file: every entry is 20
// bytes and points at its object; startxref points at the table. Returns the
// object numbers in file order.
std::vector<int> CheckXref(const std::string& pdf) {
    std::vector<int> order;
    // A header counts just at the start of a line. Group 1 holds the number alone, so its position
    // is the offset of the object without the CR LF before it.
    const std::regex object("(?:^|\r\n)([0-9]+) 0 obj\r\n");
    std::map<int, std::size_t> offsets;
    for (auto it = std::sregex_iterator(pdf.begin(), pdf.end(), object);
         it != std::sregex_iterator(); ++it) {
        const int n = std::stoi((*it)[1]);
        order.push_back(n);
        offsets[n] = static_cast<std::size_t>(it->position(1));
    }
    // The 0 after the line end tells the table from startxref, which ends in the same letters but
    // is followed by an offset.
    const std::size_t xref = pdf.rfind("xref\r\n0 ");
    EXPECT_NE(xref, std::string::npos);
    const std::size_t startxref = pdf.rfind("startxref\r\n");
    // 11 is the length of startxref with its CR LF; the conversion stops at the line end behind
    // the number.
    EXPECT_EQ(std::stoul(pdf.substr(startxref + 11)), xref);
    // The 6 steps over xref and its CR LF. The search then finds the end of the range line, such
    // as 0 11, and the first entry begins behind it.
    const std::size_t first = pdf.find("\r\n", xref + 6) + 2;
    EXPECT_EQ(pdf.substr(first, 20), "0000000000 65535 f\r\n");
    // Entry 0 is the head of the free list, so the entry of object i lies 20 * i bytes after it.
    // Ten digits of offset come first, then ten bytes with the generation, the letter and CR LF.
    for (std::size_t i = 1; i <= offsets.size(); ++i) {
        const std::string entry = pdf.substr(first + 20 * i, 20);
        EXPECT_EQ(entry.substr(10), " 00000 n\r\n") << i;
        EXPECT_EQ(std::stoul(entry.substr(0, 10)), offsets[static_cast<int>(i)]) << i;
    }
    // There is one entry more than there are objects, and the trailer must follow without a gap.
    EXPECT_EQ(pdf.substr(first + 20 * (offsets.size() + 1), 9), "trailer\r\n");
    EXPECT_EQ(offsets.rbegin()->first, static_cast<int>(offsets.size())); // 1..n, each once
    return order;
}

TEST(PdfWriter, OnePageFileByteForByte) {
    AppRun app(1, {{"a(b"}});
    // One cell on a page 612 wide: 10 points of margin on both sides leave 592. The text sits 1 to
    // the right of and 5 above the corner of its rectangle, and its line spacing of 10 is the 8
    // point font plus 2. 0.753 is the silver of the grid lines, 192 / 255. The column line and the
    // row line are drawn after the text.
    const std::string content = Lines({
        "1.000 1.000 1.000 rg",
        "10 777 592 19 re",
        "B",
        "0.000 0.000 0.000 rg",
        "BT",
        "/F0 8 Tf",
        "10 TL",
        "11 782 Td (a\\(b) Tj ",
        "ET",
        "0.753 0.753 0.753 rg",
        "0.753 0.753 0.753 RG",
        "10 778 0 20 re",
        "B",
        "1.000 1.000 1.000 RG",
        "0.000 0.000 0.000 rg",
        "0.753 0.753 0.753 RG",
        "10 777 591 0 re",
        "B",
        "1.000 1.000 1.000 RG",
    });
    // The objects stand in the order of writing, not of their numbers: the page follows the
    // catalog, and the info and the page tree come last, when the pages are known. Object 7 gives
    // the length of the content without its final LF. Many lines end in a blank, which counts in
    // the comparison.
    const std::string body = Lines({"%PDF-1.2",
                                    "1 0 obj",
                                    "<< /Type /Catalog ",
                                    "/Pages 3 0 R >> ",
                                    "endobj",
                                    "5 0 obj",
                                    "<< /Type /Page ",
                                    "/Parent 4 0 R ",
                                    "/MediaBox [0 0 612 792] ",
                                    "/Resources 9 0 R",
                                    "/Contents 6 0 R >> ",
                                    "endobj",
                                    "9 0 obj",
                                    "<<",
                                    "/Font << /F0 10 0 R >>",
                                    "/ProcSet 8 0 R",
                                    ">>",
                                    "endobj",
                                    "6 0 obj",
                                    "<< /Length 7 0 R >> ",
                                    "stream"}) +
                             content +
                             Lines({"endstream",
                                    "endobj",
                                    "7 0 obj",
                                    std::to_string(content.size() - 1),
                                    "endobj",
                                    "8 0 obj",
                                    "[ /PDF /Text ] ",
                                    "endobj",
                                    "10 0 obj",
                                    "<< /Type /Font ",
                                    "/Subtype /Type1 ",
                                    "/Name /F0 ",
                                    "/BaseFont /Times-Roman ",
                                    "/FirstChar 32 ",
                                    "/LastChar 255 ",
                                    "/Encoding /WinAnsiEncoding >> ",
                                    "endobj",
                                    "2 0 obj",
                                    "<< /Creator (Ravemont's Tarvex suite)",
                                    "/CreationDate (D:20260101120000)",
                                    "/Title (Velquin Version 1.0)",
                                    "/Author ()",
                                    "/Producer (Ravemont's Tarvex suite)",
                                    "/Keywords ()",
                                    "/Subject () >>",
                                    "endobj",
                                    "3 0 obj",
                                    "<< /Type /Pages ",
                                    "/Kids [ 4 0 R  ] ",
                                    "/Count 1 >> ",
                                    "endobj",
                                    "4 0 obj",
                                    "<< /Type /Pages ",
                                    "/Kids [  5 0 R ] ",
                                    "/Count 1 ",
                                    "/Parent 3 0 R >> ",
                                    "endobj"});
    // Offsets of the objects in file order 1, 5, 9, 6, 7, 8, 10, 2, 3, 4.
    std::map<int, std::size_t> at;
    // The map sorts by number, so the loop below gives the entries in object order although the
    // objects lie otherwise in the file. The 2 steps over the CR LF in front of the number.
    for (int n : {1, 5, 9, 6, 7, 8, 10, 2, 3, 4})
        at[n] = body.find("\r\n" + std::to_string(n) + " 0 obj\r\n") + 2;
    // Ten objects and the free entry 0 make 11.
    std::string xref = Lines({"xref", "0 11", "0000000000 65535 f"});
    for (const auto& [n, offset] : at)
        xref += fmt::format("{:010d} 00000 n\r\n", offset);
    // The table follows the body at once, so its offset is the size of the body.
    const std::string expected =
        body + xref +
        Lines({"trailer", "<< /Root 1 0 R ", "/Info 2 0 R ", "/Size 11 >> ", "startxref",
               std::to_string(body.size()), "%%EOF"});
    const std::string pdf = app.Run("pdf");
    EXPECT_EQ(FixedDate(pdf), expected);
    EXPECT_EQ(CheckXref(pdf), (std::vector<int>{1, 5, 9, 6, 7, 8, 10, 2, 3, 4}));
}

TEST(PdfWriter, ColumnPositionsAndPageWidth) {
    struct Case {
        std::vector<int> widths;
        std::vector<std::string> rects;
        int pageWidth;
    };
    // A character is 8 points wide and the last column is stretched to the right margin. In the
    // first case 40 characters would take 320, but from 250 to 602 there are 352. In the second
    // the columns would end at 10 + 400 + 240 = 650, past 602, so the page doubles to 1224 and the
    // last column runs to 1214. The third ends at 1290, which needs three times 612.
    const Case cases[] = {
        {{10, 20, 40}, {"10 777 80 19 re", "90 777 160 19 re", "250 777 352 19 re"}, 612},
        {{50, 30}, {"10 777 400 19 re", "410 777 804 19 re"}, 1224},
        {{150, 10}, {"10 777 1200 19 re", "1210 777 616 19 re"}, 1836},
    };
    for (const auto& c : cases) {
        WriterRun<TTarvexToPDF> e("t.pdf", static_cast<int>(c.widths.size()), {{}});
        for (std::size_t i = 0; i < c.widths.size(); ++i) {
            auto& column = e.writer.Columns.Add();
            column.FieldName = "F" + std::to_string(i + 1);
            column.Width = c.widths[i];
        }
        const std::string pdf = e.Run();
        EXPECT_NE(pdf.find(fmt::format("/MediaBox [0 0 {} 792] ", c.pageWidth)), std::string::npos);
        std::vector<std::string> rects;
        // The empty prefix matches each line, so this walks through the whole file. The height 19
        // marks the cell rectangles and leaves out the row line, whose height is 0.
        for (const auto& line : LinesStartingWith(pdf, ""))
            if (line.ends_with(" 19 re")) rects.push_back(line);
        EXPECT_EQ(rects, c.rects);
        // The row line spans the page less 10 points on each side.
        EXPECT_NE(pdf.find(fmt::format("\r\n10 777 {} 0 re\r\n", c.pageWidth - 21)),
                  std::string::npos);
    }
}

TEST(PdfWriter, FortyRowsAPageAndANodeForEveryTenPages) {
    struct Case {
        int rows;
        int pages;
        std::string kids;
        std::vector<std::string> nodeKids;
    };
    // Exactly 40 rows already bring a second page. From page 2 on a page takes five numbers, so
    // page 10 has 51 to 55, the second node gets 56 and page 11 gets 57.
    const Case cases[] = {
        // The font takes number 10 on page 1, so page 2 is 11.
        {40, 2, "/Kids [ 4 0 R  ] ", {"/Kids [  5 0 R 11 0 R ] "}},
        {41, 2, "/Kids [ 4 0 R  ] ", {"/Kids [  5 0 R 11 0 R ] "}},
        {401,
         11,
         "/Kids [ 4 0 R 56 0 R  ] ",
         {"/Kids [  5 0 R 11 0 R 16 0 R 21 0 R 26 0 R 31 0 R 36 0 R 41 0 R 46 0 R 51 0 R ] ",
          "/Kids [  57 0 R ] "}},
    };
    for (const auto& c : cases) {
        Rows rows;
        for (int i = 0; i < c.rows; ++i)
            rows.push_back({"r" + std::to_string(i)});
        WriterRun<TTarvexToPDF> e("t.pdf", 1, rows);
        const std::string pdf = e.Run();
        // The blank after Page keeps the tree nodes, which are of type Pages, out of the count.
        EXPECT_EQ(Occurrences(pdf, "<< /Type /Page \r\n"), c.pages) << c.rows;
        EXPECT_NE(pdf.find("3 0 obj\r\n<< /Type /Pages \r\n" + c.kids + "\r\n/Count " +
                           std::to_string(c.pages) + " >> \r\n"),
                  std::string::npos)
            << c.rows;
        for (const auto& kids : c.nodeKids)
            EXPECT_NE(pdf.find("<< /Type /Pages \r\n" + kids + "\r\n"), std::string::npos) << kids;
        // Row 40 (the 41st) opens page 2 at the top.
        if (c.rows > 40) {
            const std::size_t page2 = pdf.find("11 0 obj\r\n<< /Type /Page \r\n");
            // 782 is the text height of the first row on a page. Searching from page2 on keeps
            // page 1 out.
            EXPECT_NE(pdf.find("11 782 Td (r40) Tj ", page2), std::string::npos);
        }
        CheckXref(pdf);
    }
}

TEST(PdfWriter, ExportWithoutRecordsHasAnEmptyPageOfLengthZero) {
    WriterRun<TTarvexToPDF> e("t.pdf", 2, {});
    const std::string pdf = e.Run();
    EXPECT_NE(pdf.find("6 0 obj\r\n<< /Length 7 0 R >> \r\nstream\r\nendstream\r\nendobj\r\n7 0 "
                       "obj\r\n0\r\nendobj\r\n"),
              std::string::npos)
        << pdf;
    // Number 10 is missing because no text was written and so no font was needed. The page, its
    // empty stream and the length object are still there.
    EXPECT_EQ(CheckXref(pdf), (std::vector<int>{1, 5, 9, 6, 7, 8, 2, 3, 4}));
}

TEST(PdfWriter, ColoursFontsAndGridLines) {
    WriterRun<TTarvexToPDF> e("t.pdf", 2, {{"x", "y"}});
    auto& red = e.writer.Columns.Add();
    red.FieldName = "F1";
    red.Width = 10;
    red.Color = clBlack;
    red.Font.Name = "Arial";
    red.Font.Style = TFontStyles(fsBold);
    red.Font.Color = clRed;
    auto& plain = e.writer.Columns.Add();
    plain.FieldName = "F2";
    plain.Width = 10;
    plain.Font.Name = "Times New Roman";
    plain.Font.Size = 12;
    plain.Font.Style = TFontStyles(fsItalic);
    e.source.Grid.Options &= static_cast<std::uint16_t>(~(dgColLines | dgRowLines));
    const std::string pdf = e.Run();
    // The black cell sets just the stroke colour, as the fill is still PDF's initial black. The
    // red text changes the fill and puts black back. The second column fills white; it starts at
    // 10 + 80 = 90 and runs to 602, which makes 512. Its 12 point font has a line spacing of 14.
    EXPECT_NE(pdf.find(Lines({"stream",
                              "0.000 0.000 0.000 RG",
                              "10 777 80 19 re",
                              "B",
                              "1.000 1.000 1.000 RG",
                              "BT",
                              "1.000 0.000 0.000 rg",
                              "/F0 8 Tf",
                              "10 TL",
                              "11 782 Td (x) Tj ",
                              "0.000 0.000 0.000 rg",
                              "ET",
                              "1.000 1.000 1.000 rg",
                              "90 777 512 19 re",
                              "B",
                              "0.000 0.000 0.000 rg",
                              "BT",
                              "/F1 12 Tf",
                              "14 TL",
                              "91 782 Td (y) Tj ",
                              "ET",
                              "endstream"})),
              std::string::npos)
        << pdf;
    // 0.753 is the colour of the grid lines. Neither column uses it, so its absence shows that
    // both kinds of line are gone.
    EXPECT_EQ(pdf.find("0.753"), std::string::npos);
    EXPECT_NE(pdf.find("/Font << /F0 10 0 R /F1 11 0 R >>"), std::string::npos);
    EXPECT_NE(pdf.find("/BaseFont /Helvetica-Bold "), std::string::npos);
    EXPECT_NE(pdf.find("/BaseFont /Times-Italic "), std::string::npos);
}

TEST(PdfWriter, Helpers) {
    // True selects the stroke operator RG, false the fill operator rg.
    EXPECT_EQ(PdfColor(clSilver, true), "0.753 0.753 0.753 RG");
    EXPECT_EQ(PdfColor(clWindow, false), "1.000 1.000 1.000 rg");
    // Windows font names come down to the standard PDF fonts. MS Sans Serif falls back to plain
    // Times-Roman and loses its bold, and Wingdings turns into ZapfDingbats, which has no bold
    // form.
    const struct {
        const char* name;
        TFontStyles style;
        const char* base;
    } fonts[] = {
        {"Arial", TFontStyles(fsBold), "Helvetica-Bold"},
        {"Times New Roman", TFontStyles(fsItalic), "Times-Italic"},
        {"Courier New", TFontStyles(fsBold).Include(fsItalic), "Courier-BoldOblique"},
        {"Arial Times", TFontStyles(), "Times-Roman"},
        {"Wingdings", TFontStyles(fsBold), "ZapfDingbats"},
        {"MS Sans Serif", TFontStyles(fsBold), "Times-Roman"},
    };
    for (const auto& f : fonts) {
        TFont font;
        font.Name = f.name;
        font.Style = f.style;
        EXPECT_EQ(PdfFontName(font), f.base) << f.name;
    }
    std::string text;
    AppendPdfText(text, "a(b)\\c");
    // Brackets delimit a PDF string and the backslash escapes, so these three characters get a
    // backslash in front.
    EXPECT_EQ(text, "a\\(b\\)\\\\c");
}

TEST(PdfWriter, PicturesAreHexRgbImages) {
    WriterRun<TTarvexToPDF> run("p.pdf");
    // Fourteen pixels are one more than a line of hex holds, which forces a break within the row.
    // NAME is 10 characters wide, so the picture column starts at 10 + 80 = 90 and the picture 1
    // point further in, at 91.
    FillPictureTable(run.source.Table, {BitmapFileBytes(TestPicture(14, 1)), TestPng()});
    TTarvexToPDF& pdf = run.writer;
    pdf.Execute();
    ASSERT_EQ(pdf.ExportState, xsDone);
    const std::string out = ReadFile(pdf.FileName);
    // Fonts and pictures take numbers as they are met: font 10, pictures 11 and 12.
    EXPECT_NE(out.find(Lines({"q", "14 0 0 20 91 777 cm", "/Im11 Do", "Q"})), std::string::npos);
    EXPECT_NE(out.find("/XObject << /Im11 11 0 R /Im12 12 0 R >>"), std::string::npos);
    EXPECT_NE(out.find("[ /PDF /Text /ImageC ] "), std::string::npos);
    std::string hex;
    const TBitmap24 p = TestPicture(14, 1);
    // The first line holds 13 pixels, which are 39 bytes or 78 digits. The last pixel follows on a
    // line of its own with the closing bracket. With both line ends the length is 78 + 2 + 7 + 2 =
    // 89.
    for (std::size_t i = 0; i < 13 * 3; ++i)
        hex += fmt::format("{:02X}", p.Pixels[i]);
    const std::string last =
        fmt::format("{:02X}{:02X}{:02X}>", p.Pixels[39], p.Pixels[40], p.Pixels[41]);
    // The length object of the first picture is 13, not 12, because both pictures have their
    // numbers before the first one is written.
    EXPECT_NE(
        out.find(Lines({"11 0 obj", "<< ", "/Type /XObject", "/Subtype /Image", "/Name /Im11",
                        "/Width 14", "/Height 1", "/BitsPerComponent 8", "/ColorSpace /DeviceRGB",
                        "/Filter /ASCIIHexDecode ", "/Length 13 0 R >> ", "stream", hex, last,
                        "endstream", "endobj", "13 0 obj", "89", "endobj"})),
        std::string::npos)
        << out;
    EXPECT_NE(out.find("/Width 3\r\n/Height 2\r\n"), std::string::npos);
    CheckXref(out);
}

// The sections after the last page, each written on its own into memory.
class PdfSections : public TTarvexToPDF {
public:
    // Points the writer at the stream in memory, so a section can be written without running an
    // export. The using declarations below open up the members that the tests call.
    PdfSections() { OutputStream = &out_; }
    // Hands over what was written since the last call and empties the stream, so that the next
    // section can be compared alone.
    std::string Take() {
        std::string bytes = out_.Data();
        out_.Clear();
        return bytes;
    }
    using TTarvexToPDF::AllocateObject;
    using TTarvexToPDF::Images;
    using TTarvexToPDF::PageNodes;
    using TTarvexToPDF::RegisterFont;
    using TTarvexToPDF::WriteFonts;
    using TTarvexToPDF::WriteImages;
    using TTarvexToPDF::WriteInfo;
    using TTarvexToPDF::WritePageTree;
    using TTarvexToPDF::WriteTrailer;
    using TTarvexToPDF::WriteXref;
    using TTarvexToPDF::XrefEntries;

private:
    TMemoryStream out_;
};

TFont Font(const std::string& name, TFontStyles style) {
    TFont f;
    f.Name = name;
    f.Style = style;
    return f;
}

TEST(PdfWriter, FontsSectionOneObjectPerBaseFont) {
    PdfSections pdf;
    TFontStyles boldItalic;
    boldItalic.Include(fsBold).Include(fsItalic);
    // Fonts are numbered from 0 in the order of registration. Courier New and COURIER with the
    // same style come down to one base font, so the third call returns the first number again and
    // adds no object.
    EXPECT_EQ(pdf.RegisterFont(Font("Courier New", boldItalic)), 0);
    EXPECT_EQ(pdf.RegisterFont(Font("Wingdings", {})), 1);
    EXPECT_EQ(pdf.RegisterFont(Font("COURIER", boldItalic)), 0); // same base font
    pdf.WriteFonts();
    // The encoding line is passed in whole because the symbol font has another encoding and no
    // blank after its closing brackets.
    auto font = [](int object, int number, const std::string& base, const std::string& encoding) {
        return Lines({std::to_string(object) + " 0 obj", "<< /Type /Font ", "/Subtype /Type1 ",
                      "/Name /F" + std::to_string(number) + " ", "/BaseFont /" + base + " ",
                      "/FirstChar 32 ", "/LastChar 255 ", encoding, "endobj"});
    };
    const std::string first = font(4, 0, "Courier-BoldOblique", "/Encoding /WinAnsiEncoding >> ");
    EXPECT_EQ(pdf.Take(), first + font(5, 1, "ZapfDingbats", "/Encoding /StandardEncoding >>"));
    const std::int64_t second = static_cast<std::int64_t>(first.size());
    // Offsets count from the start of the stream: object 4 lies at 0 and object 5 right behind the
    // first font.
    EXPECT_EQ(pdf.XrefEntries, (std::vector<std::pair<int, std::int64_t>>{{4, 0}, {5, second}}));
}

TEST(PdfWriter, ImagesSectionHexRowsAndLengthObject) {
    PdfSections pdf;
    // The two pixels are 00 00 C8 and 28 00 BE. Twelve digits, the closing bracket and CR LF make
    // the length of 15. The picture takes number 4 here, and its length object gets 5 when the
    // section is written.
    pdf.Images.push_back({pdf.AllocateObject(), TestPicture(2, 1)});
    pdf.WriteImages();
    EXPECT_EQ(pdf.Take(),
              Lines({"4 0 obj", "<< ", "/Type /XObject", "/Subtype /Image", "/Name /Im4",
                     "/Width 2", "/Height 1", "/BitsPerComponent 8", "/ColorSpace /DeviceRGB",
                     "/Filter /ASCIIHexDecode ", "/Length 5 0 R >> ", "stream", "0000C82800BE>",
                     "endstream", "endobj", "5 0 obj", "15", "endobj"}));
    EXPECT_TRUE(pdf.Images[0].Bitmap.Pixels.empty()); // let go once written
}

TEST(PdfWriter, InfoSectionWithEscapedTitle) {
    PdfSections pdf;
    // With no other title set, KeyGenerator supplies it, and its brackets and backslash must come
    // out escaped.
    pdf.KeyGenerator = "a(b)\\";
    // Whole days and a fraction of a day add up to one point in time. Parts with one digit are
    // padded, so 9:05:01 becomes 090501.
    pdf.WriteInfo(EncodeDate(2026, 3, 7) + EncodeTime(9, 5, 1, 0));
    EXPECT_EQ(pdf.Take(), Lines({"2 0 obj", "<< /Creator (Ravemont's Tarvex suite)",
                                 "/CreationDate (D:20260307090501)", "/Title (a\\(b\\)\\\\)",
                                 "/Author ()", "/Producer (Ravemont's Tarvex suite)",
                                 "/Keywords ()", "/Subject () >>", "endobj"}));
}

TEST(PdfWriter, PageTreeSectionRootAndNodes) {
    PdfSections pdf;
    // The count of the root is that of the pages, not of the nodes: 3 + 1 = 4. The seven-digit
    // numbers check that a reference is written at its full length.
    pdf.PageNodes = {{4, {5, 11, 17}}, {1234567, {1234568}}};
    pdf.WritePageTree();
    EXPECT_EQ(
        pdf.Take(),
        Lines({"3 0 obj", "<< /Type /Pages ", "/Kids [ 4 0 R 1234567 0 R  ] ", "/Count 4 >> ",
               "endobj", "4 0 obj", "<< /Type /Pages ", "/Kids [  5 0 R 11 0 R 17 0 R ] ",
               "/Count 3 ", "/Parent 3 0 R >> ", "endobj", "1234567 0 obj", "<< /Type /Pages ",
               "/Kids [  1234568 0 R ] ", "/Count 1 ", "/Parent 3 0 R >> ", "endobj"}));
}

TEST(PdfWriter, XrefAndTrailerSections) {
    PdfSections pdf;
    // The offset 9 is padded to ten digits, while 1234567890 fills them exactly. Three objects and
    // the free entry 0 make the 4 in the range line.
    pdf.XrefEntries = {{3, 900}, {1, 9}, {2, 1234567890}}; // in object order
    pdf.WriteXref();
    EXPECT_EQ(pdf.Take(), Lines({"xref", "0 4", "0000000000 65535 f", "0000000009 00000 n",
                                 "1234567890 00000 n", "0000000900 00000 n"}));
    // The argument is the offset of the table and is printed as given.
    pdf.WriteTrailer(4711);
    EXPECT_EQ(pdf.Take(), Lines({"trailer", "<< /Root 1 0 R ", "/Info 2 0 R ", "/Size 4 >> ",
                                 "startxref", "4711", "%%EOF"}));
}

} // namespace

// --- paper ---------------------------------------------------------------------

TEST(PdfPaper, PageTypeAndBandsFollowTheColumns) {
    struct Case {
        const char* what;
        TPdfPaper paper;
        std::vector<int> widths; // characters
        std::vector<std::string> captions;
        int pageWidth, pageHeight;
        double fontSize;
        std::size_t bands;
    };
    // Round brackets take a count and a value: three columns of 15 characters, not two columns of
    // 3 and 15.
    const std::vector<int> three(3, 15), ten(10, 15), thirty(30, 15);
    // The cases grow step by step: three columns fit upright at 9 points, ten turn the page and
    // come down to 8.7, and thirty end at 6 points in three bands. In the caption case 60 letters
    // turn the page although the values are 2 wide. No columns still give one band, an empty one.
    const Case cases[] = {
        {"three columns", ppA4, three, {}, 595, 842, 9, 1},
        {"ten columns turn the page", ppA4, ten, {}, 842, 595, 8.7, 1},
        {"landscape asked for", ppA4Landscape, three, {}, 842, 595, 9, 1},
        {"letter", ppLetter, three, {}, 612, 792, 9, 1},
        {"thirty columns in bands", ppA4, thirty, {}, 842, 595, 6, 3},
        // A caption wider than the column's values widens it.
        {"wide caption", ppA4, {2, 2}, {std::string(60, 'W'), "x"}, 842, 595, 9, 1},
        {"no columns", ppA4, {}, {}, 595, 842, 9, 1},
    };
    for (const Case& c : cases) {
        const TPdfPaperLayout layout(c.paper, c.widths, c.captions);
        EXPECT_EQ(layout.PageWidth, c.pageWidth) << c.what;
        EXPECT_EQ(layout.PageHeight, c.pageHeight) << c.what;
        // Equal but for rounding in the last digits of a double, so a size of 8.69 would fail.
        EXPECT_DOUBLE_EQ(layout.FontSize, c.fontSize) << c.what;
        ASSERT_EQ(layout.Bands.size(), c.bands) << c.what;
        // Every column once, the first one repeated at the start of each band.
        std::vector<int> seen;
        for (std::size_t b = 0; b < layout.Bands.size(); ++b) {
            const auto& band = layout.Bands[b];
            if (b > 0) {
                // A further band needs the repeated column and at least one new one, or it would
                // bring nothing new.
                ASSERT_GE(band.size(), 2u) << c.what;
                EXPECT_EQ(band[0], 0) << c.what;
            }
            // Skips the repeated column. Thirty columns in three bands make 32 entries, of which
            // 30 are collected.
            seen.insert(seen.end(), band.begin() + (b > 0 ? 1 : 0), band.end());
        }
        std::vector<int> all(c.widths.size());
        // The numbers from 0 up in order, so a lost, doubled or swapped column shows in the
        // comparison. Without columns both lists are empty.
        std::iota(all.begin(), all.end(), 0);
        EXPECT_EQ(seen, all) << c.what;
        EXPECT_GT(layout.RowsPerPage, 20) << c.what;
    }
}

TEST(PdfPaper, TextWiderThanItsColumnIsCutWithAnEllipsis) {
    const TPdfPaperLayout layout(ppA4, {15, 15}, {});
    // Forty wide letters against a column of 15 characters, so the text can't fit.
    const std::string wide(40, 'W');
    const std::string content =
        layout.PageContent(0, {{false, {{wide, false}, {"(1)\r\n2", false}}}}, nullptr, "Kunden",
                           "16.12.2026 19:05", 3);
    EXPECT_EQ(content.find(wide), std::string::npos);
    // 0x85 is the ellipsis in Windows-1252, a single byte right behind the last W that is kept.
    EXPECT_NE(content.find("W\x85) Tj"), std::string::npos);
    // Escaped, line breaks as blanks.
    EXPECT_NE(content.find("(\\(1\\)  2) Tj"), std::string::npos);
    EXPECT_NE(content.find("(Kunden) Tj"), std::string::npos);
    EXPECT_NE(content.find("(16.12.2026 19:05) Tj"), std::string::npos);
    // The line stops before the total, which isn't known while pages are being written. The form
    // Total is drawn in its place and can be filled in at the end.
    EXPECT_NE(content.find("(Seite 3 von) Tj"), std::string::npos);
    EXPECT_NE(content.find("/Total Do"), std::string::npos);
}

// The streams of a paper PDF, inflated.
std::vector<std::string> InflatedStreams(const std::string& pdf) {
    std::vector<std::string> streams;
    // Matches streams that give their length as a number next to the Flate filter; those with a
    // length object are passed over.
    const std::regex flate("/Length ([0-9]+) /Filter /FlateDecode >> \r\nstream\r\n");
    for (auto it = std::sregex_iterator(pdf.begin(), pdf.end(), flate);
         it != std::sregex_iterator(); ++it) {
        const std::size_t length = std::stoul((*it)[1]);
        const std::size_t start = static_cast<std::size_t>(it->position() + it->length());
        // The length must end right before the CR LF of endstream, otherwise it would cut the data
        // or take in bytes behind it.
        EXPECT_EQ(pdf.substr(start + length, 11), "\r\nendstream") << "length " << length;
        // One MiB of room for a page; more than that makes uncompress report an error. The size
        // goes in as the room available and comes back as the bytes written, to which the string
        // is then cut.
        std::string out(1 << 20, '\0');
        uLongf size = out.size();
        EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
                             reinterpret_cast<const Bytef*>(pdf.data() + start), length),
                  Z_OK);
        out.resize(size);
        streams.push_back(out);
    }
    return streams;
}

TEST(PdfPaper, CompressedPagesTitleRowOnEachAndThePageCountAtTheEnd) {
    Rows rows;
    for (int i = 0; i < 100; ++i)
        rows.push_back({"r" + std::to_string(i), "M\xFCller"});
    WriterRun<TTarvexToPDF> e("t.pdf", 2, rows, Formats::Application);
    e.writer.Paper = ppA4;
    e.writer.Title = "Kunden (alle)";
    e.writer.AddTitle = true;
    e.writer.Header.Add("Kopfzeile");
    e.writer.Footer.Add("Fu\xDFzeile");
    const std::string pdf = e.Run();
    CheckXref(pdf);
    const std::vector<std::string> pages = InflatedStreams(pdf);
    // A hundred rows take two pages. The form with the page count isn't among these streams, so
    // its text is searched for in the file itself, where it stands uncompressed.
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_NE(pdf.find("/MediaBox [0 0 595 842] "), std::string::npos);
    EXPECT_NE(pdf.find("/BaseFont /Helvetica "), std::string::npos);
    EXPECT_NE(pdf.find("/BaseFont /Helvetica-Bold "), std::string::npos);
    EXPECT_NE(pdf.find("/Title (Kunden \\(alle\\))"), std::string::npos);
    // The form that prints the page count holds the last page's number.
    EXPECT_NE(pdf.find("/Subtype /Form "), std::string::npos);
    EXPECT_NE(pdf.find("0 0 Td (2) Tj"), std::string::npos);
    for (std::size_t p = 0; p < pages.size(); ++p) {
        const std::string& page = pages[p];
        // The caption and the title are repeated on both pages, but must not be drawn twice on
        // one.
        EXPECT_EQ(Occurrences(page, "(F1) Tj"), 1) << p;
        EXPECT_EQ(Occurrences(page, "(Kunden \\(alle\\)) Tj"), 1) << p;
        EXPECT_NE(page.find(fmt::format("(Seite {} von) Tj", p + 1)), std::string::npos) << p;
    }
    EXPECT_NE(pages[0].find("(Kopfzeile) Tj"), std::string::npos);
    EXPECT_NE(pages[0].find("(r0) Tj"), std::string::npos);
    // The last row must stand on page 2 alone; the header is looked for on page 1 and the footer
    // on page 2, after the rows have run out.
    EXPECT_EQ(pages[0].find("(r99) Tj"), std::string::npos);
    EXPECT_NE(pages[1].find("(r99) Tj"), std::string::npos);
    EXPECT_NE(pages[1].find("(Fu\xDFzeile) Tj"), std::string::npos);
}
