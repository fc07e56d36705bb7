#include "export/formats/Tarvex2WKS.h"

#include "export/formats/SheetCells.h"

#include <algorithm>

namespace velquin {

namespace {

enum TLotusRecord : std::uint16_t {
    lrBof = 0x0000,
    lrEof = 0x0001,
    lrRange = 0x0006,
    lrColumnWidth = 0x0008, // COLW1
    lrBlank = 0x000C,
    lrInteger = 0x000D,
    lrNumber = 0x000E,
    lrLabel = 0x000F,
};

constexpr TLotusDialect kLotus{etLotus, 0x0404, false, true, false, false, kLotusLimits};
constexpr TLotusDialect kQuattro{etQuattro, 0x5120, true, false, true, true, kQuattroLimits};

// The record a cell becomes (Integer: the value of an integer cell): with
// soFieldMask (FieldMask) every cell is a label; an integer outside -32767..32767 is a number;
// dates, times and texts are labels. A number cell without text is a blank cell, so that an empty
// value does not read back as 0.
TLotusRecord CellRecord(TCellType CellType, const std::string& Text, std::int64_t Integer,
                        bool FieldMask) {
    if (FieldMask) return lrLabel;
    switch (CellType) {
    case ctBlank:
        return lrBlank;
    case ctInteger: {
        if (Text.empty()) return lrBlank;
        return Integer < -32767 || Integer > 32767 ? lrNumber : lrInteger;
    }
    case ctDouble:
    case ctCurrency:
        return Text.empty() ? lrBlank : lrNumber;
    default:
        return lrLabel;
    }
}

// The format byte of a typed number (protected, as Lotus writes numbers):
// whole numbers and exact decimals fixed with their scale (the comma format,
// which would add thousands separators, is unknown to gnumeric), floating
// point general.
std::uint8_t TypedNumberFormat(const TCellValue& Value) {
    if (Value.Type != ctInteger && Value.Type != ctDouble) return 0xF1;
    if (Value.Decimals < 0 || Value.Decimals > 15) return 0xF1;
    return static_cast<std::uint8_t>(0x80 + Value.Decimals);
}

} // namespace

TTarvexToLotusSheet::TTarvexToLotusSheet(const TLotusDialect& Dialect) : dialect_(Dialect) {
    SetTableType(Dialect.Type);
}

TTarvexToWKS::TTarvexToWKS() : TTarvexToLotusSheet(kLotus) {}

TTarvexToQuattro::TTarvexToQuattro() : TTarvexToLotusSheet(kQuattro) {}

std::uint16_t TTarvexToLotusSheet::ColumnNumber(int Column) const {
    return static_cast<std::uint16_t>(dialect_.OneByteColumns ? Column & 0xFF : Column);
}

void TTarvexToLotusSheet::WriteFileBegin() {
    EmitRecord(lrBof, [&](TByteWriter& r) { r.U16(dialect_.Version); });
}

void TTarvexToLotusSheet::WriteFileEnd() {
    EmitRecord(lrEof);
}

void TTarvexToLotusSheet::CheckLimits(int RowCount, int ColCount) {
    CheckSheetSize(dialect_.Limits, RowCount, ColCount);
}

void TTarvexToLotusSheet::WriteDimensions(int RowCount, int ColCount) {
    // From the first column and row to the last.
    EmitRecord(lrRange, [&](TByteWriter& r) {
        r.U16(0)
            .U16(0)
            .U16(ColumnNumber(ColCount - 1))
            .U16(static_cast<std::uint16_t>(RowCount - 1));
    });
}

void TTarvexToLotusSheet::WriteColumnInfo(int Index, int Width) {
    if (!dialect_.ColumnWidths) return;
    EmitRecord(lrColumnWidth, [&](TByteWriter& r) {
        r.U16(ColumnNumber(Index)).U8(static_cast<std::uint8_t>(Width & 0xFF));
    });
}

void TTarvexToLotusSheet::WriteCell(TField* Field, TCellType CellType, int ARow, int ACol,
                                    const std::string& Text, TAlignment Alignment, TFont* /*Font*/,
                                    TColor /*Color*/) {
    const TCellValue* value = CellValue(Field);
    const std::int64_t integer = CellType != ctInteger ? 0
                                 : value               ? value->Integer
                                                       : WholeNumberOrZero(Text);
    const TLotusRecord kind = CellRecord(
        CellType, Text, integer, Options.Contains(soFieldMask) || (value && value->TooManyDigits));
    const bool typedNumber = value && (kind == lrInteger || kind == lrNumber);
    const std::uint8_t format = typedNumber             ? TypedNumberFormat(*value)
                                : !dialect_.CellFormats ? 0x00
                                : kind == lrBlank       ? 0x22
                                : kind == lrInteger     ? 0x82
                                                        : 0xF1;
    EmitRecord(kind, [&](TByteWriter& r) {
        r.U8(format).U16(ColumnNumber(ACol)).U16(static_cast<std::uint16_t>(ARow));
        switch (kind) {
        case lrInteger:
            r.I16(static_cast<std::int16_t>(integer));
            break;
        case lrNumber:
            r.F64(value ? value->Number : NumberOrZero(Text));
            break;
        case lrLabel: {
            // The alignment prefix (' " or ^ for left, right and centred text)
            // and at most 254 text bytes, kept in the OEM code page, ended by
            // a 0 byte.
            static constexpr char kPrefix[] = {'\'', '"', '^'}; // by TAlignment
            const std::string_view text = std::string_view(Text).substr(0, 254);
            r.U8(static_cast<std::uint8_t>(kPrefix[Alignment]));
            if (dialect_.LengthPrefixedLabels) r.U8(static_cast<std::uint8_t>(text.size()));
            const bool ascii =
                std::none_of(text.begin(), text.end(), [](char c) { return (c & 0x80) != 0; });
            if (CharacterSet == csANSI_WINDOWS && !ascii)
                r.Bytes(ConvertToOem(text));
            else
                r.Bytes(text);
            r.U8(0);
            break;
        }
        default:
            break;
        }
    });
}

} // namespace velquin
