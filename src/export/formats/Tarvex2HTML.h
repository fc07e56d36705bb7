#pragma once

#include "export/engine/Tarvex2Cell.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velquin {

// HTML escaping of quotes, ampersand, angle brackets and a few symbols. Every
// entity ends with its semicolon (HTML parsers keep "&deg" without one as it
// stands), the apostrophe is &#39; (HTML 4 has no &apos;), and the vertical
// bar stays as it is (its entity is the broken bar). Control characters
// other than TAB, CR and LF, which HTML does not allow, become U+FFFD. In
// Windows-1252 text (Ansi) the bytes the page leaves undefined become
// character references; in MS-DOS text they and the symbol bytes are letters
// and stay.
std::string EscapeMarkup(std::string_view Text, bool Ansi = true);

using TTarvexGetExtHTMLCellParamsEvent = std::function<void(
    TTarvexCustomBaseComponent& Sender, TTarvexColumn* Column, std::string& ExtTDText)>;
using TTarvexGetExtHTMLTableParamsEvent =
    std::function<void(TTarvexCustomBaseComponent& Sender, std::string& ExtTableText)>;

// The colour attribute of a colour: empty for black, else
// ["bg"]color="#RRGGBB" (system colours resolved).
std::string HtmlColor(TColor Color, bool Background);
// The opening and closing inline tags of a font: "<font ...>" and the bold,
// italic and underline tags (strike-out is not shown).
void HtmlFontTags(const TFont& Font, std::string& Open, std::string& Close);
// The HTML font size (1 to 6) of a size in points, or "" when it has none.
std::string HtmlFontSize(int Points);
// The text wrapped in the underline, italic, bold and font tags of Font;
// without a font the text unchanged.
std::string HtmlFontMarkup(const std::string& Text, const TFont* Font);

// One HTML page per output file: the template up to its closing body tag,
// the header lines as paragraphs, the rows as one table, the footer lines,
// then the rest of the template. Pictures of graphic fields are saved as
// bitmap files beside the page.
class TTarvexToHTML : public TTarvexToCellFile {
public:
    TTarvexToHTML();

    TStringList HTMLPattern;
    bool HeaderFooterWithHTML = false;
    TTarvexGetExtHTMLCellParamsEvent OnGetExtHTMLCellParamsEvent;
    TTarvexGetExtHTMLTableParamsEvent OnGetExtHTMLTableParamsEvent;

protected:
    void PrepareExport() override;
    void WriteFileBegin() override;
    void WriteFileEnd() override;
    void WriteDimensions(int RowCount, int ColCount) override;
    void WriteColumnInfo(int Index, int Width) override;
    void BeginData() override;
    void EndData() override;
    void BeginRow(bool IsCaption) override;
    void EndRow(bool IsCaption) override;
    void WriteCell(TField* Field, TCellType CellType, int ARow, int ACol, const std::string& Text,
                   TAlignment Alignment, TFont* Font, TColor Color) override;

private:
    // Writes the picture of Field as the next bitmap file; returns its name.
    std::string SavePicture(TField* Field, int& Width, int& Height);

    int PatternLine = 0;
    std::vector<int> ColumnWidths;
    int ImageNumber = 1;
    // Per-cell texts, reused; the font tags and colour attribute of the last
    // font and colour met, since neighbouring cells mostly share them.
    std::vector<std::string> widthTexts_;
    std::string attributes_;
    std::string content_;
    std::string fontOpen_, fontClose_;
    std::optional<TFont> tagsFont_;
    std::string tagsOpen_, tagsClose_;
    TColor colorOf_ = 0;
    std::string colorText_;
    std::string line_;
};

} // namespace velquin
