/*
 * Writes a Quattro worksheet as a sequence of binary records: a start record, the table's range,
 * column widths, one record per cell and an end record. Each writing method calls the base class
 * first, then clears the shared record_, builds its record there and passes the bytes to
 * WriteString, so nothing may stay in record_ between calls.
 */
#include "export/formats/Tarvex2WQ.h"

#include "export/formats/SheetCells.h"

namespace velquin {

namespace {
// A column number as the format holds it: its low byte, then a 0 byte.
std::uint16_t ColumnByte(int column) {
    // Column 255 is kept, but 256 would wrap to 0 and 300 to 44.
    return static_cast<std::uint16_t>(column & 0xFF);
}
} // namespace

TTarvexToQuattro::TTarvexToQuattro() {
    SetTableType(etQuattro);
}

void TTarvexToQuattro::WriteFileBegin() {
    TTarvexToCellFile::WriteFileBegin();
    record_.Clear();
    AppendLotusBof(record_, 0x5120);
    WriteString(record_.Data());
}

void TTarvexToQuattro::WriteFileEnd() {
    TTarvexToCellFile::WriteFileEnd();
    record_.Clear();
    AppendLotusEof(record_);
    WriteString(record_.Data());
}

void TTarvexToQuattro::CheckLimits(int RowCount, int ColCount) {
    TTarvexToCellFile::CheckLimits(RowCount, ColCount);
    CheckSheetSize(kQuattroLimits, RowCount, ColCount);
}

void TTarvexToQuattro::WriteDimensions(int RowCount, int ColCount) {
    TTarvexToCellFile::WriteDimensions(RowCount, ColCount);
    record_.Clear();
    // The range holds the last indexes, counted from 0, not the counts: 3 columns and 10 rows give
    // 2 and 9.
    AppendLotusRange(record_, ColumnByte(ColCount - 1), static_cast<std::uint16_t>(RowCount - 1));
    WriteString(record_.Data());
}

void TTarvexToQuattro::WriteColumnInfo(int Index, int Width) {
    TTarvexToCellFile::WriteColumnInfo(Index, Width);
    record_.Clear();
    const auto body = record_.BeginRecord(0x0008); // COLW1
    // The width has a single byte, so only its low eight bits are stored.
    record_.U16(ColumnByte(Index)).U8(static_cast<std::uint8_t>(Width & 0xFF));
    record_.EndRecord(body);
    WriteString(record_.Data());
}

void TTarvexToQuattro::WriteCell(TField* Field, TCellType CellType, int ARow, int ACol,
                                 const std::string& Text, TAlignment Alignment, TFont* Font,
                                 TColor Color) {
    TTarvexToCellFile::WriteCell(Field, CellType, ARow, ACol, Text, Alignment, Font, Color);
    record_.Clear();
    AppendLotusCell(record_, LotusCellRecord(CellType, Text, Options.Contains(soFieldMask)), 0x00,
                    ColumnByte(ACol), static_cast<std::uint16_t>(ARow), Text, Alignment,
                    CharacterSet == csANSI_WINDOWS, TLotusLabel::LengthPrefixed);
    WriteString(record_.Data());
}

} // namespace velquin
