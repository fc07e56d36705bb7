#pragma once

#include "export/engine/Tarvex2Cell.h"

namespace velquin {

// SYLK (symbolic link) text: one record per CR LF line; every cell is a "C"
// record with its quoted text and an "F" record with its alignment. With
// NumericCells typed values are numbers and dates with a number format of
// their own ("P" records).
class TTarvexToSYLK : public TTarvexToCellFile {
public:
    TTarvexToSYLK();

protected:
    // Every record goes through here and gets its CR LF.
    void WriteString(std::string_view Text) override;
    void WriteFileBegin() override;
    void WriteFileEnd() override;
    void WriteDimensions(int RowCount, int ColCount) override;
    void WriteColumnInfo(int Index, int Width) override;
    void WriteCell(TField* Field, TCellType CellType, int ARow, int ACol, const std::string& Text,
                   TAlignment Alignment, TFont* Font, TColor Color) override;

private:
    // The day number of a typed date, time or date-time.
    bool DateNumberText(const TCellValue* Value, std::string& Out) const;

    TTypedColumns typed_; // with NumericCells: the number formats the cells name
    std::string line_;    // the record being built, reused for every cell
    std::string number_;  // a number cell's text
};

} // namespace velquin
