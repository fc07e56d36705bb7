#pragma once

#include "export/engine/Tarvex2Cell.h"
#include "platform/Picture.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velquin {

// A colour operator: red, green and blue from 0 to 1 with three decimals,
// then " RG" (stroke) or " rg" (fill).
std::string PdfColor(TColor Color, bool Stroke);
// The standard Type 1 font for a font: Courier, Helvetica (Arial), Times or
// ZapfDingbats (Wingdings) in its bold and italic forms; Times-Roman for the rest.
std::string PdfFontName(const TFont& Font);
// Appends Text for a PDF string literal: a backslash before "\", "(" and ")".
void AppendPdfText(std::string& out, std::string_view Text);

// A PDF 1.2 document written by hand: every cell a filled rectangle with its
// text on top and silver grid lines, US Letter high and as wide as the table
// needs (steps of 612 points), 40 rows a page, pictures as RGB images; the
// page tree has a node for every ten pages.
class TTarvexToPDF : public TTarvexToCellFile {
public:
    TTarvexToPDF();

protected:
    std::string GetDefaultExtension() const override { return ".PDF"; }
    bool CanAppend() override { return false; }
    // Every line ends with CR LF; while a page is open it goes to the page's content.
    void WriteString(std::string_view Text) override;
    void WriteFileBegin() override;
    void WriteFileEnd() override;
    void WriteDimensions(int RowCount, int ColCount) override;
    void WriteColumnInfo(int Index, int Width) override;
    void WriteHeaderLines() override;
    void BeginRow(bool) override {}
    void EndRow(bool IsCaption) override;
    void WriteCell(TField* Field, TCellType CellType, int ARow, int ACol, const std::string& Text,
                   TAlignment Alignment, TFont* Font, TColor Color) override;
    virtual void StartPage();
    virtual void EndPage();

private:
    std::string AllocateObject();
    void AddXref(const std::string& Object);
    void DrawRect(int X, int Y, int Width, int Height, TColor FillColor, TColor StrokeColor);
    int RegisterFont(const TFont& Font);
    bool GridLines(TGridOption line) const;
    void WriteImage(const std::string& Object, const TBitmap24& Bitmap);
    static int RowTop(int n) { return 20 * n + 10; }

    std::int64_t BytesWritten = 0;
    std::int64_t BufferedBytes = 0;
    std::string ContentBuffer;
    bool InContent = false;
    int NextObject = 4;
    // Object number and byte offset of every object written.
    std::vector<std::pair<int, std::int64_t>> XrefEntries;
    std::vector<std::string> FontNames;
    std::vector<std::string> FontObjects;
    std::vector<std::pair<std::string, TBitmap24>> Images;
    // Per node: its number left-justified in six characters, a space, then
    // "<page> 0 R " for each of its pages.
    std::vector<std::string> PageTrees;
    int PageCount = 0;
    int PagesPerTree = 10;
    int PageRow = 0;
    int PageWidth = 612;
    int PageHeight = 792;
    std::vector<int> ColumnPositions;
    std::string ContentsObject, LengthObject, ProcSetObject, ResourcesObject;
    std::string line_;
};

} // namespace velquin
