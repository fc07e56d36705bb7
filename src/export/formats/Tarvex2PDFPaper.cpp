/*
 * Turns a table into the content streams of its paper pages, working purely in strings and
 * numbers: object numbers and file output stay with the caller. The constructor settles the
 * geometry once, from the column widths and captions: page size, type size, column widths, bands
 * and rows per page. PageContent is const and only reads that geometry, so it can be called per
 * page and band in whatever order the caller needs. The same width tables drive the scaling of
 * columns, the cutting of texts and right alignment, so what is measured matches what is drawn as
 * long as the bold flag matches the selected font.
 */
#include "export/formats/Tarvex2PDFPaper.h"

#include "export/formats/Tarvex2PDF.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <numeric>

namespace velquin {

namespace {

// Advance widths of Helvetica and Helvetica-Bold for the codes 32 to 255 of
// WinAnsiEncoding (the codes it leaves undefined get the bullet's width).
constexpr short kRegularWidths[224] = {
    278, 278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333, 278, 278,
    556, 556, 556, 556, 556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556,
    1015, 667, 667, 722, 722, 667, 611, 778, 722, 278, 500, 667, 556, 833, 722, 778,
    667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 278, 278, 278, 469, 556,
    333, 556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833, 556, 556,
    556, 556, 333, 500, 278, 556, 500, 722, 500, 500, 500, 334, 260, 334, 584, 350,
    556, 350, 222, 556, 333, 1000, 556, 556, 333, 1000, 667, 333, 1000, 350, 611, 350,
    350, 222, 222, 333, 333, 350, 556, 1000, 333, 1000, 500, 333, 944, 350, 500, 667,
    278, 333, 556, 556, 556, 556, 260, 556, 333, 737, 370, 556, 584, 333, 737, 333,
    400, 584, 333, 333, 333, 556, 537, 278, 333, 333, 365, 556, 834, 834, 834, 611,
    667, 667, 667, 667, 667, 667, 1000, 722, 667, 667, 667, 667, 278, 278, 278, 278,
    722, 722, 778, 778, 778, 778, 778, 584, 778, 722, 722, 722, 722, 667, 667, 611,
    556, 556, 556, 556, 556, 556, 889, 500, 556, 556, 556, 556, 278, 278, 278, 278,
    556, 556, 556, 556, 556, 556, 556, 584, 611, 556, 556, 556, 556, 500, 556, 500,
};
constexpr short kBoldWidths[224] = {
    278, 333, 474, 556, 556, 889, 722, 238, 333, 333, 389, 584, 278, 333, 278, 278,
    556, 556, 556, 556, 556, 556, 556, 556, 556, 556, 333, 333, 584, 584, 584, 611,
    975, 722, 722, 722, 722, 667, 611, 778, 722, 278, 556, 722, 611, 833, 722, 778,
    667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 333, 278, 333, 584, 556,
    333, 556, 611, 556, 611, 556, 333, 611, 611, 278, 278, 556, 278, 889, 611, 611,
    611, 611, 389, 556, 333, 611, 556, 778, 556, 556, 500, 389, 280, 389, 584, 350,
    556, 350, 278, 556, 500, 1000, 556, 556, 333, 1000, 667, 333, 1000, 350, 611, 350,
    350, 278, 278, 500, 500, 350, 556, 1000, 333, 1000, 556, 333, 944, 350, 500, 667,
    278, 333, 556, 556, 556, 556, 280, 556, 333, 737, 370, 556, 584, 333, 737, 333,
    400, 584, 333, 333, 333, 611, 556, 278, 333, 333, 365, 556, 834, 834, 834, 611,
    722, 722, 722, 722, 722, 722, 1000, 722, 667, 667, 667, 667, 278, 278, 278, 278,
    722, 722, 778, 778, 778, 778, 778, 584, 778, 722, 722, 722, 722, 667, 667, 611,
    556, 556, 556, 556, 556, 556, 889, 556, 556, 556, 556, 556, 278, 278, 278, 278,
    611, 611, 611, 611, 611, 611, 611, 584, 611, 611, 611, 611, 611, 556, 611, 556,
};

constexpr double kMargin = 36;         // half an inch on every side
constexpr double kCellPadding = 2;     // between a column's edge and its text
constexpr double kLargestFont = 9;     // the table's type when it fits
constexpr double kSmallestFont = 6;    // never smaller: beyond it, page bands
constexpr double kCharWidth = 0.556;   // a digit's width, per character of a column
constexpr double kTitleFont = 12;      // the title line
constexpr double kSmallFont = 8;       // date, time and page numbers
constexpr double kFooterBaseline = 22; // of "Seite N von M"
constexpr double kTableBottom = kMargin;
constexpr std::string_view kRegular = "/F0"; // the writer's font resources
constexpr std::string_view kBold = "/F1";
constexpr char kEllipsis = '\x85';

// Coordinates with at most two decimals, without trailing zeros.
void AppendNumber(std::string& out, double value) {
    // Rounds to whole hundredths first and splits those as integers, so no binary fraction reaches
    // the output: 12.5 becomes 1250 and is written "12.5".
    const long long hundredths = std::llround(value * 100);
    const long long whole = hundredths / 100;
    const int part = static_cast<int>(std::llabs(hundredths % 100));
    // Between -1 and 0 the integer part is 0 and loses the sign, so it is written by hand: -0.5
    // gives whole 0 and part 50, hence "-0.5".
    if (hundredths < 0 && whole == 0) out += '-';
    fmt::format_to(std::back_inserter(out), "{}", whole);
    if (part == 0) return;
    // A part of 50 shortens to ".5", while a part of 5 needs its leading zero and becomes ".05".
    if (part % 10 == 0)
        fmt::format_to(std::back_inserter(out), ".{}", part / 10);
    else
        fmt::format_to(std::back_inserter(out), ".{:02}", part);
}

// Appends the operators that show Text at (X, Y) in the open text object.
void ShowText(std::string& out, double X, double Y, std::string_view Text) {
    // Tm sets the text matrix outright, so X and Y are page coordinates and do not depend on the
    // text shown before.
    out += "1 0 0 1 ";
    AppendNumber(out, X);
    out += ' ';
    AppendNumber(out, Y);
    out += " Tm (";
    AppendPdfText(out, Text);
    out += ") Tj\n";
}

void SelectFont(std::string& out, std::string_view Font, double Size) {
    out += Font;
    out += ' ';
    AppendNumber(out, Size);
    out += " Tf\n";
}

// Text as it fits into Width points at Size: control characters (line
// breaks) as blanks, a text too wide cut before an ellipsis.
std::string Fitted(std::string_view Text, bool Bold, double Size, double Width) {
    std::string text(Text);
    // The cast matters where char is signed: without it the codes from 128 up (umlauts, the
    // ellipsis) would be negative and turn into blanks.
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 32) c = ' ';
    // The column's room in thousandths of the type size, the unit of HelveticaWidth: 25 points at
    // size 10 are 2500.
    const double room = Width * 1000 / Size;
    if (HelveticaWidth(text, Bold) <= room) return text;
    const double ellipsis = HelveticaWidth(std::string_view(&kEllipsis, 1), Bold);
    double used = 0;
    std::size_t keep = 0;
    // Room for the ellipsis is reserved at each step. "ABCD" in regular type measures 2778 against
    // a room of 2500: A and B take 1334, plus 1000 for the ellipsis is 2334; C would make it 3056,
    // so "AB" is kept.
    while (keep < text.size()) {
        const double w = HelveticaWidth(std::string_view(text).substr(keep, 1), Bold);
        if (used + w + ellipsis > room) break;
        used += w;
        ++keep;
    }
    text.resize(keep);
    // In a room narrower than the ellipsis the loop has kept nothing, and the result is empty;
    // PageContent then draws nothing for a cell.
    if (ellipsis <= room) text += kEllipsis;
    return text;
}

} // namespace

