/*
 * Builds an HTML page from a template, the exported rows and a set of small markup helpers.
 * WriteFileBegin sends the template up to its closing body tag and leaves its position in
 * PatternLine, from which WriteFileEnd goes on after the data. WriteDimensions has to size the
 * column arrays before WriteColumnInfo fills them, and WriteCell then reads them for the table
 * cells. WriteCell also keeps the markup of the last font and colour, so a run of cells that look
 * alike does not build it again.
 */
#include "export/formats/Tarvex2HTML.h"

#include "platform/CodePage.h"
#include "platform/Picture.h"
#include "platform/Streams.h"

#include <fmt/format.h>

namespace velquin {

namespace {

// The named entities of a few Windows-1252 symbols.
const char* SymbolEntity(unsigned char b) {
    // A null result means there is no named entity, and EscapeMarkup goes on to its remaining
    // cases.
    switch (b) {
    case 153:
        return "&trade;";
    case 169:
        return "&copy;";
    case 176:
        return "&deg;";
    case 177:
        return "&plusmn;";
    case 182:
        return "&para;";
    default:
        return nullptr;
    }
}

} // namespace

std::string EscapeMarkup(std::string_view Text, bool Ansi) {
    std::string out;
    // A lower bound that saves most reallocations; entities are longer than the characters they
    // replace, so the string may still grow.
    out.reserve(Text.size());
    for (char c : Text) {
        switch (static_cast<unsigned char>(c)) {
        case 34:
            out += "&quot;";
            break;
        case 38:
            out += "&amp;";
            break;
        case 39:
            out += "&#39;";
            break;
        case 9:
        case 10:
        case 13:
            out += c;
            break;
        case 60:
            out += "&lt;";
            break;
        case 62:
            out += "&gt;";
            break;
        default: {
            // Where plain char is signed, byte 153 would be negative and pass the test for control
            // characters below, so the comparison needs the unsigned value.
            const auto b = static_cast<unsigned char>(c);
            const char* symbol = Ansi ? SymbolEntity(b) : nullptr;
            if (b < 0x20)
                out += "&#65533;";
            else if (symbol)
                out += symbol;
            else if (Ansi && UndefinedInCp1252(b))
                out += fmt::format("&#{};", b);
            else
                out += c;
            break;
        }
        }
    }
    return out;
}

namespace {

// Marks a cell without a background colour of its own; WriteCell then writes no colour attribute.
constexpr TColor kNoColor = static_cast<TColor>(-1);

// Indexed directly by the TAlignment value, so the entries must stay in the order of that
// enumeration. The non-empty ones start with a space that parts them from the attributes before
// them.
const char* const kAlignments[] = {"", " align=\"right\"", " align=\"center\""};

// Position of the closing body tag in a template line, in any letter case.
std::size_t FindBodyEnd(const std::string& line) {
    // The position is found in the upper-case copy but used on the original line, so UpperCase
    // must keep the length. Without the tag the result is npos.
    return UpperCase(line).find("</BODY>");
}

} // namespace

std::string HtmlColor(TColor Color, bool Background) {
    const TColor rgb = ColorToRGB(Color);
    // The test comes after system colours are resolved, so one that resolves to black is left out
    // too. As an example, red 255, green 128, blue 0 as a background gives bgcolor with #FF8000.
    if (rgb == 0) return {};
    return fmt::format("{}color=\"#{:02X}{:02X}{:02X}\"", Background ? "bg" : "", GetRValue(rgb),
                       GetGValue(rgb), GetBValue(rgb));
}

// Sizes 10 to 13 give an empty text because they match the browser's default size 3. Below 6 and
// above 35 the result is empty as well, so 12 gives no size while 14 gives 4.
std::string HtmlFontSize(int Points) {
    if (Points == 6 || Points == 7) return "1";
    if (Points == 8 || Points == 9) return "2";
    if (Points >= 14 && Points <= 17) return "4";
    if (Points >= 18 && Points <= 23) return "5";
    if (Points >= 24 && Points <= 35) return "6";
    return {};
}

void HtmlFontTags(const TFont& Font, std::string& Open, std::string& Close) {
    Open = "<font ";
    if (Font.Name != "MS Sans Serif") Open += "face=\"" + Font.Name + "\" ";
    const std::string size = HtmlFontSize(Font.Size);
    if (!size.empty()) Open += "size=" + size;
    const std::string color = HtmlColor(Font.Color, false);
    Open += color.empty() ? ">" : " " + color + ">";
    // Both strings are outputs: Open was assigned above, and Close must lose its old content
    // before the tags are appended.
    Close.clear();
    // Underline innermost, bold outermost.
    if (Font.Style.Contains(fsBold)) Open += "<b>";
    if (Font.Style.Contains(fsItalic)) Open += "<i>";
    if (Font.Style.Contains(fsUnderline)) Open += "<u>", Close += "</u>";
    if (Font.Style.Contains(fsItalic)) Close += "</i>";
    if (Font.Style.Contains(fsBold)) Close += "</b>";
    Close += "</font>";
}

std::string HtmlFontMarkup(const std::string& Text, const TFont* Font) {
    // The text is inserted as it stands, so the caller has to escape it first.
    if (!Font) return Text;
    std::string open, close;
    HtmlFontTags(*Font, open, close);
    return open + Text + close;
}

TTarvexToHTML::TTarvexToHTML() {
    AddTitle = true;
    // The template is handed over as one text with the closing body tag inside it; the begin and
    // end methods look for the tag anywhere in an entry, so it needs no line of its own. The
    // charset name is the one valid at construction.
    HTMLPattern.Add("<html>\r\n<head>\r\n<meta http-equiv=\"Content-Type\"\r\n"
                    "content=\"text/html; charset=" +
                    CodePageName(CodePageSettings.AnsiCodePage) + "\">\r\n" +
                    "<meta name=\"GENERATOR\" content=\"Tarvex 4.30\">\r\n" + "<title>" +
                    GetLanguageString(Msg::GeneratedBy) + "</title>\r\n" + "</head>\r\n\r\n" +
                    "<body bgcolor=\"#FFFFFF\">\r\n" + "</body>\r\n" + "</html>");
    SetTableType(etHTML);
}

void TTarvexToHTML::PrepareExport() {
    TTarvexToCellFile::PrepareExport();
    // Picture numbers restart here and not in WriteFileBegin, so starting another page does not by
    // itself reuse a picture's file name.
    ImageNumber = 1;
}

void TTarvexToHTML::WriteFileBegin() {
    // The pattern declares the ANSI page; MS-DOS text declares its own.
    const std::string ansi = "charset=" + CodePageName(CodePageSettings.AnsiCodePage);
    const std::string own = "charset=" + CodePageName(TextCodePage());
    // The loop counter is a member because WriteFileEnd continues from it. If no entry holds the
    // tag, it ends at Count and WriteFileEnd has nothing left to write.
    for (PatternLine = 0; PatternLine < HTMLPattern.Count(); ++PatternLine) {
        std::string line = HTMLPattern[PatternLine];
        // The search resumes behind the inserted name; otherwise a new name that contains the old
        // one would be found again without end. Work is done on a copy, so the template stays
        // unchanged for the next file.
        if (own != ansi)
            for (std::size_t at = 0; (at = line.find(ansi, at)) != std::string::npos;
                 at += own.size())
                line.replace(at, ansi.size(), own);
        const std::size_t at = FindBodyEnd(line);
        if (at != std::string::npos) {
            WriteString(line.substr(0, at) + "\r\n");
            break;
        }
        WriteString(line + "\r\n");
    }
}

void TTarvexToHTML::WriteFileEnd() {
    for (int i = PatternLine; i < HTMLPattern.Count(); ++i) {
        const std::string& line = HTMLPattern[i];
        const std::size_t at = FindBodyEnd(line);
        // The entry at PatternLine was already written up to its body tag, so it resumes at the
        // tag; entries without the tag go out whole.
        WriteString((at == std::string::npos ? line : line.substr(at)) + "\r\n");
    }
}

void TTarvexToHTML::WriteDimensions(int /*RowCount*/, int ColCount) {
    // A negative count gives empty arrays. Width 0 stands for a column whose width was not
    // announced, and WriteCell then writes no width.
    ColumnWidths.assign(static_cast<std::size_t>(std::max(ColCount, 0)), 0);
    widthTexts_.assign(ColumnWidths.size(), "");
}

void TTarvexToHTML::WriteColumnInfo(int Index, int Width) {
    // The checked access throws on a bad index before the unchecked one below is reached; both
    // arrays have the same size. A Width of 10 becomes 160 pixels.
    ColumnWidths.at(static_cast<std::size_t>(Index)) = Width;
    widthTexts_[static_cast<std::size_t>(Index)] = fmt::format("width=\"{}\"", 16 * Width);
}

void TTarvexToHTML::BeginData() {
    const auto* grid = dynamic_cast<const TDBGrid*>(DBGrid());
    // The border is dropped only for a database grid whose column lines are switched off. The
    // event below receives this text and may replace it.
    std::string attributes = ColumnSource == csDBGrid && grid && !grid->HasOption(dgColLines)
                                 ? "border=\"0\""
                                 : "border=\"1\"";
    if (OnGetExtHTMLTableParamsEvent) OnGetExtHTMLTableParamsEvent(*this, attributes);
    WriteString("<table " + attributes + ">\r\n");
}

void TTarvexToHTML::EndData() {
    WriteString("</table>\r\n\r\n");
}

void TTarvexToHTML::BeginRow(bool /*IsCaption*/) {
    // Outside the data section there is no table row to open, since WriteCell writes those lines
    // as paragraphs or raw HTML.
    if (InDataSection) WriteString("<tr>\r\n");
}

void TTarvexToHTML::EndRow(bool /*IsCaption*/) {
    if (InDataSection) WriteString("</tr>\r\n");
}

std::string TTarvexToHTML::SavePicture(TField* Field, int& Width, int& Height) {
    // The picture goes into the folder of FileName: with out/list.html and ImageNumber 3 the name
    // is out/img3.bmp, and without a slash just img3.bmp.
    const std::size_t slash = FileName.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "" : FileName.substr(0, slash + 1);
    const std::string name = folder + "img" + std::to_string(ImageNumber) + ".bmp";
    ++ImageNumber;
    const TBitmap24 picture = LoadPictureFromBlob(Field->RawText());
    WriteSideFile(name, BitmapFileBytes(picture));
    Width = picture.Width;
    Height = picture.Height;
    return name;
}

void TTarvexToHTML::WriteCell(TField* Field, TCellType /*CellType*/, int /*ARow*/, int ACol,
                              const std::string& Text, TAlignment Alignment, TFont* Font,
                              TColor Color) {
    if (BlankIfZero && Text.empty()) return;
    // The content: the text (escaped, in its font tags) unless a header or
    // footer line goes in as HTML.
    const bool markup = InDataSection || !HeaderFooterWithHTML;
    attributes_.clear();
    fontOpen_.clear();
    fontClose_.clear();
    if (markup) {
        // An empty cell gets a non-breaking space, because browsers may otherwise draw it without
        // its border.
        content_ = Text.empty() ? std::string("&nbsp;")
                                : EscapeMarkup(Text, CharacterSet != csASCII_MSDOS);
        if (Font) {
            if (!tagsFont_ || !(*tagsFont_ == *Font)) {
                tagsFont_ = *Font;
                HtmlFontTags(*Font, tagsOpen_, tagsClose_);
            }
            fontOpen_ = tagsOpen_;
            fontClose_ = tagsClose_;
        }
        if (Color != kNoColor) {
            // The initial state, colour 0 with an empty text, already equals what HtmlColor gives
            // for black, so a first black cell needs no rebuild.
            if (Color != colorOf_) {
                colorOf_ = Color;
                colorText_ = HtmlColor(Color, true);
            }
            attributes_ = colorText_;
            attributes_ += ' ';
        }
    } else {
        content_ = Text;
    }
    if (InDataSection && ACol >= 0 && ACol < static_cast<int>(ColumnWidths.size()) &&
        ColumnWidths[static_cast<std::size_t>(ACol)] > 0)
        attributes_ += widthTexts_[static_cast<std::size_t>(ACol)];
    // Called once colour and width are in place, so the handler can extend or replace them; the
    // column is null when ACol lies outside Columns.
    if (OnGetExtHTMLCellParamsEvent) {
        TTarvexColumn* column = ACol >= 0 && ACol < Columns.Count() ? &Columns[ACol] : nullptr;
        OnGetExtHTMLCellParamsEvent(*this, column, attributes_);
    }
    const char* alignment = kAlignments[Alignment];
    if (!InDataSection) {
        if (HeaderFooterWithHTML)
            WriteString(Text + "\r\n");
        else
            WriteString("<p " + attributes_ + alignment + ">" + fontOpen_ + content_ + fontClose_ +
                        "</p>\r\n");
        return;
    }
    line_ = "  <td ";
    line_ += attributes_;
    line_ += alignment;
    line_ += '>';
    if (HoldsPicture(Field)) {
        int width = 0, height = 0;
        const std::string name = SavePicture(Field, width, height);
        line_ += fmt::format("<img src=\"{}\" width=\"{}\" height=\"{}\">", name, width, height);
    } else {
        for (const std::string* part : {&fontOpen_, &content_, &fontClose_})
            for (char c : *part) {
                // EscapeMarkup leaves CR and LF as they are, and HTML would show them as mere
                // space, so they become break tags here.
                if (c == '\r' || c == '\n')
                    line_ += "<br>";
                else
                    line_ += c;
            }
    }
    line_ += "</td>\r\n";
    WriteString(line_);
}

} // namespace velquin
