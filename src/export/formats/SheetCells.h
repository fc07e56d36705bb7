#pragma once

#include "export/engine/ByteWriter.h"
#include "export/engine/ExportDS.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace velquin {

// Cell texts read as numbers by the typed worksheet writers (decimals with
// the run's decimal separator); a text that does not read gives 0.
std::int64_t WholeNumberOrZero(std::string_view Text);
double NumberOrZero(std::string_view Text);
// The value a typed cell's text stands for: numbers as numbers, dates and
// times as day numbers (TDateTime). False for text and blank cells and for a
// text that does not read as its type (a handler may have changed it).
bool CellValue(TCellType CellType, std::string_view Text, double& Value);

// The cell records of the Lotus 1-2-3 (.WK1) and Quattro Pro (.WQ1) writers.
enum TLotusRecord : std::uint16_t {
    lrBlank = 0x000C,
    lrInteger = 0x000D,
    lrNumber = 0x000E,
    lrLabel = 0x000F,
};

// The record a cell becomes: with soFieldMask (FieldMask) every cell is a
// label; an integer outside -32767..32767 is a number; dates, times and
// texts are labels. A number cell without text is a blank cell, so that an
// empty value does not read back as 0.
TLotusRecord LotusCellRecord(TCellType CellType, const std::string& Text, bool FieldMask);

// How a label's text is framed after its alignment prefix: Lotus ends it with
// a 0 byte; Quattro Pro puts its length before it as well.
enum class TLotusLabel { NulTerminated, LengthPrefixed };

// The records both writers build alike: the file's BOF with its version, the
// RANGE of the table (first column and row 0), the EOF.
void AppendLotusBof(TByteWriter& Out, std::uint16_t Version);
void AppendLotusRange(TByteWriter& Out, std::uint16_t LastColumn, std::uint16_t LastRow);
void AppendLotusEof(TByteWriter& Out);

// One cell record of the kind LotusCellRecord chose: the cell header (format
// byte, column, row) and the value. A label is its alignment prefix (' " or ^
// for left, right and centred text) and at most 254 text bytes, framed as
// Label says. Both formats keep labels in the OEM code page, so ANSI text
// (ToOem) is converted.
void AppendLotusCell(TByteWriter& Out, TLotusRecord Kind, std::uint8_t Format, std::uint16_t Column,
                     std::uint16_t Row, const std::string& Text, TAlignment Alignment, bool ToOem,
                     TLotusLabel Label);

} // namespace velquin
