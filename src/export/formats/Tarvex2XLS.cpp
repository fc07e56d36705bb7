#include "export/formats/Tarvex2XLS.h"

#include "export/engine/SheetLimits.h"
#include "export/formats/SheetCells.h"
#include "platform/CodePage.h"
#include "platform/Error.h"
#include "platform/SysUtils.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

namespace velquin {

namespace {

enum : std::uint16_t {
    kBlank = 0x0001,
    kInteger = 0x0002,
    kNumber = 0x0003,
    kLabel = 0x0004,
    kEof = 0x000A,
    kFormat = 0x001E,
    kColWidth = 0x0024,
    kFont = 0x0031,
    kDimensions = 0x0200,
    kBof = 0x0409,
    kBof2 = 0x0009,
    kXf2 = 0x0043,
    kCodePage = 0x0042,
    kXf = 0x0443,
};

// The formats of a table of texts, which has no typed cells: 0 General, 1
// date, 2 time, 3 date and time, 4 currency, as in TypedSheetFormats.
constexpr int kTextTableFormats = 5;
// A FORMAT and an XF number have six bits: room for the scales up to 57.
constexpr int kMaxScale = 63 - kFirstScaleFormat;

} // namespace

TTarvexToXLS::TTarvexToXLS() {
    SetTableType(etXLS);
}

void TTarvexToXLS::PrepareExport() {
    TTarvexToRecordFile::PrepareExport();
    fonts_.clear();
}

void TTarvexToXLS::FinishExport() {
    fonts_.clear();
    TTarvexToRecordFile::FinishExport();
}

void TTarvexToXLS::WriteFileBegin() {
    typed_ = TypedColumns(kMaxScale);
    if (typed_.Any) return WriteTypedFileBegin();
    EmitRecord(kBof, [](TByteWriter& r) { r.U16(0x0000).U16(0x0010).U16(0x0000); }); // a worksheet
    WriteCodePage();
    // One default cell format (font 0, General): gnumeric takes the file for
    // the generation its BOF names and drops every text cell when no XF
    // record stands before the cells; the other readers ignore it.
    EmitRecord(kXf, [](TByteWriter& r) { r.Fill(12); });
    // A table of texts keeps the platform's formats, with the minutes in
    // Excel's letter.
    const auto& fs = FormatSettings;
    std::string time = fs.ShortTimeFormat;
    std::replace(time.begin(), time.end(), 'n', 'm');
    std::replace(time.begin(), time.end(), 'N', 'M');
    WriteFormat("General");
    WriteFormat(fs.ShortDateFormat);
    WriteFormat(time);
    WriteFormat(fs.ShortDateFormat);
    WriteFormat("00.00" + fs.CurrencyString);
}

// The readers apply a cell's number format only in a file of one generation:
// a table with typed cells is a BIFF2 worksheet throughout, whose cells name
// a cell format (XF) per number format, which LibreOffice, gnumeric and xlrd
// all show.
void TTarvexToXLS::WriteTypedFileBegin() {
    EmitRecord(kBof2, [](TByteWriter& r) { r.U16(0x0002).U16(0x0010); }); // a worksheet
    WriteCodePage();
    const std::vector<std::string> formats = TypedSheetFormats(DataFormats, typed_.MaxScale);
    for (const std::string& format : formats)
        WriteFormat(format);
    for (size_t i = 0; i < formats.size(); ++i)
        EmitRecord(kXf2,
                   [&](TByteWriter& r) { r.U8(0).U8(0).U8(static_cast<std::uint8_t>(i)).U8(0); });
}

// The code page of the texts: without it readers that do not assume the
// Windows ANSI page (xlrd, and so pandas) take them as ASCII and fail on
// every umlaut.
void TTarvexToXLS::WriteCodePage() {
    EmitRecord(kCodePage, [&](TByteWriter& r) {
        r.U16(static_cast<std::uint16_t>(CharacterSet == csASCII_MSDOS
                                             ? CodePageSettings.OemCodePage
                                             : CodePageSettings.AnsiCodePage));
    });
}

void TTarvexToXLS::WriteFormat(const std::string& Text) {
    const std::string_view text = std::string_view(Text).substr(0, 255);
    EmitRecord(kFormat,
               [&](TByteWriter& r) { r.U8(static_cast<std::uint8_t>(text.size())).Bytes(text); });
}

void TTarvexToXLS::CheckLimits(int RowCount, int ColCount) {
    // Row numbers are 16 bits and columns 8: more would wrap round and
    // overwrite the first cells, so such an export is refused.
    CheckSheetSize(kExcelLimits, RowCount, ColCount);
}

void TTarvexToXLS::WriteDimensions(int RowCount, int ColCount) {
    EmitRecord(kDimensions, [&](TByteWriter& r) {
        r.U16(0).U16(static_cast<std::uint16_t>(RowCount));
        r.U16(0).U16(static_cast<std::uint16_t>(ColCount)).U16(0);
    });
}

void TTarvexToXLS::WriteColumnInfo(int Index, int Width) {
    if (Width < 1) return;
    if (Width == 10) Width = 12;
    EmitRecord(kColWidth, [&](TByteWriter& r) {
        r.U8(static_cast<std::uint8_t>(Index)).U8(static_cast<std::uint8_t>(Index));
        r.U16(static_cast<std::uint16_t>(Width * 256));
    });
}

int TTarvexToXLS::FontNumber(const TFont* Font) {
    if (!Font) return 0;
    const auto same = std::find_if(fonts_.begin(), fonts_.end(), [&](const TFont& f) {
        return f.Name == Font->Name && f.Style == Font->Style && f.Size == Font->Size;
    });
    if (same != fonts_.end()) return static_cast<int>(same - fonts_.begin());
    if (fonts_.size() >= 4) return 0;
    fonts_.push_back(*Font);
    return static_cast<int>(fonts_.size()) - 1;
}

void TTarvexToXLS::WriteCell(TField* Field, TCellType CellType, int ARow, int ACol,
                             const std::string& Text, TAlignment Alignment, TFont* Font,
                             TColor /*Color*/) {
    const TCellValue* value = CellValue(Field);
    TCellType type = CellType;
    std::int64_t integer = 0;
    if (Options.Contains(soFieldMask) || (value && value->TooManyDigits))
        type = ctString;
    else if (Text.empty())
        type = ctBlank;
    // A whole number beyond the small-integer record keeps its format.
    int format = TypedSheetFormat(type, value ? value->Decimals : -1, typed_.MaxScale);
    if (!typed_.Any && format >= kTextTableFormats) format = 0;
    if (type == ctInteger) {
        integer = value ? value->Integer : WholeNumberOrZero(Text);
        if (integer > 255 || integer < 0) type = ctDouble;
    }
    std::uint16_t kind = kLabel;
    double number = 0;
    switch (type) {
    case ctBlank:
        kind = kBlank;
        break;
    case ctInteger:
        kind = kInteger;
        break;
    case ctDate:
        // Whole days fit the small-integer record only from 30.12.1899 to
        // 04.06.2079; other dates go out as numbers rather than cut.
        number = value ? std::trunc(value->Number) : std::round(StrToDate(Text));
        kind = number >= 0 && number <= 65535 ? kInteger : kNumber;
        if (kind == kInteger) integer = static_cast<std::int64_t>(number);
        break;
    case ctDouble:
    case ctCurrency:
        kind = kNumber;
        number = value ? value->Number : NumberOrZero(Text);
        break;
    case ctDateTime:
        kind = kNumber;
        if (value)
            number = value->Number;
        else if (!TryStrToDateTime(Text, number))
            number = 0;
        break;
    case ctTime:
        kind = kNumber;
        if (value)
            number = value->Number;
        else if (!TryStrToTime(Text, number))
            number = 0;
        break;
    default:
        break;
    }
    static constexpr std::uint8_t kAlignment[] = {1, 3, 2}; // by TAlignment
    const int font = FontNumber(Font);
    EmitRecord(kind, [&](TByteWriter& r) {
        r.U16(static_cast<std::uint16_t>(ARow)).U16(static_cast<std::uint16_t>(ACol));
        r.U8(static_cast<std::uint8_t>(typed_.Any ? format : 0)); // its XF
        r.U8(static_cast<std::uint8_t>(font * 64 + format));
        r.U8(kAlignment[Alignment]);
        switch (kind) {
        case kInteger:
            r.U16(static_cast<std::uint16_t>(integer));
            break;
        case kNumber:
            r.F64(number);
            break;
        case kLabel: {
            const std::string_view text = std::string_view(Text).substr(0, 255);
            r.U8(static_cast<std::uint8_t>(text.size())).Bytes(text);
            break;
        }
        default:
            break;
        }
    });
}

void TTarvexToXLS::WriteFont(const TFont& Font) {
    EmitRecord(kFont, [&](TByteWriter& r) {
        r.U16(static_cast<std::uint16_t>(Font.Size * 20));
        r.U8(Font.Style.Bits()).U8(0);
        r.U16(0x7FFF); // automatic colour
        const auto length = static_cast<std::uint8_t>(Font.Name.size());
        r.U8(length).Bytes(std::string_view(Font.Name).substr(0, length));
    });
}

void TTarvexToXLS::WriteFileEnd() {
    // Each part carries the fonts of its own cells.
    for (const TFont& font : fonts_)
        WriteFont(font);
    fonts_.clear();
    EmitRecord(kEof);
}

} // namespace velquin
