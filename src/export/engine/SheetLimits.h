#pragma once

#include "export/engine/ExportDS.h"

#include <string>
#include <string_view>
#include <vector>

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
// Office Open XML; its writer goes on in a new file where the rows run out.
inline constexpr TSheetLimits kXlsxLimits{"Eine Excel-2007-Datei", 1048576, 16384};

// Raises Error when a sheet of Rows rows and Columns columns does not fit; the
// message names the limit and the way out (RowsPerFile where the writer can
// split, CanSplit).
void CheckSheetSize(const TSheetLimits& Limits, int Rows, int Columns, bool CanSplit);

// Name as a worksheet may be named (Windows-1252): at most 31 characters,
// none of []:*?/\ or control characters (they become '_'), no apostrophe at
// either end. Empty when nothing is left: the format's own name then.
std::string SheetNameOf(std::string_view Name);

// The number format that shows a typed cell as a German reader expects, in
// the codes of Excel (which SYLK and the office suite share): the date and
// time formats of Formats ("dd.mm.yyyy", "hh:mm:ss", both), "0" for whole
// numbers, "#,##0.00" for decimals with two digits after the point
// (Decimals: the scale; -1 for floating point, which is General, ""), and
// the currency with two decimals and the currency string.
std::string ExcelNumberFormat(const TTarvexDataFormats& Formats, TCellType Type, int Decimals);

// The number formats of a sheet with typed columns, numbered as BIFF's
// FORMAT records and SYLK's P records refer to them: 0 General, 1 date, 2
// time, 3 date and time, 4 currency, 5 whole numbers, then the decimals by
// their scale (6 + scale) up to MaxScale.
std::vector<std::string> TypedSheetFormats(const TTarvexDataFormats& Formats, int MaxScale);
// A cell's number in that list; General for texts and floating point.
int TypedSheetFormat(TCellType Type, int Decimals, int MaxScale);
inline constexpr int kFirstScaleFormat = 6;

// A typed cell's number as Excel (and SYLK) count it: Excel numbers days from
// 1900-01-01 as 1 and holds a 29 February 1900, so its dates before March
// 1900 are one less than TDateTime's; false for a date before 1900, which it
// has no number for. Other numbers stay as they are.
bool ExcelNumber(TCellType Type, double& Value);

} // namespace velquin
