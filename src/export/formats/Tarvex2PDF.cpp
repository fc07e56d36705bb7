#include "export/formats/Tarvex2PDF.h"

#include <algorithm>
#include <fmt/format.h>

namespace velquin {

std::string PdfColor(TColor Color, bool Stroke) {
    const TColor rgb = ColorToRGB(Color);
    return fmt::format("{:.3f} {:.3f} {:.3f} {}", GetRValue(rgb) / 255.0, GetGValue(rgb) / 255.0,
                       GetBValue(rgb) / 255.0, Stroke ? "RG" : "rg");
}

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
    for (char c : Text) {
        if (c == '\\' || c == '(' || c == ')') out += '\\';
        out += c;
    }
}

TTarvexToPDF::TTarvexToPDF() {
    SetTableType(etPDF);
}

void TTarvexToPDF::WriteString(std::string_view Text) {
    const auto size = static_cast<std::int64_t>(Text.size() + 2);
    if (InContent) {
        ContentBuffer.append(Text);
        ContentBuffer += "\r\n";
        BufferedBytes += size;
    } else {
        TTarvexToCellFile::WriteString(Text);
        TTarvexToCellFile::WriteString("\r\n");
    }
    BytesWritten += size;
}

std::string TTarvexToPDF::AllocateObject() {
    return std::to_string(NextObject++);
}

void TTarvexToPDF::AddXref(const std::string& Object) {
    XrefEntries.emplace_back(std::stoi(Object), BytesWritten - BufferedBytes);
}

void TTarvexToPDF::DrawRect(int X, int Y, int Width, int Height, TColor FillColor,
                            TColor StrokeColor) {
    const bool fill = ColorToRGB(FillColor) != clBlack;
    const bool stroke = ColorToRGB(StrokeColor) != clWhite;
    if (fill) WriteString(PdfColor(FillColor, false));
    if (stroke) WriteString(PdfColor(StrokeColor, true));
    WriteString(fmt::format("{} {} {} {} re", X, Y, Width - 1, Height - 1));
    WriteString("B");
    if (stroke) WriteString(PdfColor(clWhite, true));
    if (fill) WriteString(PdfColor(clBlack, false));
}

int TTarvexToPDF::RegisterFont(const TFont& Font) {
    const std::string name = PdfFontName(Font);
    const auto it = std::find(FontNames.begin(), FontNames.end(), name);
    if (it != FontNames.end()) return static_cast<int>(it - FontNames.begin());
    FontNames.push_back(name);
    FontObjects.push_back(AllocateObject());
    return static_cast<int>(FontNames.size()) - 1;
}

bool TTarvexToPDF::GridLines(TGridOption line) const {
    const auto* grid = dynamic_cast<const TDBGrid*>(DBGrid());
    return ColumnSource != csDBGrid || !grid || grid->HasOption(line);
}

void TTarvexToPDF::WriteFileBegin() {
    TTarvexToCellFile::WriteFileBegin();
    XrefEntries.clear();
    FontNames.clear();
    FontObjects.clear();
    Images.clear();
    PageTrees.clear();
    ContentBuffer.clear();
    InContent = false;
    PageCount = 0;
    NextObject = 4;
    PagesPerTree = 10;
    BytesWritten = 0;
    BufferedBytes = 0;
    WriteString("%PDF-1.2");
    AddXref("1");
    WriteString("1 0 obj");
    WriteString("<< /Type /Catalog ");
    WriteString("/Pages 3 0 R >> ");
    WriteString("endobj");
}

void TTarvexToPDF::WriteDimensions(int RowCount, int ColCount) {
    TTarvexToCellFile::WriteDimensions(RowCount, ColCount);
    ColumnPositions.assign(static_cast<std::size_t>(std::max(ColCount, 0)), 0);
    PageWidth = 612;
    PageHeight = 792;
}

void TTarvexToPDF::WriteColumnInfo(int Index, int Width) {
    TTarvexToCellFile::WriteColumnInfo(Index, Width);
    ColumnPositions.at(static_cast<std::size_t>(Index)) = Width * 8;
    if (Index != static_cast<int>(ColumnPositions.size()) - 2) return;
    // The last announced column: widths become left edges.
    int x = 10;
    for (int& element : ColumnPositions) {
        const int w = element;
        element = x;
        x += w;
    }
    PageWidth = 612;
    while (PageWidth < x)
        PageWidth += 612;
}

void TTarvexToPDF::WriteHeaderLines() {
    StartPage();
    TTarvexToCellFile::WriteHeaderLines();
}

