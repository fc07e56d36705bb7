#include "export/formats/SheetCells.h"

#include "platform/SysUtils.h"

#include <algorithm>

namespace velquin {

std::int64_t WholeNumberOrZero(std::string_view Text) {
    std::int64_t v = 0;
    return TryStrToInt64(Text, v) ? v : 0;
}

double NumberOrZero(std::string_view Text) {
    double v = 0;
    return TryStrToFloat(Text, v) ? v : 0.0;
}

bool CellValue(TCellType CellType, std::string_view Text, double& Value) {
    switch (CellType) {
    case ctInteger: {
        std::int64_t v = 0;
        if (!TryStrToInt64(Text, v)) return false;
        Value = static_cast<double>(v);
        return true;
    }
    case ctDouble:
    case ctCurrency:
        return TryStrToFloat(Text, Value);
    case ctDate:
        return TryStrToDate(Text, Value);
    case ctTime:
        return TryStrToTime(Text, Value);
    case ctDateTime:
        return TryStrToDateTime(Text, Value);
    default:
        return false;
    }
}

TLotusRecord LotusCellRecord(TCellType CellType, const std::string& Text, bool FieldMask) {
    if (FieldMask) return lrLabel;
    switch (CellType) {
    case ctBlank:
        return lrBlank;
    case ctInteger: {
        if (Text.empty()) return lrBlank;
        const std::int64_t v = WholeNumberOrZero(Text);
        return v < -32767 || v > 32767 ? lrNumber : lrInteger;
    }
    case ctDouble:
    case ctCurrency:
        return Text.empty() ? lrBlank : lrNumber;
    default:
        return lrLabel;
    }
}

void AppendLotusBof(TByteWriter& Out, std::uint16_t Version) {
    const auto body = Out.BeginRecord(0x0000);
    Out.U16(Version);
    Out.EndRecord(body);
}

void AppendLotusRange(TByteWriter& Out, std::uint16_t LastColumn, std::uint16_t LastRow) {
    const auto body = Out.BeginRecord(0x0006);
    Out.U16(0).U16(0).U16(LastColumn).U16(LastRow);
    Out.EndRecord(body);
}

void AppendLotusEof(TByteWriter& Out) {
    Out.EndRecord(Out.BeginRecord(0x0001));
}

void AppendLotusCell(TByteWriter& Out, TLotusRecord Kind, std::uint8_t Format, std::uint16_t Column,
                     std::uint16_t Row, const std::string& Text, TAlignment Alignment, bool ToOem,
                     TLotusLabel Label) {
    const auto body = Out.BeginRecord(Kind);
    Out.U8(Format).U16(Column).U16(Row);
    switch (Kind) {
    case lrBlank:
        break;
    case lrInteger:
        Out.I16(static_cast<std::int16_t>(WholeNumberOrZero(Text)));
        break;
    case lrNumber:
        Out.F64(NumberOrZero(Text));
        break;
    case lrLabel: {
        static constexpr char kPrefix[] = {'\'', '"', '^'}; // by TAlignment
        const std::string_view text = std::string_view(Text).substr(0, 254);
        Out.U8(static_cast<std::uint8_t>(kPrefix[Alignment]));
        if (Label == TLotusLabel::LengthPrefixed) Out.U8(static_cast<std::uint8_t>(text.size()));
        const bool ascii =
            std::none_of(text.begin(), text.end(), [](char c) { return (c & 0x80) != 0; });
        if (ToOem && !ascii)
            Out.Bytes(ConvertToOem(text));
        else
            Out.Bytes(text);
        Out.U8(0);
        break;
    }
    }
    Out.EndRecord(body);
}

} // namespace velquin
