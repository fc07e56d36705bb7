#pragma once

#include "export/engine/Tarvex2Cell.h"
#include "export/formats/Tarvex2PDFPaper.h"
#include "platform/Picture.h"

#include <cstdint>
#include <deque>
#include <memory>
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
//
// The file in the order it is written: the catalog (object 1); per page the
// page object, its resources and its content stream with the stream's length
// and ProcSet; then the fonts, the images, the document info (object 2), the
// page tree (root 3 and its nodes), the cross-reference table and the trailer.
//
// For paper (Paper other than ppScreen) the table is laid out by
// TPdfPaperLayout instead: Helvetica (object 4) and Helvetica-Bold (5), the
// page count form (6), then per page the page object and its compressed
// content stream, written a page of rows (every band of it) at a time; at
// the end the fonts, the form, the document info and the page tree. Cell
// colours, fonts and pictures play no part there, and the reversed columnar
// layout is written as for the screen.
class TTarvexToPDF : public TTarvexToCellFile {
public:
    TTarvexToPDF();

    TPdfPaper Paper = ppScreen;
    // The title line of a paper PDF and its document title (the statement's
    // or the input file's name).
    std::string Title;

protected:
    static constexpr int kCatalogObject = 1;
    static constexpr int kInfoObject = 2;
    static constexpr int kPagesObject = 3;

    bool CanAppend() override { return false; }
    // Every line ends with CR LF; while a page is open it goes to the page's content.
    void WriteString(std::string_view Text) override;
    void WriteFileBegin() override;
    void WriteFileEnd() override;
    void WriteDimensions(int RowCount, int ColCount) override;
    void WriteColumnInfo(int Index, int Width) override;
    void WriteFileHeader() override;
    void BeginRow(bool) override {}
    void EndRow(bool IsCaption) override;
    void WriteCell(TField* Field, TCellType CellType, int ARow, int ACol, const std::string& Text,
                   TAlignment Alignment, TFont* Font, TColor Color) override;
    virtual void StartPage();
    virtual void EndPage();

    // The sections after the last page, in file order.
    void WriteFonts();
    void WriteImages();
    // The document title is the generator text, a paper PDF's its Title.
    void WriteInfo(TDateTime Created) { WriteInfo(Created, KeyGenerator); }
    void WriteInfo(TDateTime Created, std::string_view DocumentTitle);
    void WritePageTree();
    void WriteXref();
    void WriteTrailer(std::int64_t XrefStart);

    int AllocateObject() { return NextObject++; }
    // The number of Font in the file's font resources, registered (with an
    // object number) on first use.
    int RegisterFont(const TFont& Font);

    // A node of the page tree under the root and the page objects it holds.
    struct TPageNode {
        int Object;
        std::vector<int> Pages;
    };
    struct TFontObject {
        std::string BaseFont;
        int Object;
    };
    struct TImageObject {
        int Object;
        TBitmap24 Bitmap;
    };
    std::vector<TPageNode> PageNodes;
    std::vector<TFontObject> Fonts;
    std::vector<TImageObject> Images;
    // Object number and byte offset of every object written.
    std::vector<std::pair<int, std::int64_t>> XrefEntries;
    // Where the file begins in the output stream; the stream's position
    // counts every byte written since, so offsets are never counted by hand.
    std::uint64_t FileStart = 0;

private:
    // The operator lines of one colour, formatted once per file: every cell
    // draws a few rectangles in a handful of colours.
    struct TPaint {
        TColor Color;
        TColor Rgb;
        std::string Fill, Stroke; // each a line with its CR LF
    };
    // The operator lines that select a font for a cell's text, per part (font
    // numbers are the part's own).
    struct TFontOperators {
        std::string Name;
        TFontStyles Style;
        int Size;
        std::string Text;
    };

    // The byte offset in the file of what is written next.
    std::int64_t Offset() const;
    void AddXref(int Object);
    void WriteObjectStart(int Object);
    const TPaint& Paint(TColor Color);
    const std::string& FontOperators(const TFont& Font);
    // Appends the operators of a rectangle to the page's content.
    void DrawRect(int X, int Y, int Width, int Height, const TPaint& Fill, const TPaint& Stroke);
    bool GridLines(TGridOption line) const;
    void WriteImage(const TImageObject& Image);
    bool OnPaper() const { return Paper != ppScreen && Layout != elReversedColumnar; }
    // The pages of the rows collected for paper, one per band.
    void WritePaperPages();
    void WritePageCountForm();
    static int RowTop(int n) { return 20 * n + 10; }

    // The open page's content, written after its object: cells append their
    // operators to it directly.
    std::string ContentBuffer;
    bool InContent = false;
    int NextObject = 4;
    int PageCount = 0;
    int PagesPerTree = 10;
    int PageRow = 0;
    int PageWidth = 612;
    int PageHeight = 792;
    std::vector<int> ColumnPositions;
    // The objects of the open page.
    struct {
        int Contents = 0, Length = 0, ProcSet = 0, Resources = 0;
    } Page;
    std::deque<TPaint> Paints; // a deque: references to entries stay valid
    const TPaint* LastPaint = nullptr;
    // The colours every cell draws with, and the grid lines drawn, looked up
    // once per file.
    const TPaint* Black = nullptr;
    const TPaint* White = nullptr;
    const TPaint* Silver = nullptr;
    bool ColLines = true, RowLines = true;
    std::deque<TFontOperators> FontOps;

    // Paper: the layout (made once the columns are known), the widths
    // announced, the rows of the page being filled and the title row.
    std::unique_ptr<TPdfPaperLayout> PaperLayout;
    std::vector<int> PaperWidths;
    std::vector<bool> PaperNumberColumns; // by visible column
    std::vector<TPaperRow> PaperRows;
    TPaperRow PaperRow;
    std::unique_ptr<TPaperRow> PaperTitleRow;
    std::string PaperCreated; // "16.12.2026 19:05"
    TDateTime PaperTime = 0;
    int PageCountObject = 0;
};

} // namespace velquin