int HelveticaWidth(std::string_view Text, bool Bold) {
    const short* widths = Bold ? kBoldWidths : kRegularWidths;
    int sum = 0;
    for (const char c : Text) {
        // Codes from 128 up must be unsigned here, or they would index before the table. "A" is 65
        // and reads entry 33; control characters count as a blank, which is what Fitted makes of
        // them.
        const auto b = static_cast<unsigned char>(c);
        sum += widths[b < 32 ? 0 : b - 32];
    }
    return sum;
}

TPdfPaperLayout::TPdfPaperLayout(TPdfPaper Paper, const std::vector<int>& Widths,
                                 const std::vector<std::string>& Captions) {
    // Each column's width per point of type, and the room its padding takes.
    std::vector<double> perPoint(Widths.size());
    // Widths are in ems, so one factor, the type size, scales them all. Ten characters give 5.56;
    // a longer caption, measured in the bold of the title row, wins, and the minimum of 1 em keeps
    // a column of width 0 visible. Missing captions count as 0.
    for (std::size_t i = 0; i < Widths.size(); ++i) {
        const double caption =
            i < Captions.size() ? HelveticaWidth(Captions[i], true) / 1000.0 : 0;
        perPoint[i] = std::max({Widths[i] * kCharWidth, caption, 1.0});
    }
    const double ems = std::accumulate(perPoint.begin(), perPoint.end(), 0.0);
    // Padding stays the same at each type size, so it is kept apart from the ems.
    const double padding = 2 * kCellPadding * static_cast<double>(Widths.size());
    const auto tableWidth = [&](double size) { return ems * size + padding; };

    const bool letter = Paper == ppLetter;
    const int shortSide = letter ? 612 : 595, longSide = letter ? 792 : 842;
    // Tested at the largest type, so the page is turned before the type shrinks. Twelve columns of
    // ten characters need 66.72 * 9 + 48 = 648 points, more than the 523 of upright A4; across,
    // 770 points hold them at 9.
    const bool landscape =
        Paper == ppA4Landscape || tableWidth(kLargestFont) > shortSide - 2 * kMargin;
    PageWidth = landscape ? longSide : shortSide;
    PageHeight = landscape ? shortSide : longSide;
    const double room = PageWidth - 2 * kMargin;

    // Solves ems * size + padding = room for the size. Twenty columns of ten characters on A4
    // across give (770 - 80) / 111.2 = 6.205. Without columns ems is 0 and the division is
    // skipped.
    FontSize = ems > 0 ? std::min(kLargestFont, (room - padding) / ems) : kLargestFont;
    // Rounded down, since rounding up could push the table past the margin: 6.205 becomes 6.2.
    FontSize = std::floor(FontSize * 10) / 10; // tenths of a point
    // Also catches a negative size, which arises when the padding alone exceeds the room.
    const bool banded = FontSize < kSmallestFont;
    if (banded) FontSize = kSmallestFont;
    for (const double w : perPoint) {
        // In bands no column takes more than half the page, so that the
        // repeated first column leaves room for the others.
        const double width = w * FontSize + 2 * kCellPadding;
        widths_.push_back(banded ? std::min(width, room / 2) : width);
    }
    // There is at least one band, even for a table without columns.
    Bands.emplace_back();
    double used = 0;
    for (int i = 0; i < static_cast<int>(widths_.size()); ++i) {
        const double w = widths_[static_cast<std::size_t>(i)];
        // The size test lets a band take its second column unmeasured; with both capped at half
        // the room they fit together. Twenty-five columns of ten characters at 6 points are 37.36
        // wide each: the first band takes 20, the next the repeated first column and the other 5.
        if (Bands.back().size() > 1 && used + w > room) {
            Bands.push_back({0});
            used = widths_[0];
        }
        Bands.back().push_back(i);
        used += w;
    }

    // Rounded to tenths of a point: 9 point type gives 13.1, 6 point type 8.7.
    rowHeight_ = std::round(FontSize * 14.5) / 10; // 1.45 lines
    tableTop_ = PageHeight - kMargin - kTitleFont - 8;
    // The row subtracted is the title row's, reserved whether or not there is one. On upright A4
    // at 9 points, 750 / 13.1 holds 57 rows, leaving 56.
    RowsPerPage = std::max(1, static_cast<int>((tableTop_ - kTableBottom) / rowHeight_) - 1);
}

