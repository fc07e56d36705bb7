#pragma once

#include "export/engine/Tarvex2Cell.h"

#include <filesystem>
#include <memory>
#include <string>

namespace velquin {

// Excel workbook of the 2007 and later generation (.XLSX) through
// libxlsxwriter in its constant-memory mode: one worksheet per file, texts in
// UTF-8, typed cells as numbers with a number format, the title row bold,
// frozen and with an autofilter. A sheet holds 1,048,576 rows; a larger
// export goes on in numbered files. Several exports may fill one workbook,
// a sheet each (KeepWorkbookOpen).
class TTarvexToXLSX : public TTarvexToCellFile {
public:
    TTarvexToXLSX();
    ~TTarvexToXLSX() override;

    // While set, an export adds its sheet (named SheetName) to the open
    // workbook and leaves the workbook open, its file empty; the next export
    // without it adds its sheet and writes the whole workbook into its file.
    bool KeepWorkbookOpen = false;

protected:
    int MaxRecordsPerPart() override;
    void CheckLimits(int RowCount, int ColCount) override;
    void DiscardOutput() override;
    void OpenOutput(const std::string& Name) override;
    void WriteFileBegin() override;
    void WriteFileEnd() override;
    void WriteDimensions(int RowCount, int ColCount) override;
    void WriteColumnInfo(int Index, int Width) override;
    void BeginRow(bool IsCaption) override;
    void WriteCell(TField* Field, TCellType CellType, int ARow, int ACol, const std::string& Text,
                   TAlignment Alignment, TFont* Font, TColor Color) override;

private:
    struct Workbook; // the open workbook of the current part and its file
    std::unique_ptr<Workbook> book_;
    std::filesystem::path folder_ = std::filesystem::temp_directory_path(); // of the workbook file
    bool captionRow_ = false;
};

} // namespace velquin
