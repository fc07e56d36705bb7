#include "export/formats/Tarvex2SPSS.h"

#include "export/formats/FieldNames.h"
#include "platform/Error.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <fmt/format.h>

namespace velquin {

namespace {

constexpr double kSysmis = -DBL_MAX;
constexpr double kBias = 100.0;
constexpr std::uint8_t kCodeRaw = 253, kCodeSpaces = 254, kCodeSysmis = 255;
constexpr int kFormatA = 1, kFormatF = 5;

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
    TTarvexToCellFile::WriteFileBegin();
    start_ = OutputStream->Position();
    headerWritten_ = false;
    inCase_ = false;
    caseCount_ = 0;
    caseSize_ = 0;
    codeCount_ = 0;
    cases_.clear();
    vars_.clear();
    names_.clear();
}

void TTarvexToSPSS::CheckLimits(int RowCount, int ColCount) {
    TTarvexToCellFile::CheckLimits(RowCount, ColCount);
    if (Layout != elColumnar)
        throw Error("Eine SPSS-Datei kann nur im Layout elColumnar (ein Fall je Zeile) "
                    "geschrieben werden.");
}

void TTarvexToSPSS::WriteDimensions(int RowCount, int ColCount) {
    TTarvexToCellFile::WriteDimensions(RowCount, ColCount);
    const int variables = std::max(ColCount - 1, 0);
    int cases = RowCount;
    if (AddTitle && Options.Contains(soBlankRowAfterCaptions)) --cases;

    int year, month, day;
    const TDateTime now = Now();
    DecodeDate(now, year, month, day);
    static constexpr const char* kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                              "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    // Creation date "dd MMM yy" and time "hh:mm:ss" as readers parse them,
    // then an empty file label.
    int hour, minute, second, msec;
    DecodeTime(now, hour, minute, second, msec);
    std::string stamp = fmt::format("{:02d} {} {:02d}{:02d}:{:02d}:{:02d}", day, kMonths[month - 1],
                                    year % 100, hour, minute, second);
    stamp.resize(81, ' ');
    std::string product = "@(#)SPSS DATA FILE " + KeyGenerator;
    product.resize(60, ' ');

    bytes_.Clear();
    bytes_.Bytes("$FL2")
        .Bytes(product)
        .I32(2)
        .I32(variables) // case size and case count are written over at the end
        .I32(1)
        .I32(0)
        .I32(cases)
        .F64(kBias)
        .Bytes(stamp)
        .Fill(3);
    WriteString(bytes_.Data());
    headerWritten_ = true;
    widths_.assign(static_cast<std::size_t>(std::max(ColCount, 0)), 0);
}

void TTarvexToSPSS::WriteColumnInfo(int Index, int Width) {
    TTarvexToCellFile::WriteColumnInfo(Index, Width);
    if (Index >= 0 && static_cast<std::size_t>(Index) < widths_.size())
        widths_[static_cast<std::size_t>(Index)] = Width;
}

std::string TTarvexToSPSS::VariableName(const TTarvexColumn& Column) const {
    // A name readers accept: letters, digits and _ . $ # @, beginning with a
    // letter or @, not ending in a full stop, no reserved word, unique.
    std::string name = Column.FieldName.substr(0, 8);
    for (char& c : name)
        if (!IsAsciiLetter(c) && !(c >= '0' && c <= '9') && !std::strchr("_.$#@", c)) c = '_';
    if (name.empty() || (!IsAsciiLetter(name[0]) && name[0] != '@') || IsReservedWord(name))
        name = ("V" + name).substr(0, 8);
    if (name.back() == '.') name.back() = '_';
    return MakeUniqueName(std::move(name), 8, [&](std::string_view n) {
        for (const auto& other : names_)
            if (SameText(other, n)) return true;
        return false;
    });
}

void TTarvexToSPSS::BeginData() {
    TTarvexToCellFile::BeginData();
    TTarvexCustomDataEngine& engine = *CurrentEngine();
    bytes_.Clear();
    caseSize_ = 0;
    std::size_t j = 0;
    for (const auto& column : Columns) {
        if (!column->Visible) continue;
        TField* field = engine.GetField(*column);
        const TCellType type = field ? GetCellType(field, BlankIfZero) : ctString;
        Variable v;
        v.numeric = type == ctInteger || type == ctDouble || type == ctCurrency;
        const int width = j < widths_.size() ? widths_[j] : 0;
        v.width = v.numeric ? 0 : (width <= 0 ? 10 : std::min(width, 255));
        v.segments = v.numeric ? 1 : (v.width + 7) / 8;
        // F for numbers (at most 40 wide), A for strings, no decimals.
        const int format = v.numeric ? (kFormatF << 16) | (std::clamp(width, 1, 40) << 8)
                                     : (kFormatA << 16) | (v.width << 8);
        std::string name = VariableName(*column);
        const std::string& label = column->Title.Caption;
        bytes_.I32(2)
            .I32(v.numeric ? 0 : v.width)
            .I32(1)
            .I32(0)
            .I32(format)
            .I32(format)
            .Bytes(name)
            .Fill(8 - name.size(), ' ')
            .I32(static_cast<std::int32_t>(label.size()))
            .Bytes(label)
            .Fill((4 - label.size() % 4) % 4, ' ');
        for (int s = 1; s < v.segments; ++s) // the rest of a long string
            bytes_.I32(2).I32(-1).I32(0).I32(0).I32(0).I32(0).Fill(8, ' ');
        names_.push_back(std::move(name));
        caseSize_ += v.segments;
        vars_.push_back(v);
        ++j;
    }
    // Integer format, IEEE numbers, little-endian, Windows-1252 text.
    bytes_.I32(7).I32(3).I32(4).I32(8).I32(1).I32(0).I32(0).I32(-1).I32(1).I32(1).I32(2).I32(1252);
    static constexpr std::string_view kEncoding = "windows-1252";
    bytes_.I32(7).I32(20).I32(1).I32(static_cast<std::int32_t>(kEncoding.size())).Bytes(kEncoding);
    bytes_.I32(999).I32(0);
    WriteString(bytes_.Data());
    texts_.assign(vars_.size(), {});
    numbers_.assign(vars_.size(), kSysmis);
    blank_.assign(vars_.size(), true);
}

void TTarvexToSPSS::BeginRow(bool IsCaption) {
    TTarvexToCellFile::BeginRow(IsCaption);
    // Title and blank rows have no place among the cases; the captions are
    // the variable labels.
    inCase_ = InDataSection && !IsCaption;
    if (!inCase_) return;
    std::fill(numbers_.begin(), numbers_.end(), kSysmis);
    std::fill(blank_.begin(), blank_.end(), true);
}

void TTarvexToSPSS::WriteCell(TField* Field, TCellType CellType, int ARow, int ACol,
                              const std::string& Text, TAlignment Alignment, TFont* Font,
                              TColor Color) {
    TTarvexToCellFile::WriteCell(Field, CellType, ARow, ACol, Text, Alignment, Font, Color);
    if (!inCase_ || ACol < 0 || static_cast<std::size_t>(ACol) >= vars_.size()) return;
    const auto j = static_cast<std::size_t>(ACol);
    if (!vars_[j].numeric) {
        texts_[j] = CellType == ctBlank ? std::string() : Text;
        return;
    }
    if (CellType == ctBlank || Text.empty()) return; // system-missing
    double v;
    if (const TCellValue* value = CellValue(Field))
        numbers_[j] = value->Number;
    else if (TryStrToFloat(Text, v))
        numbers_[j] = v;
    else if (Field && Field->IsNumeric() && !Field->IsNull())
        numbers_[j] = Field->AsFloat(); // a display text such as a money amount
    else
        numbers_[j] = StrToFloat(Text); // the number reader's error
}

void TTarvexToSPSS::PutCode(std::uint8_t code, const char* raw) {
    // A block is eight codes followed by the raw values of its 253 codes.
    if (codeCount_ == 0) {
        block_ = cases_.size();
        cases_.append(8, '\0');
    }
    cases_[block_ + static_cast<std::size_t>(codeCount_++)] = static_cast<char>(code);
    if (raw) cases_.append(raw, 8);
    if (codeCount_ == 8) {
        codeCount_ = 0;
        if (cases_.size() >= 64 * 1024) FlushCodes();
    }
}

void TTarvexToSPSS::FlushCodes() {
    // A block still open keeps its unused codes 0, which readers skip.
    WriteString(cases_);
    cases_.clear();
    codeCount_ = 0;
}

void TTarvexToSPSS::EndRow(bool IsCaption) {
    TTarvexToCellFile::EndRow(IsCaption);
    // Without variables a case has no data at all; none is counted.
    if (!inCase_ || vars_.empty()) return;
    inCase_ = false;
    for (std::size_t j = 0; j < vars_.size(); ++j) {
        const Variable& v = vars_[j];
        if (v.numeric) {
            const double x = numbers_[j];
            if (x == kSysmis)
                PutCode(kCodeSysmis);
            else if (x >= 1 - kBias && x <= 251 - kBias && x == std::floor(x))
                PutCode(static_cast<std::uint8_t>(x + kBias));
            else {
                char raw[8];
                std::memcpy(raw, &x, 8);
                PutCode(kCodeRaw, raw);
            }
            continue;
        }
        const std::string& text = texts_[j];
        const std::size_t used = std::min(text.size(), static_cast<std::size_t>(v.width));
        for (int s = 0; s < v.segments; ++s) {
            char chunk[8];
            const std::size_t from = static_cast<std::size_t>(s) * 8;
            const std::size_t n = from < used ? std::min<std::size_t>(8, used - from) : 0;
            std::memcpy(chunk, text.data() + from, n);
            std::memset(chunk + n, ' ', 8 - n);
            if (std::memcmp(chunk, "        ", 8) == 0)
                PutCode(kCodeSpaces);
            else
                PutCode(kCodeRaw, chunk);
        }
    }
    ++caseCount_;
}

void TTarvexToSPSS::WriteFileEnd() {
    FlushCodes();
    if (headerWritten_) {
        const std::uint64_t end = OutputStream->Position();
        bytes_.Clear();
        bytes_.I32(caseSize_);
        OutputStream->Seek(start_ + 68);
        WriteString(bytes_.Data());
        bytes_.Clear();
        bytes_.I32(caseCount_);
        OutputStream->Seek(start_ + 80);
        WriteString(bytes_.Data());
        OutputStream->Seek(end);
    }
    TTarvexToCellFile::WriteFileEnd();
}

} // namespace velquin
