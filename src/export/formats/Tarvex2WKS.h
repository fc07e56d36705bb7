#pragma once

#include "export/formats/RecordFile.h"

#include <cstdint>

namespace velquin {

// What sets Lotus 1-2-3 (.WK1) and Quattro Pro (.WQ1) worksheets apart; the
// records are the same.
struct TLotusDialect {
    TTarvexExportType Type;
    std::uint16_t Version;     // of the BOF record
    bool ColumnWidths;         // a COLW1 record per column
    bool CellFormats;          // a format byte by record kind, else 0 in every cell
    bool OneByteColumns;       // column numbers: the low byte, then a 0 byte
    bool LengthPrefixedLabels; // the label's length before its text
    TSheetLimits Limits;       // the rows and columns the format holds
};

// A Lotus-style worksheet: BOF, the RANGE of the table, (ColumnWidths: a
// width per column), one record per cell (blank, 16-bit integer,
// double or label), EOF.
class TTarvexToLotusSheet : public TTarvexToRecordFile {
protected:
    explicit TTarvexToLotusSheet(const TLotusDialect& Dialect);

    void WriteFileBegin() override;
    void WriteFileEnd() override;
    void CheckLimits(int RowCount, int ColCount) override;
    void WriteDimensions(int RowCount, int ColCount) override;
    void WriteColumnInfo(int Index, int Width) override;
    void WriteCell(TField* Field, TCellType CellType, int ARow, int ACol, const std::string& Text,
                   TAlignment Alignment, TFont* Font, TColor Color) override;

private:
    std::uint16_t ColumnNumber(int Column) const;

    const TLotusDialect& dialect_;
};

// Lotus 1-2-3 worksheet (.WK1); no column widths.
class TTarvexToWKS : public TTarvexToLotusSheet {
public:
    TTarvexToWKS();
};

// Quattro Pro worksheet (.WQ1).
class TTarvexToQuattro : public TTarvexToLotusSheet {
public:
    TTarvexToQuattro();
};

} // namespace velquin
