/*
 * Writes a dBase table in one pass over the data and then returns to fill in its header.
 * WriteDimensions and WriteColumnInfo settle the descriptors, BeginData reserves the header's
 * space, and each data row is collected in record_ before it goes out. The descriptors tie the
 * steps together: the displacement says where a cell lands in the record, type and length how
 * FormatValue shapes it. Columns must be described in index order, since each displacement builds
 * on the previous one. A floating field's decimals may still grow while rows are written, which
 * the late header allows.
 */
#include "export/formats/Tarvex2DBF.h"

#include "export/formats/FieldNames.h"
#include "platform/ByteWriter.h"
#include "platform/CodePage.h"
#include "platform/Cp1252Literal.h"
#include "platform/Error.h"

#include <algorithm>
#include <cstring>
#include <fmt/format.h>

namespace velquin {

namespace {

// With at most 255 fields of at most 254 bytes a record stays below the
// 65535 bytes its length field can hold.
constexpr std::size_t kMaxFields = 255;
// dBase III's widest character field.
constexpr int kMaxFieldLength = 254;
constexpr int kMaxNumberLength = 20; // a number field's widest form
constexpr int kMaxNumberDecimals = 15;
constexpr int kDateTimeLength = 19; // YYYY-MM-DD hh:mm:ss

// The fewest digits that read back as X, without an exponent.
std::string ShortestFixed(double x) {
    std::string text = fmt::format("{}", x);
    if (text.find_first_of("eE") == std::string::npos) return text;
    // Very large or small values come with an exponent, which is expanded here: 1e-05 becomes
    // 0.000010000000000 and, once trimmed, 0.00001. The trimming stops at the point, so zeros of
    // the whole part survive.
    text = fmt::format("{:.{}f}", x, kMaxNumberDecimals);
    while (text.back() == '0')
        text.pop_back();
    if (text.back() == '.') text.pop_back();
    return text;
}

std::uint8_t VersionByte(TDBFVersion v) {
    switch (v) {
    case dBase3Memo:
        return 0x83;
    case FoxPro:
        return 0x05;
    case FoxProMemo:
        return 0xF5;
    default:
        return 0x03;
    }
}

} // namespace

TTarvexToDBF::TTarvexToDBF() {
    SetTableType(etDBase);
}

void TTarvexToDBF::WriteFileBegin() {
    // The header is later written at this position, so it need not be the start of the stream.
    start_ = OutputStream->Position();
    fields_.clear();
    // The deletion byte counts as the first byte of a record even before a field is known.
    recordLength_ = 1;
    records_ = 0;
    placeholderWritten_ = false;
    inRecord_ = false;
}

void TTarvexToDBF::CheckLimits(int /*RowCount*/, int ColCount) {
    // Records are laid out by the visible columns; the other layouts would
    // give records that do not match the descriptors.
    if (Layout != elColumnar)
        throw Error("Eine dBase-Tabelle kann nur im Layout elColumnar (ein Datensatz je Zeile) "
                    "geschrieben werden.");
    // ColCount is taken as one more than the number of fields, here and in WriteDimensions, so
    // both must change together. A ColCount of 256 means 255 fields and passes; 257 is refused.
    const int fields = std::max(ColCount - 1, 0);
    if (fields > static_cast<int>(kMaxFields))
        throw Error(fmt::format("Eine dBase-Tabelle kann höchstens {} Felder haben; der Export "
                                "hat {} Spalten. Exportieren Sie weniger Spalten oder wählen Sie "
                                "ein Format ohne diese Grenze, etwa Text."_cp1252,
                                kMaxFields, fields));
}

void TTarvexToDBF::WriteDimensions(int /*RowCount*/, int ColCount) {
    const std::size_t count = ColCount > 1 ? static_cast<std::size_t>(ColCount - 1) : 0;
    // visible_ and fields_ share one index, which is how WriteColumnInfo finds the column for a
    // descriptor.
    visible_.clear();
    for (const auto& c : Columns)
        if (c->Visible) visible_.push_back(c.get());
    fields_.assign(count, Descriptor{});
    // The date is fixed here and used by WriteFileEnd, so an export running past midnight carries
    // the day it began.
    DecodeDate(Now(), year_, month_, day_);
}

void TTarvexToDBF::WriteColumnInfo(int Index, int Width) {
    if (Index < 0 || static_cast<std::size_t>(Index) >= fields_.size()) return;
    TTarvexColumn& column = *visible_.at(static_cast<std::size_t>(Index));
    Descriptor& d = fields_[static_cast<std::size_t>(Index)];

    std::string name = column.FieldName.substr(0, 10);
    std::replace(name.begin(), name.end(), ' ', '_');
    // Only the fields before this one are compared, so an earlier field keeps its name and the
    // later duplicate is altered. The limit of 10 leaves room in the descriptor's 11-byte name
    // slot.
    d.name = MakeUniqueName(std::move(name), 10, [&](std::string_view n) {
        for (int i = 0; i < Index; ++i)
            if (fields_[static_cast<std::size_t>(i)].name == n) return true;
        return false;
    });

    // This is the character field that stays when no typed case below applies: width 0 gives 10
    // bytes, width 300 is cut to 254.
    const int length = Width <= 0 ? 10 : std::min(Width, kMaxFieldLength);
    d.type = 'C';
    d.length = static_cast<std::uint8_t>(length);
    d.decimals = 0;
    d.floating = false;
    d.dateTime = false;
    // With soFieldMask the typed cases are skipped and each column remains a character field, so
    // its formatted text is stored as it is.
    if (!Options.Contains(soFieldMask)) {
        auto set = [&](char type, int len, int decimals) {
            d.type = type;
            d.length = static_cast<std::uint8_t>(len);
            d.decimals = static_cast<std::uint8_t>(decimals);
        };
        switch (CurrentEngine()->GetFieldType(column)) {
        case ftSmallint:
        case ftWord:
            set('N', 5, 0);
            break;
        // Eleven places hold the longest 32-bit value, -2147483648, with its sign.
        case ftInteger:
        case ftAutoInc:
            set('N', 11, 0);
            break;
        case ftBoolean:
            set('L', 1, 0);
            break;
        case ftFloat:
            // The decimals start at 0 and are raised by TypedNumberText as values arrive; without
            // NumericCells the field has two fixed decimals.
            if (NumericCells) {
                set('N', kMaxNumberLength, 0);
                d.floating = true;
            } else {
                set('N', 15, 2);
            }
            break;
        case ftCurrency:
        case ftBCD:
            set('N', 15, 2);
            break;
        // The widest number field; whole numbers keep every digit.
        case ftLargeint:
            set('N', kMaxNumberLength, 0);
            break;
        // The decimals come from the source field's size, at most 15, or are 0 when the column has
        // no field.
        case ftFMTBcd: {
            const TField* field = CurrentEngine()->GetField(column);
            set('N', kMaxNumberLength, std::min(field ? field->Size() : 0, kMaxNumberDecimals));
            break;
        }
        case ftDate:
            set('D', 8, 0);
            break;
        case ftDateTime:
            // A date field has no room for the time, so typed export uses a character field, and
            // the flag tells FormatValue to write the full form.
            if (NumericCells) {
                set('C', kDateTimeLength, 0);
                d.dateTime = true;
            } else {
                set('D', 8, 0);
            }
            break;
        case ftTime:
            set('C', 11, 0);
            break;
        case ftVarBytes:
        case ftBlob:
        case ftMemo:
        case ftGraphic:
        case ftFmtMemo:
        case ftParadoxOle:
        case ftDBaseOle:
        case ftTypedBinary:
        case ftCursor:
            set('C', kMaxFieldLength, 0);
            break;
        default:
            break;
        }
    }
    // Fields of 11 and 20 bytes get the displacements 1 and 12, and the record length becomes 32.
    // The length is final only after the last column.
    d.displacement = Index == 0 ? 1 : fields_[Index - 1].displacement + fields_[Index - 1].length;
    recordLength_ = d.displacement + d.length;
}

void TTarvexToDBF::WritePlaceholder() {
    // Header and descriptors follow at the end, when the records are counted.
    WriteString(std::string(32 + 32 * fields_.size(), '\0'));
    // This terminator is written just once: the final header covers the 32 + 32 * n bytes before
    // it and stops short of it.
    WriteString("\r");
    placeholderWritten_ = true;
}

void TTarvexToDBF::BeginData() {
    WritePlaceholder();
}

void TTarvexToDBF::BeginRow(bool /*IsCaption*/) {
    // Rows outside the data section, such as captions, leave inRecord_ false, and WriteCell and
    // EndRow then ignore them.
    if (!InDataSection) return;
    record_.assign(recordLength_, ' '); // the deletion byte is a space too
    inRecord_ = true;
}

void TTarvexToDBF::WriteCell(TField* Field, TCellType CellType, int /*ARow*/, int ACol,
                             const std::string& Text, TAlignment /*Alignment*/, TFont* /*Font*/,
                             TColor /*Color*/) {
    if (!InDataSection || !inRecord_ || ACol < 0 ||
        static_cast<std::size_t>(ACol) >= fields_.size())
        return;
    Descriptor& d = fields_[static_cast<std::size_t>(ACol)];
    // The text goes straight into its slot in record_, so FormatValue must fill no more than
    // d.length bytes or it would overwrite the next field.
    FormatValue(d, Text, CellType, CellValue(Field), record_.data() + d.displacement);
}

bool TTarvexToDBF::TypedNumberText(Descriptor& d, const std::string& Text,
                                   const TCellValue* Value) {
    if (d.floating) {
        // A value the cell hook made text is read as the number it shows;
        // other texts (captions) stay as they are.
        double x = Value ? Value->Number : 0;
        // On false the caller falls back to the text itself.
        if (!Value && !TryStrToFloat(Trim(Text), x)) return false;
        value_ = ShortestFixed(x);
        const std::size_t point = value_.find('.');
        // The decimals only rise: after 1.5, 2.125 and 7 the field announces 3. Rows already
        // written need no change, as each holds its own decimal point.
        if (point != std::string::npos)
            d.decimals = static_cast<std::uint8_t>(std::max<std::size_t>(
                d.decimals, std::min<std::size_t>(value_.size() - point - 1, kMaxNumberDecimals)));
        return true;
    }
    return NumberText(Value ? Value->Field : nullptr, value_);
}

void TTarvexToDBF::FormatValue(Descriptor& d, const std::string& Text, TCellType CellType,
                               const TCellValue* Value, char* out) {
    const std::size_t length = d.length;
    switch (d.type) {
    case 'D': {
        // An empty text means no date and leaves the field blank, even before a typed value is
        // looked at.
        if (Text.empty()) {
            std::memset(out, ' ', length);
            return;
        }
        int year, month, day;
        DecodeDate(Value ? Value->Number : StrToDateTime(Text), year, month, day);
        value_ = fmt::format("{:04d}{:02d}{:02d}", year, month, day);
        std::memcpy(out, value_.data(), std::min(length, value_.size()));
        return;
    }
    // The texts must match exactly, case included; others, an empty one among them, leave the
    // field blank.
    case 'L':
        // The German texts, the component's own and the platform's plain
        // Boolean texts all count, so no Boolean value is lost.
        if (Text == "Wahr" || Text == DataFormats.BooleanTrue || Text == "True")
            *out = 'T';
        else if (Text == "Falsch" || Text == DataFormats.BooleanFalse || Text == "False")
            *out = 'F';
        else
            *out = ' ';
        return;
    case 'N': {
        // Only typed export keeps a missing number apart from zero; without NumericCells the empty
        // text goes on and is stored as 0.
        if (NumericCells && !Value && Trim(Text).empty()) {
            std::memset(out, ' ', length); // null
            return;
        }
        if (NumericCells && TypedNumberText(d, Text, Value)) {
            // A typed number is never cut: it would read as another number.
            if (value_.size() > length)
                throw Error(fmt::format("Die Zahl {} passt nicht in das dBase-Feld {} mit {} "
                                        "Zeichen; es wurde nichts exportiert.",
                                        value_, d.name, length));
            std::memset(out, ' ', length - value_.size());
            std::memcpy(out + (length - value_.size()), value_.data(), value_.size());
            return;
        }
        value_ = Trim(Text);
        if (value_.empty()) value_ = "0";
        // An exact decimal's text has its decimals already and all its digits.
        const bool exact = Value && Value->Field->DataType() == ftFMTBcd;
        // Two decimals give the mask "0.00", so 3.5 is stored as 3.50. The typed value is
        // preferred, and the text is parsed only where there is none.
        if (d.decimals > 0 && !exact && !d.floating)
            value_ = FormatFloat("0." + std::string(d.decimals, '0'),
                                 Value ? Value->Number : StrToFloat(value_));
        // The file needs a point, whatever separator the run uses: "3,50" becomes "3.50".
        if (d.decimals > 0 || exact) {
            const char sep = FormatSettings.DecimalSeparator;
            if (sep != '.') std::replace(value_.begin(), value_.end(), sep, '.');
        }
        // Right-justified; a longer number keeps its last digits.
        if (value_.size() >= length) {
            std::memcpy(out, value_.data() + (value_.size() - length), length);
        } else {
            std::memset(out, ' ', length - value_.size());
            std::memcpy(out + (length - value_.size()), value_.data(), value_.size());
        }
        return;
    }
    default: {
        // The text built here has 19 characters, the length WriteColumnInfo gave the field, and
        // the copy of length bytes relies on that. Without a typed value the cell's text is stored
        // like other character data.
        if (d.dateTime && Value) {
            int year, month, day, hour, minute, second, msec;
            DecodeDate(Value->Number, year, month, day);
            DecodeTime(Value->Number, hour, minute, second, msec);
            value_ = fmt::format("{:04d}-{:02d}-{:02d} {:02d}:{:02d}:{:02d}", year, month, day,
                                 hour, minute, second);
            std::memcpy(out, value_.data(), length);
            return;
        }
        // A blank cell contributes no text even if Text holds some; longer text is cut at the
        // field's width and shorter text padded with spaces.
        const std::size_t n = CellType == ctBlank ? 0 : std::min(length, Text.size());
        std::memcpy(out, Text.data(), n);
        std::memset(out + n, ' ', length - n);
        return;
    }
    }
}

void TTarvexToDBF::EndRow(bool) {
    // No periodic flush: the file is not readable before its header is written.
    if (!inRecord_) return;
    WriteString(record_);
    // Only rows really written are counted, as the header must match the records in the file.
    ++records_;
    inRecord_ = false;
}

// The code page byte: readers decode the texts by it (without it they take
// Latin-1 or ASCII and lose the euro sign and the typographic quotes).
std::uint8_t TTarvexToDBF::LanguageDriver() const {
    if (CharacterSet == csANSI_WINDOWS) return 0x03;          // Windows ANSI
    return CodePageSettings.OemCodePage == 437 ? 0x01 : 0x02; // MS-DOS US / international
}

void TTarvexToDBF::WriteFileEnd() {
    // An export that never reached BeginData still needs the reserved space and the terminator.
    if (!placeholderWritten_) WritePlaceholder();
    TByteWriter header;
    // The year is stored as an offset, 2024 as 124. The header length includes the terminator, so
    // 3 fields give 32 * 4 + 1 = 129, which is where the first record starts.
    header.U8(VersionByte(DBFVersion))
        .U8(static_cast<std::uint8_t>(year_ - 1900))
        .U8(static_cast<std::uint8_t>(month_))
        .U8(static_cast<std::uint8_t>(day_))
        .U32(records_)
        .U16(static_cast<std::uint16_t>(32 * (fields_.size() + 1) + 1))
        .U16(static_cast<std::uint16_t>(recordLength_))
        .Fill(17)
        .U8(LanguageDriver())
        .Fill(2);
    // Each descriptor must come to 32 bytes (11 + 1 + 4 + 1 + 1 + 14), the size WritePlaceholder
    // reserved; more would run over the terminator and the records.
    for (const Descriptor& d : fields_) {
        const std::string_view name = std::string_view(d.name).substr(0, 11);
        header.Bytes(name)
            .Fill(11 - name.size())
            .U8(static_cast<std::uint8_t>(d.type))
            .U32(d.displacement)
            .U8(d.length)
            .U8(d.decimals)
            .Fill(14);
    }
    const std::uint64_t end = OutputStream->Position();
    OutputStream->Seek(start_);
    WriteString(header.Data());
    // Returns the stream to its end, so that it is not left standing between header and records.
    OutputStream->Seek(end);
}

} // namespace velquin
