#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velquin {

// The page a PDF is written for: the screen's (US Letter high, as wide as the
// table) or paper, where the table is fitted to the page.
enum TPdfPaper { ppScreen, ppA4, ppA4Landscape, ppLetter };

// The width of a Windows-1252 text in Helvetica or Helvetica-Bold, in
// thousandths of the font size.
int HelveticaWidth(std::string_view Text, bool Bold);

// One cell of a row as printed: the text and whether it is aligned right
// (numbers).
struct TPaperCell {
    std::string Text;
    bool Right = false;
};

// A row of the table, or a header or footer line across the page (Line: the
// text of its only cell).
struct TPaperRow {
    bool Line = false;
    std::vector<TPaperCell> Cells;
};

// The layout of a table on paper. The columns keep their proportions (their
// width in characters, or their caption's when that is wider) and are scaled
// to the page's width, from 9 down to 6 point type; a table that a portrait
// page cannot hold at 9 points turns the page (A4 and Letter). A table too
// wide at 6 points is split into page bands of columns, the first column
// repeated in each. Rows have one line; a text wider than its column is cut
// with an ellipsis.
//
// Every page: the title (bold) and the date and time of the export at the top,
// the title row (bold, ruled) above the rows, every other row shaded, and
// "Seite N von " at the bottom, followed by the form object `/Total` that
// prints the page count (known only when the last page is written).
class TPdfPaperLayout {
public:
    TPdfPaperLayout(TPdfPaper Paper, const std::vector<int>& Widths,
                    const std::vector<std::string>& Captions);

    int PageWidth = 595, PageHeight = 842; // points
    double FontSize = 9;
    // The columns each page band shows, left to right.
    std::vector<std::vector<int>> Bands;
    // Rows a page holds below its title row.
    int RowsPerPage = 1;

    // The content stream of page PageNumber: band Band of Rows (at most
    // RowsPerPage), under TitleRow when there is one.
    std::string PageContent(int Band, const std::vector<TPaperRow>& Rows,
                            const TPaperRow* TitleRow, std::string_view Title,
                            std::string_view Created, int PageNumber) const;
    // The content of the form object that prints the page count.
    static std::string PageCountContent(int PageCount);

private:
    std::vector<double> widths_; // of every column, in points
    double rowHeight_ = 13;
    double tableTop_ = 0; // the top edge of the title row
};

} // namespace velquin