void TTarvexToPDF::StartPage() {
    PageRow = 0;
    BufferedBytes = 0;
    if (PageCount % PagesPerTree == 0) PageTrees.push_back(fmt::format("{:<6} ", AllocateObject()));
    ++PageCount;
    const std::string page = AllocateObject();
    PageTrees.back() += page + " 0 R ";
    AddXref(page);
    WriteString(page + " 0 obj");
    WriteString("<< /Type /Page ");
    WriteString("/Parent " + Trim(PageTrees.back().substr(0, 6)) + " 0 R ");
    ContentsObject = AllocateObject();
    LengthObject = AllocateObject();
    ProcSetObject = AllocateObject();
    ResourcesObject = AllocateObject();
    WriteString(fmt::format("/MediaBox [0 0 {} {}] ", PageWidth, PageHeight));
    WriteString("/Resources " + ResourcesObject + " 0 R");
    WriteString("/Contents " + ContentsObject + " 0 R >> ");
    WriteString("endobj");
    AddXref(ResourcesObject);
    WriteString(ResourcesObject + " 0 obj");
    BufferedBytes = 0;
    InContent = true;
}

void TTarvexToPDF::WriteCell(TField* Field, TCellType CellType, int ARow, int ACol,
                             const std::string& Text, TAlignment Alignment, TFont* Font,
                             TColor Color) {
    TTarvexToCellFile::WriteCell(Field, CellType, ARow, ACol, Text, Alignment, Font, Color);
    const int c = ACol;
    const int left = ColumnPositions.at(static_cast<std::size_t>(c));
    const int right =
        c >= VisibleColumnCount() - 1 || c >= static_cast<int>(ColumnPositions.size()) - 1
            ? PageWidth - 10
            : ColumnPositions[static_cast<std::size_t>(c) + 1];
    DrawRect(left, PageHeight - RowTop(PageRow) - 5, right - left + 1, 20, Color, Color);
    const int top = Layout == elReversedColumnar ? RowTop(ARow) : RowTop(PageRow);
    if (HoldsPicture(Field)) {
        const std::string image = AllocateObject();
        Images.emplace_back(image, LoadPictureFromBlob(Field->RawText()));
        WriteString("q");
        WriteString(fmt::format("{} 0 0 20 {} {} cm", Images.back().second.Width, left + 1,
                                PageHeight - top - 5));
        WriteString("/Im" + image + " Do");
        WriteString("Q");
    } else {
        WriteString("BT");
        const bool colored = Font && ColorToRGB(Font->Color) != clBlack;
        if (Font) {
            if (colored) WriteString(PdfColor(Font->Color, false));
            WriteString(fmt::format("/F{} {} Tf", RegisterFont(*Font), Font->Size));
            WriteString(fmt::format("{} TL", Font->Size + 2));
        }
        line_ = fmt::format("{} {} Td (", left + 1, PageHeight - top);
        AppendPdfText(line_, Text);
        line_ += ") Tj ";
        WriteString(line_);
        if (colored) WriteString(PdfColor(clBlack, false));
        WriteString("ET");
    }
    if (GridLines(dgColLines))
        DrawRect(left, PageHeight - RowTop(PageRow) - 4, 1, 21, clSilver, clSilver);
}

void TTarvexToPDF::EndRow(bool) {
    if (GridLines(dgRowLines))
        DrawRect(10, PageHeight - RowTop(PageRow) - 5, PageWidth - 20, 1, clBlack, clSilver);
    ++PageRow;
    if (RowTop(PageRow) >= PageHeight) {
        EndPage();
        StartPage();
    }
}

void TTarvexToPDF::EndPage() {
    InContent = false;
    WriteString("<<");
    if (!FontObjects.empty()) {
        std::string fonts = "/Font << ";
        for (std::size_t i = 0; i < FontObjects.size(); ++i)
            fonts += fmt::format("/F{} {} 0 R ", i, FontObjects[i]);
        WriteString(fonts + ">>");
    }
    if (!Images.empty()) {
        std::string images = "/XObject << ";
        for (const auto& image : Images)
            images += "/Im" + image.first + " " + image.first + " 0 R ";
        WriteString(images + ">>");
    }
    WriteString("/ProcSet " + ProcSetObject + " 0 R");
    WriteString(">>");
    WriteString("endobj");
    AddXref(ContentsObject);
    WriteString(ContentsObject + " 0 obj");
    WriteString("<< /Length " + LengthObject + " 0 R >> ");
    WriteString("stream");
    // The data ends before the last line feed; an empty page has length 0.
    const std::int64_t length = std::max<std::int64_t>(BufferedBytes - 1, 0);
    OutputStream->Write(ContentBuffer);
    ContentBuffer.clear();
    BufferedBytes = 0;
    WriteString("endstream");
    WriteString("endobj");
    AddXref(LengthObject);
    WriteString(LengthObject + " 0 obj");
    WriteString(std::to_string(length));
    WriteString("endobj");
    AddXref(ProcSetObject);
    WriteString(ProcSetObject + " 0 obj");
    WriteString(Images.empty() ? "[ /PDF /Text ] " : "[ /PDF /Text /ImageC ] ");
    WriteString("endobj");
}

