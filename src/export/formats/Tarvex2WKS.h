#pragma once

#include "export/engine/ByteWriter.h"
#include "export/engine/Tarvex2Cell.h"

namespace velquin {

// Lotus 1-2-3 worksheet (.WK1): BOF, the RANGE of the table, one record per
// cell (blank, 16-bit integer, double or label), EOF; no column widths.
class TTarvexToWKS : public TTarvexToCellFile {
public:
    TTarvexToWKS();

protected:
    std::string GetDefaultExtension() const override { return ".WK1"; }
    void WriteFileBegin() override;
    void WriteFileEnd() override;
    void CheckLimits(int RowCount, int ColCount) override;
    void WriteDimensions(int RowCount, int ColCount) override;
    void WriteCell(TField* Field, TCellType CellType, int ARow, int ACol, const std::string& Text,
                   TAlignment Alignment, TFont* Font, TColor Color) override;

private:
    TByteWriter record_; // the record being built, reused for every cell
};

} // namespace velquin
