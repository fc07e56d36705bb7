#include "export/formats/Tarvex2WKS.h"

#include "export/formats/SheetCells.h"

namespace velquin {

TTarvexToWKS::TTarvexToWKS() {
    SetTableType(etLotus);
}

void TTarvexToWKS::WriteFileBegin() {
    TTarvexToCellFile::WriteFileBegin();
    record_.Clear();
    AppendLotusBof(record_, 0x0404);
    WriteString(record_.Data());
}

void TTarvexToWKS::WriteFileEnd() {
    TTarvexToCellFile::WriteFileEnd();
    record_.Clear();
    AppendLotusEof(record_);
    WriteString(record_.Data());
}

void TTarvexToWKS::CheckLimits(int RowCount, int ColCount) {
    TTarvexToCellFile::CheckLimits(RowCount, ColCount);
    CheckSheetSize(kLotusLimits, RowCount, ColCount);
}

void TTarvexToWKS::WriteDimensions(int RowCount, int ColCount) {
    TTarvexToCellFile::WriteDimensions(RowCount, ColCount);
    record_.Clear();
    AppendLotusRange(record_, static_cast<std::uint16_t>(ColCount - 1),
                     static_cast<std::uint16_t>(RowCount - 1));
    WriteString(record_.Data());
}

void TTarvexToWKS::WriteCell(TField* Field, TCellType CellType, int ARow, int ACol,
                             const std::string& Text, TAlignment Alignment, TFont* Font,
                             TColor Color) {
    TTarvexToCellFile::WriteCell(Field, CellType, ARow, ACol, Text, Alignment, Font, Color);
    const TLotusRecord kind = LotusCellRecord(CellType, Text, Options.Contains(soFieldMask));
    const std::uint8_t format = kind == lrBlank ? 0x22 : kind == lrInteger ? 0x82 : 0xF1;
    record_.Clear();
    AppendLotusCell(record_, kind, format, static_cast<std::uint16_t>(ACol),
                    static_cast<std::uint16_t>(ARow), Text, Alignment,
                    CharacterSet == csANSI_WINDOWS, TLotusLabel::NulTerminated);
    WriteString(record_.Data());
}

} // namespace velquin