void TTarvexToPDF::WriteImage(const std::string& Object, const TBitmap24& Bitmap) {
    const std::string length = AllocateObject();
    AddXref(Object);
    WriteString(Object + " 0 obj");
    WriteString("<< ");
    WriteString("/Type /XObject");
    WriteString("/Subtype /Image");
    WriteString("/Name /Im" + Object);
    WriteString("/Width " + std::to_string(Bitmap.Width));
    WriteString("/Height " + std::to_string(Bitmap.Height));
    WriteString("/BitsPerComponent 8");
    WriteString("/ColorSpace /DeviceRGB");
    WriteString("/Filter /ASCIIHexDecode ");
    WriteString("/Length " + length + " 0 R >> ");
    WriteString("stream");
    std::int64_t counter = 0;
    std::string buffer;
    for (std::size_t i = 0; i + 2 < Bitmap.Pixels.size(); i += 3) {
        fmt::format_to(std::back_inserter(buffer), "{:02X}{:02X}{:02X}", Bitmap.Pixels[i],
                       Bitmap.Pixels[i + 1], Bitmap.Pixels[i + 2]);
        if (buffer.size() > 77) {
            WriteString(buffer);
            counter += static_cast<std::int64_t>(buffer.size()) + 2;
            buffer.clear();
        }
    }
    WriteString(buffer + ">");
    counter += static_cast<std::int64_t>(buffer.size()) + 3;
    WriteString("endstream");
    WriteString("endobj");
    AddXref(length);
    WriteString(length + " 0 obj");
    WriteString(std::to_string(counter));
    WriteString("endobj");
}

void TTarvexToPDF::WriteFileEnd() {
    TTarvexToCellFile::WriteFileEnd();
    EndPage();
    for (std::size_t i = 0; i < FontNames.size(); ++i) {
        AddXref(FontObjects[i]);
        WriteString(FontObjects[i] + " 0 obj");
        WriteString("<< /Type /Font ");
        WriteString("/Subtype /Type1 ");
        WriteString(fmt::format("/Name /F{} ", i));
        WriteString("/BaseFont /" + FontNames[i] + " ");
        WriteString("/FirstChar 32 ");
        WriteString("/LastChar 255 ");
        WriteString(FontNames[i] == "ZapfDingbats" ? "/Encoding /StandardEncoding >>"
                                                   : "/Encoding /WinAnsiEncoding >> ");
        WriteString("endobj");
    }
    for (auto& image : Images) {
        WriteImage(image.first, image.second);
        image.second = TBitmap24{};
    }

    int year, month, day, hour, minute, second, msec;
    const TDateTime now = Now();
    DecodeDate(now, year, month, day);
    DecodeTime(now, hour, minute, second, msec);
    std::string title;
    AppendPdfText(title, KeyGenerator);
    AddXref("2");
    WriteString("2 0 obj");
    WriteString("<< /Creator (Ravemont's Tarvex suite)");
    WriteString(fmt::format("/CreationDate (D:{:04d}{:02d}{:02d}{:02d}{:02d}{:02d})", year, month,
                            day, hour, minute, second));
    WriteString("/Title (" + title + ")");
    WriteString("/Author ()");
    WriteString("/Producer (Ravemont's Tarvex suite)");
    WriteString("/Keywords ()");
    WriteString("/Subject () >>");
    WriteString("endobj");

    AddXref("3");
    WriteString("3 0 obj");
    WriteString("<< /Type /Pages ");
    std::string kids = "/Kids [ ";
    for (const auto& node : PageTrees)
        kids += Trim(node.substr(0, 6)) + " 0 R ";
    WriteString(kids + " ] ");
    WriteString(fmt::format("/Count {} >> ", PageCount));
    WriteString("endobj");
    for (const auto& node : PageTrees) {
        const std::string number = Trim(node.substr(0, 6));
        AddXref(number);
        WriteString(number + " 0 obj");
        WriteString("<< /Type /Pages ");
        WriteString("/Kids [ " + node.substr(6, node.size() - 7) + " ] ");
        WriteString(fmt::format("/Count {} ", std::count(node.begin(), node.end(), 'R')));
        WriteString("/Parent 3 0 R >> ");
        WriteString("endobj");
    }

    const std::int64_t start = BytesWritten;
    std::sort(XrefEntries.begin(), XrefEntries.end());
    WriteString("xref");
    WriteString(fmt::format("0 {}", XrefEntries.size() + 1));
    WriteString("0000000000 65535 f");
    for (const auto& entry : XrefEntries)
        WriteString(fmt::format("{:010d} 00000 n", entry.second));
    WriteString("trailer");
    WriteString("<< /Root 1 0 R ");
    WriteString("/Info 2 0 R ");
    WriteString(fmt::format("/Size {} >> ", XrefEntries.size() + 1));
    WriteString("startxref");
    WriteString(std::to_string(start));
    WriteString("%%EOF");
    XrefEntries.clear();
    FontNames.clear();
    FontObjects.clear();
    Images.clear();
    PageTrees.clear();
}

} // namespace velquin
