#include "export/formats/Tarvex2SPSS.h"

#include "export/formats/FieldNames.h"
#include "export/formats/SpssRecords.h"
#include "platform/CodePage.h"
#include "platform/Error.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <fmt/format.h>

namespace velquin {

namespace {

constexpr double kSysmis = -DBL_MAX;
using spss::kBias;
constexpr std::uint8_t kCodeRaw = 253, kCodeSpaces = 254, kCodeSysmis = 255;
constexpr int kFormatA = 1, kFormatF = 5;
// Digits a double holds exactly; a column of whole numbers with more is text.
constexpr int kDoubleDigits = 15;
// Days from 14 October 1582, SPSS's day 0, to 30 December 1899, TDateTime's.
constexpr double kGregorianDays = 115859;
constexpr int kMaxDecimals = 16; // the most a print format shows
constexpr int kMaxStringWidth = 32767;
constexpr std::size_t kFlushBytes = 64 * 1024; // compressed cases written at a time

// Appends compression codes to room made for them. A block is eight codes
// followed by the raw values of its 253 codes. Its state is a copy of the
// writer's, kept in registers while a case is written.
struct TCodeWriter {
    char* data;
    std::size_t used;  // bytes written
    std::size_t block; // where the open block's codes are
    int count;         // codes in the open block

