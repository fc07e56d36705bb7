#pragma once

#include "export/engine/ExportDS.h"

#include <cstdint>
#include <string_view>

namespace velquin {

// Cell texts read as numbers by the typed worksheet writers (decimals with
// the run's decimal separator); a text that does not read gives 0.
std::int64_t WholeNumberOrZero(std::string_view Text);
double NumberOrZero(std::string_view Text);
// The value a typed cell's text stands for, for cells without a kept typed
// value (TTarvexToCellFile::CellValue): numbers as numbers, dates and times
// as day numbers (TDateTime). False for text and blank cells and for a text
// that does not read as its type.
bool CellValueOfText(TCellType CellType, std::string_view Text, double& Value);

} // namespace velquin
