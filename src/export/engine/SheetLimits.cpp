/*
 * Holds the rules that worksheet files share: size limits, sheet names, and the numbers and
 * formats of typed cells. TypedSheetFormats builds a sheet's format list through
 * ExcelNumberFormat, and TypedSheetFormat answers a cell's position in it, so the two must keep
 * the same order and get the same MaxScale. ExcelNumber turns a date serial into Excel's count. No
 * state is kept between calls.
 */
#include "export/engine/SheetLimits.h"

#include "platform/Cp1252Literal.h"
#include "platform/Error.h"

#include <algorithm>
#include <cctype>
#include <fmt/format.h>

namespace velquin {

// The limits are inclusive: 65536 rows pass kExcelLimits, 65537 raise. Rows are tested first, so a
// sheet too large both ways reports only its rows.
void CheckSheetSize(const TSheetLimits& Limits, int Rows, int Columns, bool CanSplit) {
    if (Rows > Limits.MaxRows)
        throw Error(fmt::format(
            "{} fasst höchstens {} Zeilen, dieser Export braucht {}. {}"_cp1252, Limits.Format,
            Limits.MaxRows, Rows,
            CanSplit ? "Mit RowsPerFile (velquin-cli: --rows-per-file) lässt er sich auf "
                       "mehrere Dateien verteilen."_cp1252
                     : "Exportieren Sie weniger Datensätze oder wählen Sie ein Format, das "
                       "sich mit RowsPerFile (velquin-cli: --rows-per-file) auf mehrere Dateien "
                       "verteilen lässt."_cp1252));
    if (Columns > Limits.MaxColumns)
        throw Error(fmt::format("{} fasst höchstens {} Spalten, dieser Export braucht {}. "
                                "Exportieren Sie weniger Spalten oder wählen Sie ein Format ohne "
                                "diese Grenze, etwa Text."_cp1252,
                                Limits.Format, Limits.MaxColumns, Columns));
}

std::string SheetNameOf(std::string_view Name) {
    std::string name(Name.substr(0, 31));
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 0x20 || std::string_view("[]:*?/\\").find(c) !=
                                                        std::string_view::npos)
            c = '_';
    // Readers quote a sheet name in apostrophes, so it neither starts nor ends with one.
    const size_t first = name.find_first_not_of('\'');
    if (first == std::string::npos) return {};
    name.erase(0, first);
    name.erase(name.find_last_not_of('\'') + 1);
    return name;
}

std::string ExcelNumberFormat(const TTarvexDataFormats& Formats, TCellType Type, int Decimals) {
    // The platform's letters are Excel's, but for N, the minutes.
    const auto excel = [](std::string code) {
        // N is tested before the lower-casing, so HH:NN:SS becomes hh:mm:ss.
        for (char& c : code)
            c = c == 'N' ? 'm' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return code;
    };
    switch (Type) {
    case ctDate:
        return excel(Formats.GetDateFormat());
    case ctTime:
        return excel(Formats.GetTimeFormat());
    case ctDateTime:
        return excel(Formats.GetDateTimeFormat());
    case ctCurrency:
        return "#,##0.00 \"" + Formats.CurrencyString + "\"";
    case ctInteger:
        return "0";
    case ctDouble:
        if (Decimals < 0) return {};
        return Decimals == 0 ? "#,##0" : "#,##0." + std::string(static_cast<size_t>(Decimals), '0');
    default:
        return {};
    }
}

std::vector<std::string> TypedSheetFormats(const TTarvexDataFormats& Formats, int MaxScale) {
    std::vector<std::string> list{"General"};
    // This order fixes the numbers 1 to 5 that TypedSheetFormat returns; a type added here would
    // shift the scales away from kFirstScaleFormat.
    for (const TCellType type : {ctDate, ctTime, ctDateTime, ctCurrency, ctInteger})
        list.push_back(ExcelNumberFormat(Formats, type, 0));
    // MaxScale -1 adds nothing; 2 adds the numbers 6, 7 and 8.
    for (int scale = 0; scale <= MaxScale; ++scale)
        list.push_back(ExcelNumberFormat(Formats, ctDouble, scale));
    return list;
}

int TypedSheetFormat(TCellType Type, int Decimals, int MaxScale) {
    switch (Type) {
    case ctDate:
        return 1;
    case ctTime:
        return 2;
    case ctDateTime:
        return 3;
    case ctCurrency:
        return 4;
    case ctInteger:
        return 5;
    case ctDouble:
        // Scale 2 gives 6 + 2 = 8. A scale beyond MaxScale has no entry in the list, hence
        // General.
        return Decimals >= 0 && Decimals <= MaxScale ? kFirstScaleFormat + Decimals : 0;
    default:
        return 0;
    }
}

bool ExcelNumber(TCellType Type, double& Value) {
    if (Type != ctDate && Type != ctDateTime) return true;
    if (Value < 1) return false;
    // Serial 60, 28 February 1900, becomes 59; 61, 1 March, already agrees because Excel spends 60
    // on its 29 February. Value changes in place, so a second call on the same variable would
    // shift it again.
    if (Value < 61) Value -= 1;
    return true;
}

} // namespace velquin
