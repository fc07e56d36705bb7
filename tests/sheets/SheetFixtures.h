#pragma once

#include "export/engine/ExportDS.h"
#include "support/ExportRun.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace velquin::test {

// Bytes from hex pairs ("0F 00 09 00").
std::string Hex(std::string_view pairs);

// The records of a BIFF, WK1 or WQ1 stream, each with its 4-byte header;
// a record that runs past the end fails the test.
std::vector<std::string> Records(const std::string& stream);
// The 16-bit record type of a record.
int RecordType(const std::string& record);

// Sets a data cell's type, text and alignment from OnGetCellParams.
TGetCellParamsEvent CellAs(TCellType type, std::string text, TAlignment alignment = taLeftJustify);

// The texts every format must carry whole: umlauts, a 255-character text,
// and texts with semicolons, double quotes, commas, tabs and backslashes.
std::vector<std::string> HardTexts();

// A typed table: small and large integers, negative numbers, floats,
// currency, dates, times, date-times, booleans, an empty text and a row of
// nulls. Fields: SMALL INT BIG NEG FLOAT PRICE DAY AT STAMP FLAG NAME.
void FillTypedSheetTable(TClientDataSet& table);

} // namespace velquin::test
