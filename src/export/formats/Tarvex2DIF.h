#pragma once

#include "export/engine/Tarvex2Cell.h"

namespace velquin {

// DIF (Data Interchange Format) text: a header section naming the table's
// size, then one tuple per row in which every cell is a string value.
class TTarvexToDIF : public TTarvexToCellFile {
public:
    TTarvexToDIF();

protected:
    void WriteFileBegin() override;
    void WriteFileEnd() override;
    void WriteDimensions(int RowCount, int ColCount) override;
    void BeginRow(bool IsCaption) override;
    void WriteCell(TField* Field, TCellType CellType, int ARow, int ACol, const std::string& Text,
                   TAlignment Alignment, TFont* Font, TColor Color) override;

private:
    std::string item_;   // the item being built, reused for every cell
    std::string number_; // a number cell's text
};

} // namespace velquin