std::string TPdfPaperLayout::PageContent(int Band, const std::vector<TPaperRow>& Rows,
                                         const TPaperRow* TitleRow, std::string_view Title,
                                         std::string_view Created, int PageNumber) const {
    // A band number out of range throws here. The number of rows is not checked below: more than
    // RowsPerPage would run into the footer.
    const std::vector<int>& columns = Bands.at(static_cast<std::size_t>(Band));
    double bandWidth = 0;
    for (const int c : columns)
        bandWidth += widths_[static_cast<std::size_t>(c)];
    std::string out;
    out.reserve(64 * 1024);

    // Shading of every other row, below the texts.
    const int titleRows = TitleRow ? 1 : 0;
    // PDF's y axis points up, so lower rows have smaller values. Slot n lies between rowTop(n) and
    // rowTop(n + 1).
    const auto rowTop = [&](int n) { return tableTop_ - n * rowHeight_; };
    out += "0.92 g\n";
    // The rectangles collect in one path that a single fill paints afterwards. Each is placed by
    // its lower edge, hence the + 1: row 1 under a title row is slot 2 and starts at rowTop(3).
    for (std::size_t r = 1; r < Rows.size(); r += 2) {
        AppendNumber(out, kMargin);
        out += ' ';
        AppendNumber(out, rowTop(static_cast<int>(r) + titleRows + 1));
        out += ' ';
        AppendNumber(out, bandWidth);
        out += ' ';
        AppendNumber(out, rowHeight_);
        out += " re\n";
    }
    // With fewer than two rows no rectangle was added, and there is no path to fill.
    if (Rows.size() > 1) out += "f\n";
    // Texts are painted in the fill colour, so black must be restored before them.
    out += "0 g\n";
    if (TitleRow) {
        // The rule under the title row.
        out += "0.5 w\n";
        AppendNumber(out, kMargin);
        out += ' ';
        AppendNumber(out, rowTop(1));
        out += " m\n";
        AppendNumber(out, kMargin + bandWidth);
        out += ' ';
        AppendNumber(out, rowTop(1));
        out += " l\nS\n";
    }

    out += "BT\n";
    SelectFont(out, kBold, kTitleFont);
    const double titleBaseline = PageHeight - kMargin - kTitleFont * 0.75;
    const std::string created(Created);
    // The date's width serves twice: it sets the date against the right margin and shortens the
    // title so that 12 points stay between them.
    const double createdWidth = HelveticaWidth(created, false) * kSmallFont / 1000;
    ShowText(out, kMargin, titleBaseline,
             Fitted(Title, true, kTitleFont, PageWidth - 2 * kMargin - createdWidth - 12));
    SelectFont(out, kRegular, kSmallFont);
    ShowText(out, PageWidth - kMargin - createdWidth, titleBaseline, created);

    // A row's cells, the baseline a third of the row above its bottom edge.
    const auto showRow = [&](const TPaperRow& row, int n, bool bold) {
        const double baseline = rowTop(n + 1) + rowHeight_ * 0.3;
        // A line ignores the columns and may use the page's width, even where the band is
        // narrower; it appears in each band the caller draws from these rows.
        if (row.Line) {
            if (!row.Cells.empty())
                ShowText(out, kMargin + kCellPadding, baseline,
                         Fitted(row.Cells[0].Text, bold, FontSize,
                                PageWidth - 2 * (kMargin + kCellPadding)));
            return;
        }
        double left = kMargin;
        // Cells are indexed by table column, not by position in the band, so rows are passed whole
        // for every band. A row with too few cells leaves the remaining columns blank.
        for (const int c : columns) {
            const double width = widths_[static_cast<std::size_t>(c)];
            if (static_cast<std::size_t>(c) < row.Cells.size()) {
                const TPaperCell& cell = row.Cells[static_cast<std::size_t>(c)];
                const std::string text =
                    Fitted(cell.Text, bold, FontSize, width - 2 * kCellPadding);
                if (!text.empty()) {
                    // Measured after cutting, so a shortened text also ends at the padding. "12"
                    // at 9 points is 10.01 wide; in a column 40 wide starting at 36 it begins at
                    // 63.99.
                    const double x = cell.Right ? left + width - kCellPadding -
                                                      HelveticaWidth(text, bold) * FontSize / 1000
                                                : left + kCellPadding;
                    ShowText(out, x, baseline, text);
                }
            }
            left += width;
        }
    };
    // The flag given to showRow only affects measuring; the font must be selected to match it. The
    // title row takes slot 0 and moves the others down by one.
    if (TitleRow) {
        SelectFont(out, kBold, FontSize);
        showRow(*TitleRow, 0, true);
    }
    SelectFont(out, kRegular, FontSize);
    for (std::size_t r = 0; r < Rows.size(); ++r)
        showRow(Rows[r], static_cast<int>(r) + titleRows, false);

    SelectFont(out, kRegular, kSmallFont);
    const std::string page = fmt::format("Seite {} von", PageNumber);
    const double pageX = PageWidth - kMargin - 80;
    ShowText(out, pageX, kFooterBaseline, page);
    // The text object must be closed before the matrix is changed and the form drawn. The form is
    // moved to just behind "Seite N von " (the blank is measured, not shown): for page 1 on
    // upright A4 that is 479 + 42.25 = 521.25. q and Q confine the shift to the form.
    out += "ET\nq\n1 0 0 1 ";
    AppendNumber(out, pageX + HelveticaWidth(page + ' ', false) * kSmallFont / 1000);
    out += ' ';
    AppendNumber(out, kFooterBaseline);
    out += " cm\n/Total Do\nQ\n";
    return out;
}

std::string TPdfPaperLayout::PageCountContent(int PageCount) {
    // Drawn at the form's own origin, which PageContent shifts into place, and in the footer's
    // font and size so that both read as one line.
    std::string out = "BT\n";
    SelectFont(out, kRegular, kSmallFont);
    out += fmt::format("0 0 Td ({}) Tj\nET\n", PageCount);
    return out;
}

} // namespace velquin
