/*
 * Builds delimited or fixed-width text output one row at a time. Widths arrive first through
 * WriteDimensions and WriteColumnInfo, then each row runs from BeginRow through its WriteCell
 * calls to EndRow. The cells gather in a shared row buffer, which is written in one piece once the
 * record separator is on it.
 */
#include "export/engine/Tarvex2TXT.h"

namespace velquin {

TTarvexToText::TTarvexToText() {
    Options.Exclude(soBlankRowAfterCaptions);
    SetTableType(etText);
}

void TTarvexToText::WriteDimensions(int /*RowCount*/, int ColCount) {
    widths_.assign(static_cast<size_t>(std::max(ColCount, 0)), 0);
}

void TTarvexToText::WriteColumnInfo(int Index, int Width) {
    if (Index >= 0 && Index < static_cast<int>(widths_.size()))
        widths_[static_cast<size_t>(Index)] = Width;
}

void TTarvexToText::BeginRow(bool /*IsCaption*/) {
    row_.clear();
}

void TTarvexToText::EndRow(bool /*IsCaption*/) {
    row_ += RecordSeparator;
    WriteString(row_);
}

bool TTarvexToText::Qualifies(const TField* Field, TCellType CellType) const {
    if (TextQualifying == tqAny) return true;
    // Without a field the cell type alone decides.
    if (!Field) return CellType == ctString;
    const TFieldType t = Field->DataType();
    const bool text = t == ftString || t == ftFixedChar || t == ftWideString || IsBlobFieldType(t);
    if (text) return TextQualifying == tqStringOnly;
    return IsNumericFieldType(t) && TextQualifying == tqNoNumber;
}

void TTarvexToText::WriteCell(TField* Field, TCellType CellType, int ARow, int ACol,
                              const std::string& Text, TAlignment /*Alignment*/, TFont* /*Font*/,
                              TColor /*Color*/) {
    std::string_view out = Text;
    if (Fixed) {
        const int w = ACol >= 0 && ACol < static_cast<int>(widths_.size())
                          ? widths_[static_cast<size_t>(ACol)]
                          : 0;
        // Padding only fills up: text as long as the column or longer stays whole. With width 8,
        // "42" gets 6 blanks, in front for an integer field and behind for a string field.
        const size_t pad = w > static_cast<int>(Text.size()) ? w - Text.size() : 0;
        static constexpr TFieldType rightAligned[] = {ftSmallint, ftInteger, ftWord,   ftFloat,
                                                      ftCurrency, ftBCD,     ftAutoInc};
        const bool right = Field && std::find(std::begin(rightAligned), std::end(rightAligned),
                                              Field->DataType()) != std::end(rightAligned);
        cell_.assign(right ? pad : 0, ' ');
        cell_ += Text;
        cell_.append(right ? 0 : pad, ' ');
        // The view now points into cell_, so cell_ must stay unchanged until the text is in row_.
        // Quotes go around the padded text.
        out = cell_;
    }
    if (TextQualifier != 0 && Qualifies(Field, CellType))
        AppendQuoted(row_, out, TextQualifier);
    else
        row_ += out;
    // The last visible column gets no separator, so a row does not end in one.
    if (ACol >= VisibleColumnCount() - 1 || Separator == 0 || !InDataSection) return;
    const bool blankRow =
        AddTitle && Options.Contains(soBlankRowAfterCaptions) && ARow == Header.Count() + 1;
    if (!blankRow) row_ += Separator;
}

} // namespace velquin
