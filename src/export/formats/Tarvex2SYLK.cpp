#include "export/formats/Tarvex2SYLK.h"

#include "export/engine/SheetLimits.h"

#include <fmt/format.h>

namespace velquin {

namespace {

// The scales of decimals with a P record of their own.
constexpr int kMaxScale = 30;

void AppendNumber(std::string& out, long long n) {
    const fmt::format_int digits(n);
    out.append(digits.data(), digits.size());
}
} // namespace

TTarvexToSYLK::TTarvexToSYLK() {
    SetTableType(etSYLK);
}

void TTarvexToSYLK::WriteString(std::string_view Text) {
    TTarvexToCellFile::WriteString(Text);
    TTarvexToCellFile::WriteString("\r\n");
}

void TTarvexToSYLK::WriteFileBegin() {
    WriteString("ID;P" + KeyGenerator + ";N;E");
    // Typed number cells show through a list of number formats ("P"
    // records), which cells name by their number.
    typed_ = NumericCells ? TypedColumns(kMaxScale) : TTypedColumns{};
    if (!typed_.Any) return;
    for (const std::string& format : TypedSheetFormats(DataFormats, typed_.MaxScale))
        WriteString("P;P" + format);
}

void TTarvexToSYLK::WriteFileEnd() {
    WriteString("E");
}

void TTarvexToSYLK::WriteDimensions(int RowCount, int ColCount) {
    line_ = "B;Y";
    AppendNumber(line_, RowCount + 1LL);
    line_ += ";X";
    AppendNumber(line_, ColCount + 1LL);
    WriteString(line_);
}

void TTarvexToSYLK::WriteColumnInfo(int Index, int Width) {
    line_ = "F;W";
    AppendNumber(line_, Index + 1LL);
    line_ += ' ';
    AppendNumber(line_, Index + 1LL);
    line_ += ' ';
    AppendNumber(line_, Width);
    WriteString(line_);
}

void TTarvexToSYLK::WriteCell(TField* Field, TCellType CellType, int ARow, int ACol,
                              const std::string& Text, TAlignment Alignment, TFont* /*Font*/,
                              TColor /*Color*/) {
    line_ = "C;Y";
    AppendNumber(line_, ARow + 1LL);
    line_ += ";X";
    AppendNumber(line_, ACol + 1LL);
    const TCellValue* value = typed_.Any ? CellValue(Field) : nullptr;
    const bool number = DateNumberText(value, number_) || NumberText(Field, number_);
    if (number) {
        line_ += ";K" + number_; // a number cell
    } else {
        line_ += ";K\"";
        // A semicolon ends a field of the record unless it is doubled; quotes
        // stay as they are, since readers take the value up to the field's end.
        for (size_t from = 0;;) {
            const size_t semicolon = Text.find(';', from);
            if (semicolon == std::string::npos) {
                line_.append(Text, from);
                break;
            }
            line_.append(Text, from, semicolon + 1 - from);
            line_ += ';';
            from = semicolon + 1;
        }
        line_ += '"';
    }
    WriteString(line_);
    static constexpr const char* kFormat[] = {"F;FG0L", "F;FG0R", "F;FG0C"}; // by TAlignment
    if (number && value) {
        line_ = "F;P";
        AppendNumber(line_, TypedSheetFormat(CellType, value->Decimals, typed_.MaxScale));
        line_ += ';';
        line_ += kFormat[Alignment] + 2;
        WriteString(line_);
    } else {
        WriteString(kFormat[Alignment]);
    }
}

bool TTarvexToSYLK::DateNumberText(const TCellValue* Value, std::string& Out) const {
    if (!Value || (Value->Type != ctDate && Value->Type != ctTime && Value->Type != ctDateTime))
        return false;
    double day = Value->Number;
    if (!ExcelNumber(Value->Type, day)) return false;
    Out = fmt::format("{}", day);
    return true;
}

} // namespace velquin