    void Code(std::uint8_t code) {
        if (count == 0) {
            block = used;
            std::memset(data + used, 0, 8);
            used += 8;
        }
        data[block + static_cast<std::size_t>(count++)] = static_cast<char>(code);
        if (count == 8) count = 0;
    }
    // Code 253; answers where its 8 raw bytes go.
    char* Raw() {
        Code(kCodeRaw);
        char* raw = data + used;
        used += 8;
        return raw;
    }
    // A unit of N bytes of text (1 to 8) padded with spaces: code 254 when it
    // is all spaces, else its raw bytes.
    void Text(const char* text, std::size_t n) {
        std::size_t i = 0;
        while (i < n && text[i] == ' ')
            ++i;
        if (i == n) {
            Code(kCodeSpaces);
            return;
        }
        char* raw = Raw();
        std::memset(raw, ' ', 8);
        std::memcpy(raw, text, n);
    }
};

// A TDateTime on a straight line of days: before 30 December 1899 its
// fraction (the time) counts forward from its day, not back.
double LinearDays(TDateTime value) {
    const double day = std::trunc(value);
    return day + std::fabs(value - day);
}

bool IsAsciiLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsReservedWord(std::string_view name) {
    static constexpr const char* kReserved[] = {"ALL", "AND", "BY",  "EQ", "GE", "GT",  "LE",
                                                "LT",  "NE",  "NOT", "OR", "TO", "WITH"};
    for (const char* word : kReserved)
        if (SameText(name, word)) return true;
    return false;
}

} // namespace

TTarvexToSPSS::TTarvexToSPSS() {
    SetTableType(etSPSS);
}

void TTarvexToSPSS::WriteFileBegin() {
    start_ = OutputStream->Position();
    headerWritten_ = false;
    inCase_ = false;
    caseCount_ = 0;
    caseSize_ = 0;
    codeCount_ = 0;
    used_ = 0;
    vars_.clear();
    names_.clear();
}

void TTarvexToSPSS::CheckLimits(int /*RowCount*/, int /*ColCount*/) {
    if (Layout != elColumnar)
        throw Error("Eine SPSS-Datei kann nur im Layout elColumnar (ein Fall je Zeile) "
                    "geschrieben werden.");
}

void TTarvexToSPSS::WriteDimensions(int RowCount, int ColCount) {
    headerVariables_ = std::max(ColCount - 1, 0);
    headerCases_ = RowCount;
    if (AddTitle && Options.Contains(soBlankRowAfterCaptions)) --headerCases_;
    widths_.assign(static_cast<std::size_t>(std::max(ColCount, 0)), 0);
}

void TTarvexToSPSS::WriteFileHeader() {
    bytes_.Clear();
    // The case size and count are written over at the end.
    spss::FileHeader(bytes_, KeyGenerator, headerVariables_, headerCases_, Now());
    WriteString(bytes_.Data());
    headerWritten_ = true;
}

void TTarvexToSPSS::WriteColumnInfo(int Index, int Width) {
    if (Index >= 0 && static_cast<std::size_t>(Index) < widths_.size())
        widths_[static_cast<std::size_t>(Index)] = Width;
}

std::string TTarvexToSPSS::VariableName(const std::string& FieldName, std::size_t MaxLength,
                                        const std::vector<std::string>& Taken) {
    // A name readers accept: letters, digits and _ . $ # @, beginning with a
    // letter or @, not ending in a full stop, no reserved word, unique.
    std::string name = FieldName.substr(0, MaxLength);
    for (char& c : name)
        if (!IsAsciiLetter(c) && !(c >= '0' && c <= '9') && !std::strchr("_.$#@", c)) c = '_';
    if (name.empty() || (!IsAsciiLetter(name[0]) && name[0] != '@') || IsReservedWord(name))
        name = ("V" + name).substr(0, MaxLength);
    if (name.back() == '.') name.back() = '_';
    return MakeUniqueName(std::move(name), MaxLength, [&](std::string_view n) {
        for (const auto& other : Taken)
            if (SameText(other, n)) return true;
        return false;
    });
}

void TTarvexToSPSS::BeginData() {
    TTarvexCustomDataEngine& engine = *CurrentEngine();
    bytes_.Clear();
    caseSize_ = 0;
    // The variables and their names first: the extra parts of very long
    // strings take names no column has.
    std::vector<const TTarvexColumn*> columns;
    std::vector<std::string> longNames;
    std::string longNameRecord, veryLongRecord;
    static constexpr DateFormat kDateFormats[] = {
        {ctDate, 20, 11, kGregorianDays},     // DATE11: 31-JAN-2024
        {ctTime, 21, 8, 0},                   // TIME8: 13:45:00
        {ctDateTime, 22, 20, kGregorianDays}, // DATETIME20: 31-JAN-2024 13:45:00
    };
    for (const auto& column : Columns) {
        if (!column->Visible) continue;
        TField* field = engine.GetField(*column);
        const TCellType type = field ? GetCellType(field, BlankIfZero) : ctString;
        Variable v;
        v.numeric = type == ctInteger || type == ctDouble || type == ctCurrency;
        if (NumericCells)
            for (const DateFormat& f : kDateFormats)
                if (type == f.cellType) v.date = &f;
        const bool whole =
            type == ctInteger || (field && field->DataType() == ftFMTBcd && field->Size() == 0);
        // Unless the loader saw every value's text, any may have the digits.
        v.digits = v.numeric && whole && field->Precision() > kDoubleDigits &&
                   (field->LongestValue == 0 || field->LongestValue > kDoubleDigits);
        int width = columns.size() < widths_.size() ? widths_[columns.size()] : 0;
        if (v.digits) {
            v.numeric = false;
            width = field->Precision() + 1; // and the sign
        } else if (v.date) {
            v.numeric = true;
            width = v.date->width;
        } else if (v.numeric && field->Precision() > 0) {
            // The digits, a point and a sign: F12.2 for decimal(10,2).
            const int decimals = field->DataType() == ftFMTBcd ? field->Size() : 0;
            width = field->Precision() + (decimals > 0 ? 1 : 0) + 1;
        } else if (!v.numeric && field) {
            width = std::max(width, field->LongestValue);
        }
        v.width = v.numeric ? std::clamp(width, 1, 40)
                            : (width <= 0 ? 10 : std::min(width, kMaxStringWidth));
        // A point and a digit before it besides the decimals.
        if (v.numeric && field && field->DataType() == ftFMTBcd)
            v.decimals = std::clamp(field->Size(), 0, std::min(kMaxDecimals, v.width - 2));
        if (!v.numeric && v.width > Variable::kPartBytes)
            v.segments = (v.width + Variable::kWidthPerPart - 1) / Variable::kWidthPerPart;
        names_.push_back(VariableName(column->FieldName, 8, names_));
        // The long name keeps the field name's letter case.
        longNames.push_back(VariableName(column->FieldName, 64, longNames));
        longNameRecord +=
            (longNameRecord.empty() ? "" : "\t") + names_.back() + "=" + longNames.back();
        if (v.segments > 1)
            veryLongRecord +=
                fmt::format("{}={:05d}", names_.back(), v.width) + std::string("\0\t", 2);
        vars_.push_back(v);
        columns.push_back(column.get());
    }
    const std::size_t count = vars_.size();
    for (std::size_t j = 0; j < count; ++j) {
        const Variable& v = vars_[j];
        const std::string& label = columns[j]->Title.Caption;
        std::string name = names_[j];
        // A string wider than 255 is stored as parts of 255 bytes (252 of
        // width each), each a variable of its own; the first carries the name
        // and label.
        for (int s = 0; s < v.segments; ++s) {
            const int width = v.numeric ? 0 : v.SegmentWidth(s);
            // F or a date format for numbers (at most 40 wide), A for strings.
            const std::int32_t format =
                v.numeric
                    ? spss::FormatWord(v.date ? v.date->format : kFormatF, v.width, v.decimals)
                    : spss::FormatWord(kFormatA, width, 0);
            if (s > 0) {
                name = VariableName(name, 8, names_);
                names_.push_back(name);
            }
            spss::VariableRecord(bytes_, width, format, name, s == 0 ? &label : nullptr);
            const int units = v.numeric ? 1 : (width + 7) / 8;
            for (int u = 1; u < units; ++u) // the rest of a long string
                spss::ContinuationRecord(bytes_);
            caseSize_ += units;
        }
    }
    const int codePage = TextCodePage();
    spss::MachineIntegerInfo(bytes_, codePage);
    if (!longNameRecord.empty()) spss::LongNamesRecord(bytes_, longNameRecord);
    if (!veryLongRecord.empty()) spss::VeryLongStringsRecord(bytes_, veryLongRecord);
    spss::EncodingRecord(bytes_, CodePageName(codePage));
    spss::DictionaryEnd(bytes_);
    WriteString(bytes_.Data());
    // A case at its longest: every unit a raw value, and a block of codes for
    // every eight of them, the first and last perhaps shared with other cases.
    maxCaseBytes_ =
        static_cast<std::size_t>(caseSize_) * 8 + (static_cast<std::size_t>(caseSize_) / 8 + 2) * 8;
    texts_.assign(vars_.size(), {});
    numbers_.assign(vars_.size(), kSysmis);
}

void TTarvexToSPSS::BeginRow(bool IsCaption) {
    // Title and blank rows have no place among the cases; the captions are
    // the variable labels.
    inCase_ = InDataSection && !IsCaption;
    if (!inCase_) return;
    std::fill(numbers_.begin(), numbers_.end(), kSysmis);
}

void TTarvexToSPSS::WriteCell(TField* Field, TCellType CellType, int /*ARow*/, int ACol,
                              const std::string& Text, TAlignment /*Alignment*/, TFont* /*Font*/,
                              TColor /*Color*/) {
    if (!inCase_ || ACol < 0 || static_cast<std::size_t>(ACol) >= vars_.size()) return;
    const auto j = static_cast<std::size_t>(ACol);
    const Variable& var = vars_[j];
    if (!var.numeric) {
        // Assigned in place: the text keeps its buffer from case to case.
        if (CellType == ctBlank)
            texts_[j].clear();
        else if (!var.digits || !NumberText(Field, texts_[j]))
            texts_[j].assign(Text);
        return;
    }
    if (CellType == ctBlank || Text.empty()) return; // system-missing
    double v;
    const TCellValue* value = CellValue(Field);
    if (var.date) {
        // Without a typed value the text is the value; a display text
        // (soFieldMask) that does not read stands for the field's.
        const bool time = var.date->cellType == ctTime;
        TDateTime days = 0;
        if (value)
            days = value->Number;
        else if (!(time ? TryStrToTime(Text, days) : TryStrToDateTime(Text, days)))
            days = Field && !Field->IsNull() ? Field->AsDateTime()
                   : time                    ? StrToTime(Text) // the reader's error
                                             : StrToDateTime(Text);
        // Whole milliseconds: a day serial's last bits are no part of the time.
        numbers_[j] = std::round((LinearDays(days) + var.date->epochDays) * 86400000.0) / 1000.0;
    } else if (value)
        numbers_[j] = value->Number;
    else if (TryStrToFloat(Text, v))
        numbers_[j] = v;
    else if (Field && Field->IsNumeric() && !Field->IsNull())
        numbers_[j] = Field->AsFloat(); // a display text such as a money amount
    else
        numbers_[j] = StrToFloat(Text); // the number reader's error
}

void TTarvexToSPSS::FlushCodes(bool End) {
    // Until the cases end, an open block stays to be filled, moved to the
    // front; at the end its unused codes stay 0, which readers skip.
    const std::size_t done = End || codeCount_ == 0 ? used_ : block_;
    WriteString(std::string_view(cases_.data(), done));
    std::memmove(cases_.data(), cases_.data() + done, used_ - done);
    used_ -= done;
    block_ = 0;
    if (End) codeCount_ = 0;
}

void TTarvexToSPSS::EndRow(bool /*IsCaption*/) {
    // Without variables a case has no data at all; none is counted.
    if (!inCase_ || vars_.empty()) return;
    inCase_ = false;
    if (cases_.size() < used_ + maxCaseBytes_) cases_.resize(used_ + maxCaseBytes_);
    TCodeWriter codes{cases_.data(), used_, block_, codeCount_};
    for (std::size_t j = 0; j < vars_.size(); ++j) {
        const Variable& v = vars_[j];
        if (v.numeric) {
            const double x = numbers_[j];
            if (x == kSysmis)
                codes.Code(kCodeSysmis);
            else if (x >= 1 - kBias && x <= 251 - kBias && x == std::floor(x))
                codes.Code(static_cast<std::uint8_t>(x + kBias));
            else
                std::memcpy(codes.Raw(), &x, 8);
            continue;
        }
        // Each part holds the next 255 bytes of the text (its width is what
        // the dictionary says), padded to whole units.
        const std::string& text = texts_[j];
        const std::size_t used = std::min(text.size(), static_cast<std::size_t>(v.width));
        for (int s = 0; s < v.segments; ++s) {
            const std::size_t start = static_cast<std::size_t>(s) * Variable::kPartBytes;
            const int units = (v.SegmentWidth(s) + 7) / 8;
            // The part's text in whole units, its last unit padded, then units of spaces.
            const char* p = text.data() + std::min(start, used);
            std::size_t left =
                used > start ? std::min<std::size_t>(used - start, Variable::kPartBytes) : 0;
            int u = 0;
            for (; left >= 8; left -= 8, p += 8, ++u)
                codes.Text(p, 8);
            if (left > 0) {
                codes.Text(p, left);
                ++u;
            }
            for (; u < units; ++u)
                codes.Code(kCodeSpaces);
        }
    }
    used_ = codes.used;
    block_ = codes.block;
    codeCount_ = codes.count;
    ++caseCount_;
    if (used_ >= kFlushBytes) FlushCodes(false);
}

void TTarvexToSPSS::WriteFileEnd() {
    FlushCodes(true);
    if (headerWritten_) {
        const std::uint64_t end = OutputStream->Position();
        bytes_.Clear();
        bytes_.I32(caseSize_);
        OutputStream->Seek(start_ + spss::kCaseSizeOffset);
        WriteString(bytes_.Data());
        bytes_.Clear();
        bytes_.I32(caseCount_);
        OutputStream->Seek(start_ + spss::kCaseCountOffset);
        WriteString(bytes_.Data());
        OutputStream->Seek(end);
    }
}

} // namespace velquin
