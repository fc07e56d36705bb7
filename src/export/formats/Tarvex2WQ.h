#pragma once

#include "export/engine/ByteWriter.h"
#include "export/engine/Tarvex2Cell.h"

namespace velquin {

// Quattro Pro worksheet (.WQ1): the records of the Lotus writer with the
// Quattro Pro BOF, a COLW1 record per column, format byte 0 in every cell and
// column numbers of one byte.
class TTarvexToQuattro : public TTarvexToCellFile {
public:
    TTarvexToQuattro();

protected:
    std::string GetDefaultExtension() const override { return ".WQ1"; }
    void WriteFileBegin() override;
    void WriteFileEnd() override;
    void CheckLimits(int RowCount, int ColCount) override;
    void WriteDimensions(int RowCount, int ColCount) override;
    void WriteColumnInfo(int Index, int Width) override;
    void WriteCell(TField* Field, TCellType CellType, int ARow, int ACol, const std::string& Text,
                   TAlignment Alignment, TFont* Font, TColor Color) override;

private:
    TByteWriter record_; // the record being built, reused for every cell
};

} // namespace velquin
