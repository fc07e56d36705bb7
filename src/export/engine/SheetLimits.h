#pragma once

namespace velquin {

// The most rows and columns a worksheet file format holds.
struct TSheetLimits {
    const char* Format; // the subject of the message: "Eine Excel-Datei"
    int MaxRows;
    int MaxColumns;
};

// BIFF (native and through the office application) and the DOS spreadsheets.
inline constexpr TSheetLimits kExcelLimits{"Eine Excel-Datei", 65536, 256};
inline constexpr TSheetLimits kLotusLimits{"Eine Lotus-1-2-3-Datei", 8192, 256};
inline constexpr TSheetLimits kQuattroLimits{"Eine Quattro-Pro-Datei", 8192, 256};

// Raises Error when a sheet of Rows rows and Columns columns does not fit; the
// message names the limit and the way out (RowsPerFile where the writer can
// split, CanSplit).
void CheckSheetSize(const TSheetLimits& Limits, int Rows, int Columns, bool CanSplit);

} // namespace velquin
