/*
 * Writes a PDF 1.2 file object by object, in one of two ways. On paper, cells are collected into
 * rows and TPdfPaperLayout turns each full batch into compressed pages; otherwise WriteCell draws
 * straight into ContentBuffer, which EndPage writes out. Object numbers are often allocated long
 * before their objects are written, so that earlier objects can refer to them. WriteObjectStart
 * records where each object begins, and WriteFileEnd uses these positions for the cross-reference
 * table after the fonts, images, info and page tree.
 */
#include "export/formats/Tarvex2PDF.h"

#include "platform/Error.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <fmt/format.h>
#include <initializer_list>
#include <utility>
#include <zlib.h>

namespace velquin {

namespace {

// The texts of the numbers a page's coordinates mostly are, each followed by
// a space: formatted once, not for every rectangle.
struct TNumberTexts {
    // Covers 0 to 9999: at most four digits and a space, five bytes, which fit the eight of Chars.
    static constexpr int kCount = 10000;
    struct TText {
        char Chars[8];
        std::uint8_t Size;
    };
    TText Texts[kCount];

    TNumberTexts() {
        for (int n = 0; n < kCount; ++n) {
            TText& t = Texts[n];
            char* end = std::to_chars(t.Chars, t.Chars + sizeof t.Chars, n).ptr;
            *end++ = ' ';
            // The count includes the space; the bytes behind it are unset and must not reach the
            // output.
            t.Size = static_cast<std::uint8_t>(end - t.Chars);
        }
    }
};

// Appends each number followed by a space, then the operator: the line of
// numbers is built on the stack and appended once.
void AppendOperation(std::string& out, std::initializer_list<int> Numbers,
                     std::string_view Operator) {
    // Built on the first call and shared by later ones.
    static const TNumberTexts kNumbers;
    char line[64]; // at most four numbers of 11 characters and their spaces
    char* p = line;
    for (const int n : Numbers) {
        if (n >= 0 && n < TNumberTexts::kCount) {
            const TNumberTexts::TText& t = kNumbers.Texts[n];
            // Copies a fixed eight bytes, which is cheaper than a variable length, and advances
            // only by the used part; the next number overwrites the surplus or the append below
            // leaves it out. Even after three numbers of 12 bytes this ends at byte 44 of 64.
            std::memcpy(p, t.Chars, sizeof t.Chars);
            p += t.Size;
        } else {
            p = std::to_chars(p, line + sizeof line, n).ptr;
            *p++ = ' ';
        }
    }
    out.append(line, static_cast<std::size_t>(p - line));
    out.append(Operator);
}

} // namespace

std::string PdfColor(TColor Color, bool Stroke) {
    const TColor rgb = ColorToRGB(Color);
    // PDF takes colour parts from 0 to 1, with RG for strokes and rg for fills. Red 255, green
    // 128, blue 0 as a fill gives "1.000 0.502 0.000 rg".
    return fmt::format("{:.3f} {:.3f} {:.3f} {}", GetRValue(rgb) / 255.0, GetGValue(rgb) / 255.0,
                       GetBValue(rgb) / 255.0, Stroke ? "RG" : "rg");
}

// Maps a font to one of the standard PDF fonts, which need no embedding. The tests run in sequence
// and a later match replaces an earlier one. Courier New in bold gives Courier-Bold; a name that
// matches nothing gives Times-Roman whatever its style.
std::string PdfFontName(const TFont& Font) {
    const std::string name = UpperCase(Font.Name);
    const bool bold = Font.Style.Contains(fsBold);
    const bool italic = Font.Style.Contains(fsItalic);
    auto pick = [&](const char* both, const char* b, const char* i, const char* plain) {
        return bold && italic ? both : bold ? b : italic ? i : plain;
    };
    std::string result = "Times-Roman";
    if (name.find("COURIER") != std::string::npos)
        result = pick("Courier-BoldOblique", "Courier-Bold", "Courier-Oblique", "Courier");
    if (name.find("ARIAL") != std::string::npos)
        result = pick("Helvetica-BoldOblique", "Helvetica-Bold", "Helvetica-Oblique", "Helvetica");
    if (name.find("TIMES") != std::string::npos)
        result = pick("Times-BoldItalic", "Times-Bold", "Times-Italic", "Times-Roman");
    if (name.find("WINGDINGS") != std::string::npos) result = "ZapfDingbats";
    return result;
}

void AppendPdfText(std::string& out, std::string_view Text) {
    // Copied in runs between the characters that take a backslash.
    std::size_t from = 0;
    for (std::size_t i = 0; i < Text.size(); ++i) {
        const char c = Text[i];
        if (c != '\\' && c != '(' && c != ')') continue;
        out.append(Text.data() + from, i - from);
        out += '\\';
        // The special character itself opens the next run, so it is copied right behind its
        // backslash: a(b becomes a\(b. Unescaped, a parenthesis could end the PDF string early.
        from = i;
    }
    out.append(Text.data() + from, Text.size() - from);
}

TTarvexToPDF::TTarvexToPDF() {
    SetTableType(etPDF);
}

void TTarvexToPDF::WriteString(std::string_view Text) {
    // While a page is being drawn, text is held back in ContentBuffer, because the page's
    // resources have to be written first. Both branches add a line end, so compressed data and
    // finished content go to OutputStream directly instead.
    if (InContent) {
        ContentBuffer.append(Text);
        ContentBuffer += "\r\n";
    } else {
        TTarvexToCellFile::WriteString(Text);
        TTarvexToCellFile::WriteString("\r\n");
    }
}

std::int64_t TTarvexToPDF::Offset() const {
    // Counted from the start of this PDF rather than of the stream, as the cross-reference table
    // requires.
    return static_cast<std::int64_t>(OutputStream->Position() - FileStart);
}

void TTarvexToPDF::AddXref(int Object) {
    XrefEntries.emplace_back(Object, Offset());
}

void TTarvexToPDF::WriteObjectStart(int Object) {
    // The position must be taken immediately before the object's first byte, and InContent must be
    // off, or the header would land in the page buffer.
    AddXref(Object);
    WriteString(fmt::format("{} 0 obj", Object));
}

const TTarvexToPDF::TPaint& TTarvexToPDF::Paint(TColor Color) {
    // A row's cells mostly share one colour.
    if (LastPaint && LastPaint->Color == Color) return *LastPaint;
    // LastPaint, Black, White and Silver point into Paints, so its elements must not move when it
    // grows. The search compares the unresolved colour, so a system colour and its RGB equal have
    // separate entries.
    for (const TPaint& p : Paints)
        if (p.Color == Color) return *(LastPaint = &p);
    return *(LastPaint = &Paints.emplace_back(TPaint{Color, ColorToRGB(Color),
                                                     PdfColor(Color, false) + "\r\n",
                                                     PdfColor(Color, true) + "\r\n"}));
}

const std::string& TTarvexToPDF::FontOperators(const TFont& Font) {
    // The number of different fonts in a file is small, so a linear search will do. The colour is
    // not part of the key, because WriteCell sets it separately. Font number 1 at size 10 gives
    // "/F1 10 Tf" and a line spacing of 12.
    for (const TFontOperators& f : FontOps)
        if (f.Size == Font.Size && f.Style == Font.Style && f.Name == Font.Name) return f.Text;
    const int number = RegisterFont(Font);
    return FontOps
        .emplace_back(TFontOperators{
            Font.Name, Font.Style, Font.Size,
            fmt::format("/F{} {} Tf\r\n{} TL\r\n", number, Font.Size, Font.Size + 2)})
        .Text;
}

void TTarvexToPDF::DrawRect(int X, int Y, int Width, int Height, const TPaint& Fill,
                            const TPaint& Stroke) {
    // A fill other than black and a stroke other than white are set before the rectangle and put
    // back after it. Text drawn next can therefore count on a black fill.
    const bool filled = Fill.Rgb != clBlack;
    const bool stroked = Stroke.Rgb != clWhite;
    std::string& out = ContentBuffer;
    if (filled) out += Fill.Fill;
    if (stroked) out += Stroke.Stroke;
    // The size is reduced by one on both axes, so 99 by 20 is written as 98 by 19; operator B then
    // fills and strokes the rectangle.
    AppendOperation(out, {X, Y, Width - 1, Height - 1}, "re\r\nB\r\n");
    if (stroked) out += White->Stroke;
    if (filled) out += Black->Fill;
}

int TTarvexToPDF::RegisterFont(const TFont& Font) {
    const std::string name = PdfFontName(Font);
    // Fonts that map to the same PDF font share one entry. The index is the number in the /F name,
    // so entries may only be added at the end while a file is open. The object itself is written
    // by WriteFonts.
    const auto it = std::find_if(Fonts.begin(), Fonts.end(),
                                 [&](const TFontObject& f) { return f.BaseFont == name; });
    if (it != Fonts.end()) return static_cast<int>(it - Fonts.begin());
    Fonts.push_back({name, AllocateObject()});
    return static_cast<int>(Fonts.size()) - 1;
}

bool TTarvexToPDF::GridLines(TGridOption line) const {
    const auto* grid = dynamic_cast<const TDBGrid*>(DBGrid());
    // Lines are drawn unless the source is a database grid that has this option switched off.
    return ColumnSource != csDBGrid || !grid || grid->HasOption(line);
}

void TTarvexToPDF::WriteFileBegin() {
    XrefEntries.clear();
    Fonts.clear();
    FontOps.clear();
    Paints.clear();
    // Clearing Paints leaves this pointer dangling, so it must be reset before the first call of
    // Paint, which reads it.
    LastPaint = nullptr;
    Black = &Paint(clBlack);
    White = &Paint(clWhite);
    Silver = &Paint(clSilver);
    ColLines = GridLines(dgColLines);
    RowLines = GridLines(dgRowLines);
    Images.clear();
    PageNodes.clear();
    ContentBuffer.clear();
    InContent = false;
    PageCount = 0;
    // Allocation starts at 4 and so keeps the lower numbers for the fixed objects: catalog, page
    // tree root and info.
    NextObject = 4;
    PagesPerTree = 10;
    // Must be taken before the first write, since Offset measures from here.
    FileStart = OutputStream->Position();
    WriteString("%PDF-1.2");
    WriteObjectStart(kCatalogObject);
    WriteString("<< /Type /Catalog ");
    WriteString(fmt::format("/Pages {} 0 R >> ", kPagesObject));
    WriteString("endobj");
    if (!OnPaper()) return;
    PaperLayout.reset();
    PaperWidths.clear();
    PaperRows.clear();
    PaperRow = {};
    PaperTitleRow.reset();
    TFont font;
    font.Name = "Arial";
    // The order is fixed: WritePaperPages and WritePageCountForm look these two up by position,
    // regular at 0 and bold at 1.
    RegisterFont(font); // F0, the layout's regular type
    font.Style.Include(fsBold);
    RegisterFont(font); // F1
    // Reserved now because every paper page refers to it, but written only at the end, when the
    // number of pages is known.
    PageCountObject = AllocateObject();
    // Taken once, so that the time printed on the pages and the one in the document info agree.
    PaperTime = Now();
    int year, month, day, hour, minute, second, msec;
    DecodeDate(PaperTime, year, month, day);
    DecodeTime(PaperTime, hour, minute, second, msec);
    PaperCreated =
        fmt::format("{:02d}.{:02d}.{:04d} {:02d}:{:02d}", day, month, year, hour, minute);
}

void TTarvexToPDF::WriteDimensions(int /*RowCount*/, int ColCount) {
    ColumnPositions.assign(static_cast<std::size_t>(std::max(ColCount, 0)), 0);
    // US Letter in points, 8.5 by 11 inches at 72 points each. WriteColumnInfo may widen the page
    // afterwards.
    PageWidth = 612;
    PageHeight = 792;
}

void TTarvexToPDF::WriteColumnInfo(int Index, int Width) {
    if (OnPaper()) {
        if (Index >= static_cast<int>(PaperWidths.size()))
            PaperWidths.resize(static_cast<std::size_t>(Index) + 1);
        PaperWidths[static_cast<std::size_t>(Index)] = Width;
        return;
    }
    // Until the last column is announced, the array holds widths, not positions.
    ColumnPositions.at(static_cast<std::size_t>(Index)) = Width * 8;
    if (Index != static_cast<int>(ColumnPositions.size()) - 2) return;
    // The last announced column: widths become left edges.
    int x = 10;
    // Replaces each width by the sum of those before it, starting at the left margin of 10. Widths
    // 10 and 5 in an array of three are stored as 80, 40, 0 and become 10, 90, 130. This must run
    // once per file, after the other columns are in.
    for (int& element : ColumnPositions) {
        const int w = element;
        element = x;
        x += w;
    }
    PageWidth = 612;
    // The page grows in whole steps of 612: a right edge of 700 gives a width of 1224.
    while (PageWidth < x)
        PageWidth += 612;
}

void TTarvexToPDF::WriteFileHeader() {
    if (OnPaper()) {
        // The columns are all announced: the title row's captions widen them.
        std::vector<std::string> captions;
        PaperNumberColumns.clear();
        if (Layout == elColumnar)
            for (const auto& column : Columns) {
                if (!column->Visible) continue;
                if (AddTitle) captions.push_back(column->Title.Caption);
                const TField* field = CurrentEngine()->GetField(*column);
                // One entry per visible column, so that EndRow can match it to the cells by index;
                // a column without a field counts as not numeric.
                PaperNumberColumns.push_back(field && field->IsNumeric());
            }
        PaperLayout = std::make_unique<TPdfPaperLayout>(Paper, PaperWidths, captions);
    } else {
        StartPage();
    }
}

void TTarvexToPDF::StartPage() {
    PageRow = 0;
    // Pages are grouped under nodes of PagesPerTree each. The test uses the count before this
    // page, so with 10 per node pages 1, 11 and 21 open a new one.
    if (PageCount % PagesPerTree == 0) PageNodes.push_back({AllocateObject(), {}});
    ++PageCount;
    const int page = AllocateObject();
    PageNodes.back().Pages.push_back(page);
    WriteObjectStart(page);
    WriteString("<< /Type /Page ");
    WriteString(fmt::format("/Parent {} 0 R ", PageNodes.back().Object));
    // The page object refers to these four before they exist, so only their numbers are fixed
    // here; EndPage writes the objects.
    Page.Contents = AllocateObject();
    Page.Length = AllocateObject();
    Page.ProcSet = AllocateObject();
    Page.Resources = AllocateObject();
    WriteString(fmt::format("/MediaBox [0 0 {} {}] ", PageWidth, PageHeight));
    WriteString(fmt::format("/Resources {} 0 R", Page.Resources));
    WriteString(fmt::format("/Contents {} 0 R >> ", Page.Contents));
    WriteString("endobj");
    // The resources object is opened here but filled by EndPage, since fonts and images turn up
    // while the page is drawn. InContent has to be switched on right after it, or drawing
    // operators would end up inside the open object.
    WriteObjectStart(Page.Resources);
    InContent = true;
}

void TTarvexToPDF::WriteCell(TField* Field, TCellType CellType, int ARow, int ACol,
                             const std::string& Text, TAlignment Alignment, TFont* Font,
                             TColor Color) {
    if (OnPaper()) {
        // Header and footer lines are single cells outside the data section.
        if (!InDataSection) {
            PaperRow.Line = true;
            PaperRow.Cells.assign(1, {Text, false});
            return;
        }
        // Grows the row on demand; cells skipped in between stay empty.
        if (ACol >= static_cast<int>(PaperRow.Cells.size()))
            PaperRow.Cells.resize(static_cast<std::size_t>(ACol) + 1);
        const bool number = CellType == ctInteger || CellType == ctDouble ||
                            CellType == ctCurrency || Alignment == taRightJustify;
        PaperRow.Cells[static_cast<std::size_t>(ACol)] = {Text, number};
        return;
    }
    const int c = ACol;
    const int left = ColumnPositions.at(static_cast<std::size_t>(c));
    // The last column runs to the right margin; the others end where the next one begins.
    const int right =
        c >= VisibleColumnCount() - 1 || c >= static_cast<int>(ColumnPositions.size()) - 1
            ? PageWidth - 10
            : ColumnPositions[static_cast<std::size_t>(c) + 1];
    const TPaint& paint = Paint(Color);
    // PDF measures y upwards from the bottom edge while RowTop counts down from the top, hence the
    // subtraction from PageHeight.
    DrawRect(left, PageHeight - RowTop(PageRow) - 5, right - left + 1, 20, paint, paint);
    const int top = Layout == elReversedColumnar ? RowTop(ARow) : RowTop(PageRow);
    std::string& out = ContentBuffer;
    if (HoldsPicture(Field)) {
        // The page only names the image by its object number. The pixels stay in Images until
        // WriteImages, as an object cannot be written while the resources object is still open.
        const int image = AllocateObject();
        Images.push_back({image, LoadPictureFromBlob(Field->RawText())});
        // An image fills a unit square, so the matrix scales it to its pixel width and a fixed
        // height of 20. The q and Q around it keep that scaling from affecting what follows.
        fmt::format_to(std::back_inserter(out), "q\r\n{} 0 0 20 {} {} cm\r\n/Im{} Do\r\nQ\r\n",
                       Images.back().Bitmap.Width, left + 1, PageHeight - top - 5, image);
    } else {
        out += "BT\r\n";
        const TPaint* color = Font ? &Paint(Font->Color) : nullptr;
        const bool colored = color && color->Rgb != clBlack;
        if (Font) {
            if (colored) out += color->Fill;
            out += FontOperators(*Font);
        }
        // The operator text ends with the opening parenthesis of the string, which is closed after
        // the escaped text. With left 90, top 40 and height 792 this gives "91 752 Td (".
        AppendOperation(out, {left + 1, PageHeight - top}, "Td (");
        AppendPdfText(out, Text);
        out += ") Tj \r\n";
        // Back to black, the fill colour that DrawRect takes for granted when it omits its own.
        if (colored) out += Black->Fill;
        out += "ET\r\n";
    }
    // DrawRect turns the width of 1 into 0, so this rectangle is a plain vertical line at the
    // cell's left edge.
    if (ColLines) DrawRect(left, PageHeight - RowTop(PageRow) - 4, 1, 21, *Silver, *Silver);
}

void TTarvexToPDF::EndRow(bool IsCaption) {
    if (OnPaper()) {
        // Takes the finished row and leaves an empty one behind for the next cells.
        TPaperRow row = std::exchange(PaperRow, {});
        // The first caption row of the data section is the title row, printed
        // on every page; the blank row after it is left out.
        if (IsCaption && InDataSection) {
            if (PaperTitleRow) return;
            // Captions stand over their values: right over numbers.
            for (std::size_t c = 0; c < row.Cells.size() && c < PaperNumberColumns.size(); ++c)
                if (PaperNumberColumns[c]) row.Cells[c].Right = true;
            PaperTitleRow = std::make_unique<TPaperRow>(std::move(row));
            return;
        }
        PaperRows.push_back(std::move(row));
        // PaperRows holds at most one page of rows; WritePaperPages empties it.
        if (static_cast<int>(PaperRows.size()) >= PaperLayout->RowsPerPage) WritePaperPages();
        return;
    }
    if (RowLines)
        DrawRect(10, PageHeight - RowTop(PageRow) - 5, PageWidth - 20, 1, *Black, *Silver);
    ++PageRow;
    // The new page is opened as soon as the next row would not fit, without knowing whether one
    // follows, so the last page can be empty.
    if (RowTop(PageRow) >= PageHeight) {
        EndPage();
        StartPage();
    }
}

void TTarvexToPDF::EndPage() {
    // Must come first: the lines below complete the resources object in the file that StartPage
    // left open.
    InContent = false;
    WriteString("<<");
    if (!Fonts.empty()) {
        std::string fonts = "/Font << ";
        // Lists the fonts registered so far in the file, not just those of this page. Fonts added
        // later are missing here, but this page cannot have used them.
        for (std::size_t i = 0; i < Fonts.size(); ++i)
            fonts += fmt::format("/F{} {} 0 R ", i, Fonts[i].Object);
        WriteString(fonts + ">>");
    }
    if (!Images.empty()) {
        std::string images = "/XObject << ";
        for (const auto& image : Images)
            images += fmt::format("/Im{0} {0} 0 R ", image.Object);
        WriteString(images + ">>");
    }
    WriteString(fmt::format("/ProcSet {} 0 R", Page.ProcSet));
    WriteString(">>");
    WriteString("endobj");
    WriteObjectStart(Page.Contents);
    WriteString(fmt::format("<< /Length {} 0 R >> ", Page.Length));
    WriteString("stream");
    // The data ends before the last line feed; an empty page has length 0.
    const std::int64_t length =
        std::max<std::int64_t>(static_cast<std::int64_t>(ContentBuffer.size()) - 1, 0);
    // Written directly, because the buffer already ends with a line end. A buffer of 100 bytes is
    // declared as 99, which leaves the final line feed as the separator before endstream.
    OutputStream->Write(ContentBuffer);
    ContentBuffer.clear();
    WriteString("endstream");
    WriteString("endobj");
    WriteObjectStart(Page.Length);
    WriteString(std::to_string(length));
    WriteString("endobj");
    WriteObjectStart(Page.ProcSet);
    WriteString(Images.empty() ? "[ /PDF /Text ] " : "[ /PDF /Text /ImageC ] ");
    WriteString("endobj");
}

void TTarvexToPDF::WriteImage(const TImageObject& Image) {
    const TBitmap24& bitmap = Image.Bitmap;
    const int length = AllocateObject();
    WriteObjectStart(Image.Object);
    WriteString("<< ");
    WriteString("/Type /XObject");
    WriteString("/Subtype /Image");
    WriteString(fmt::format("/Name /Im{}", Image.Object));
    WriteString(fmt::format("/Width {}", bitmap.Width));
    WriteString(fmt::format("/Height {}", bitmap.Height));
    WriteString("/BitsPerComponent 8");
    WriteString("/ColorSpace /DeviceRGB");
    WriteString("/Filter /ASCIIHexDecode ");
    WriteString(fmt::format("/Length {} 0 R >> ", length));
    WriteString("stream");
    std::int64_t counter = 0;
    std::string buffer;
    // Three bytes make a pixel; the bound drops an incomplete one at the end.
    for (std::size_t i = 0; i + 2 < bitmap.Pixels.size(); i += 3) {
        fmt::format_to(std::back_inserter(buffer), "{:02X}{:02X}{:02X}", bitmap.Pixels[i],
                       bitmap.Pixels[i + 1], bitmap.Pixels[i + 2]);
        // A pixel adds six characters, so a line is full at 78, or 13 pixels, and counts 80 bytes
        // with its line end.
        if (buffer.size() > 77) {
            WriteString(buffer);
            counter += static_cast<std::int64_t>(buffer.size()) + 2;
            buffer.clear();
        }
    }
    // The closing bracket marks the end of hexadecimal data and is written even when the buffer is
    // empty. It and the line end make up the 3 added below: 14 pixels give 80 + 9 = 89.
    WriteString(buffer + ">");
    counter += static_cast<std::int64_t>(buffer.size()) + 3;
    WriteString("endstream");
    WriteString("endobj");
    WriteObjectStart(length);
    WriteString(std::to_string(counter));
    WriteString("endobj");
}

void TTarvexToPDF::WriteFonts() {
    // Runs after the last page, because any cell may still register a font. The index gives the
    // same /F number that the pages use.
    for (std::size_t i = 0; i < Fonts.size(); ++i) {
        const TFontObject& font = Fonts[i];
        WriteObjectStart(font.Object);
        WriteString("<< /Type /Font ");
        WriteString("/Subtype /Type1 ");
        WriteString(fmt::format("/Name /F{} ", i));
        WriteString("/BaseFont /" + font.BaseFont + " ");
        WriteString("/FirstChar 32 ");
        WriteString("/LastChar 255 ");
        // The symbol font has no letters to map, whereas the text fonts use the Windows character
        // set.
        WriteString(font.BaseFont == "ZapfDingbats" ? "/Encoding /StandardEncoding >>"
                                                    : "/Encoding /WinAnsiEncoding >> ");
        WriteString("endobj");
    }
}

void TTarvexToPDF::WriteImages() {
    for (auto& image : Images) {
        WriteImage(image);
        image.Bitmap = TBitmap24{}; // written; its pixels are no longer needed
    }
}

void TTarvexToPDF::WriteInfo(TDateTime Created, std::string_view DocumentTitle) {
    int year, month, day, hour, minute, second, msec;
    DecodeDate(Created, year, month, day);
    DecodeTime(Created, hour, minute, second, msec);
    std::string title;
    // The title goes into a parenthesised PDF string and needs the same escaping as cell text.
    AppendPdfText(title, DocumentTitle);
    WriteObjectStart(kInfoObject);
    WriteString("<< /Creator (Ravemont's Tarvex suite)");
    WriteString(fmt::format("/CreationDate (D:{:04d}{:02d}{:02d}{:02d}{:02d}{:02d})", year, month,
                            day, hour, minute, second));
    WriteString("/Title (" + title + ")");
    WriteString("/Author ()");
    WriteString("/Producer (Ravemont's Tarvex suite)");
    WriteString("/Keywords ()");
    WriteString("/Subject () >>");
    WriteString("endobj");
}

void TTarvexToPDF::WritePageTree() {
    // Written after the last page, when the lists of children are complete. The tree has two
    // levels: the root, then the nodes that hold the pages.
    WriteObjectStart(kPagesObject);
    WriteString("<< /Type /Pages ");
    std::string kids = "/Kids [ ";
    for (const TPageNode& node : PageNodes)
        fmt::format_to(std::back_inserter(kids), "{} 0 R ", node.Object);
    WriteString(kids + " ] ");
    // The root counts pages and not its direct children: 23 pages make nodes of 10, 10 and 3, and
    // a count of 23.
    std::size_t pages = 0;
    for (const TPageNode& node : PageNodes)
        pages += node.Pages.size();
    WriteString(fmt::format("/Count {} >> ", pages));
    WriteString("endobj");
    for (const TPageNode& node : PageNodes) {
        WriteObjectStart(node.Object);
        WriteString("<< /Type /Pages ");
        kids = "/Kids [ ";
        for (const int page : node.Pages)
            fmt::format_to(std::back_inserter(kids), " {} 0 R", page);
        WriteString(kids + " ] ");
        WriteString(fmt::format("/Count {} ", node.Pages.size()));
        WriteString(fmt::format("/Parent {} 0 R >> ", kPagesObject));
        WriteString("endobj");
    }
}

void TTarvexToPDF::WriteXref() {
    // Readers find an entry by its position, so entries must be in order of object number, while
    // objects are written in another order. This also means that each allocated number must be
    // written exactly once; a gap would shift the entries behind it.
    std::sort(XrefEntries.begin(), XrefEntries.end());
    WriteString("xref");
    WriteString(fmt::format("0 {}", XrefEntries.size() + 1));
    // Entry 0 is the head of the list of free objects. An entry must be exactly 20 bytes: 18
    // characters here and the two of the line end.
    WriteString("0000000000 65535 f");
    for (const auto& entry : XrefEntries)
        WriteString(fmt::format("{:010d} 00000 n", entry.second));
}

void TTarvexToPDF::WriteTrailer(std::int64_t XrefStart) {
    WriteString("trailer");
    WriteString(fmt::format("<< /Root {} 0 R ", kCatalogObject));
    WriteString(fmt::format("/Info {} 0 R ", kInfoObject));
    // One more than the highest object number, as entry 0 counts too.
    WriteString(fmt::format("/Size {} >> ", XrefEntries.size() + 1));
    WriteString("startxref");
    WriteString(std::to_string(XrefStart));
    WriteString("%%EOF");
}

void TTarvexToPDF::WritePaperPages() {
    const TPdfPaperLayout& layout = *PaperLayout;
    const std::string fonts =
        fmt::format("/Font << /F0 {} 0 R /F1 {} 0 R >> ", Fonts.at(0).Object, Fonts.at(1).Object);
    // The same rows are printed once for each band of the layout, each on its own page, so the
    // rows may be cleared only after the loop.
    for (int band = 0; band < static_cast<int>(layout.Bands.size()); ++band) {
        if (PageCount % PagesPerTree == 0) PageNodes.push_back({AllocateObject(), {}});
        ++PageCount;
        const int page = AllocateObject();
        const int contents = AllocateObject();
        PageNodes.back().Pages.push_back(page);
        WriteObjectStart(page);
        WriteString(fmt::format("<< /Type /Page /Parent {} 0 R ", PageNodes.back().Object));
        WriteString(fmt::format("/MediaBox [0 0 {} {}] ", layout.PageWidth, layout.PageHeight));
        WriteString("/Resources << " + fonts +
                    fmt::format("/XObject << /Total {} 0 R >> /ProcSet [ /PDF /Text ] >> ",
                                PageCountObject));
        WriteString(fmt::format("/Contents {} 0 R >> ", contents));
        WriteString("endobj");

        const std::string content = layout.PageContent(band, PaperRows, PaperTitleRow.get(), Title,
                                                       PaperCreated, PageCount);
        // compressBound gives the largest size the result can take; compress2 then sets size to
        // the real one, and the string is cut to it.
        uLongf size = compressBound(static_cast<uLong>(content.size()));
        std::string deflated(size, '\0');
        if (compress2(reinterpret_cast<Bytef*>(deflated.data()), &size,
                      reinterpret_cast<const Bytef*>(content.data()),
                      static_cast<uLong>(content.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
            throw Error("Die Seite kann nicht komprimiert werden");
        deflated.resize(size);
        WriteObjectStart(contents);
        WriteString(fmt::format("<< /Length {} /Filter /FlateDecode >> ", size));
        WriteString("stream");
        OutputStream->Write(deflated);
        // Adds only a line end, which separates the binary data from endstream and is not part of
        // the declared length.
        WriteString("");
        WriteString("endstream");
        WriteString("endobj");
    }
    PaperRows.clear();
}

void TTarvexToPDF::WritePageCountForm() {
    // The total is known only now. Since the pages draw it through this shared form, they need no
    // change after being written.
    const std::string content = TPdfPaperLayout::PageCountContent(PageCount);
    WriteObjectStart(PageCountObject);
    WriteString("<< /Type /XObject /Subtype /Form /BBox [0 -4 100 12] ");
    WriteString(fmt::format("/Resources << /Font << /F0 {} 0 R >> >> ", Fonts.at(0).Object));
    WriteString(fmt::format("/Length {} >> ", content.size()));
    WriteString("stream");
    OutputStream->Write(content);
    WriteString("");
    WriteString("endstream");
    WriteString("endobj");
}

void TTarvexToPDF::WriteFileEnd() {
    if (OnPaper()) {
        // Prints the rows of the last, partly filled page. The second condition gives an export
        // without rows one page too.
        if (!PaperRows.empty() || PageCount == 0) WritePaperPages();
        WriteFonts();
        WritePageCountForm();
        WriteInfo(PaperTime, Title);
    } else {
        // The open page has to be closed first: until then InContent would send the objects below
        // into the page buffer.
        EndPage();
        WriteFonts();
        WriteImages();
        WriteInfo(Now());
    }
    WritePageTree();
    // Taken after the page tree, whose objects still add entries, and directly before the table,
    // because the trailer must point at its first byte.
    const std::int64_t xrefStart = Offset();
    WriteXref();
    WriteTrailer(xrefStart);
    XrefEntries.clear();
    Fonts.clear();
    FontOps.clear();
    Images.clear();
    PageNodes.clear();
}

} // namespace velquin
