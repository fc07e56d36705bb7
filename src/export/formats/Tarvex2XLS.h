#pragma once

#include "export/formats/RecordFile.h"

#include <vector>

namespace velquin {

// Native Excel worksheet (.XLS) without an Office program: one stream of
// BIFF records (BIFF2 cell records behind a BOF of number 0x0409; a table
// with typed columns is a BIFF2 worksheet throughout, so that readers show
// its number formats). Each cell is a typed record (blank, small integer,
// double or text), so numbers and dates arrive as numbers; the fonts of the
// cells follow as FONT records just before EOF.
class TTarvexToXLS : public TTarvexToRecordFile {
public:
    TTarvexToXLS();

protected:
    void PrepareExport() override;
    void FinishExport() override;
    void WriteFileBegin() override;
    void WriteFileEnd() override;
    void CheckLimits(int RowCount, int ColCount) override;
    void WriteDimensions(int RowCount, int ColCount) override;
    void WriteColumnInfo(int Index, int Width) override;
    void WriteCell(TField* Field, TCellType CellType, int ARow, int ACol, const std::string& Text,
                   TAlignment Alignment, TFont* Font, TColor Color) override;

    // One FONT record.
    void WriteFont(const TFont& Font);
    // One FORMAT record, written at once.
    void WriteFormat(const std::string& Text);

private:
    // The number of Font in the part's font table (adding it while there
    // are fewer than four); 0 without a font or when the table is full.
    int FontNumber(const TFont* Font);

    void WriteTypedFileBegin();
    void WriteCodePage();

    std::vector<TFont> fonts_; // the part's fonts in order of first use
    TTypedColumns typed_;      // they decide the FORMAT records
};

} // namespace velquin
