#pragma once

#include "export/engine/Tarvex2Cell.h"

#include <vector>

namespace velquin {

enum TTarvexTextQualifying { tqAny, tqStringOnly, tqNoNumber };

// Delimited or fixed-width text: one row per line, cells joined by
// `Separator`, optionally quoted with `TextQualifier`, rows ended by
// `RecordSeparator`.
class TTarvexToText : public TTarvexToCellFile {
public:
    TTarvexToText();

    TTarvexTextQualifying TextQualifying = tqStringOnly;

protected:
    bool CanAppend() override { return true; }
    void WriteDimensions(int RowCount, int ColCount) override;
    void WriteColumnInfo(int Index, int Width) override;
    // A row is put together here and written at its end in one piece.
    void BeginRow(bool IsCaption) override;
    void EndRow(bool IsCaption) override;
    void WriteCell(TField* Field, TCellType CellType, int ARow, int ACol, const std::string& Text,
                   TAlignment Alignment, TFont* Font, TColor Color) override;

private:
    bool Qualifies(const TField* Field, TCellType CellType) const;

    std::vector<int> widths_;
    std::string cell_; // a padded cell
    std::string row_;  // the row being written
};

} // namespace velquin
