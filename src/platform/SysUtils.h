#pragma once

#include "platform/Cp1252Literal.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace velquin {

// A point in time as days since 1899-12-30; the fraction is the time of day.
using TDateTime = double;

// The process-wide number, date and time settings every value-to-text
// conversion honours. The defaults are those of a German system and do not
// depend on the process locale.
struct TFormatSettings {
    char DecimalSeparator = ',';
    char ThousandSeparator = '.';
    char DateSeparator = '.';
    char TimeSeparator = ':';
    std::string CurrencyString = "€"_cp1252;
    std::uint8_t CurrencyFormat = 3;     // 0 "$n", 1 "n$", 2 "$ n", 3 "n $"
    std::uint8_t NegCurrFormat = 8;      // "-n $"
    std::uint8_t CurrencyDecimals = 2;
    std::string ShortDateFormat = "dd.mm.yyyy";
    std::string LongDateFormat = "dddd, d. mmmm yyyy";
    std::string ShortTimeFormat = "hh:nn";
    std::string LongTimeFormat = "hh:nn:ss";
    std::string TimeAMString;
    std::string TimePMString;
    int TwoDigitYearCenturyWindow = 50;
};

inline TFormatSettings FormatSettings;

// Puts the defaults back (for tests and a fresh start).
inline void ResetFormatSettings() {
    FormatSettings = TFormatSettings{};
}

// --- texts -----------------------------------------------------------------
std::string Trim(std::string_view s); // removes bytes <= ' ' at both ends
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);
std::string UpperCase(std::string_view s); // ASCII letters only
std::string LowerCase(std::string_view s);
std::string AnsiUpperCase(std::string_view s); // Windows-1252 letters too
std::string AnsiLowerCase(std::string_view s);
bool SameText(std::string_view a, std::string_view b); // ASCII case-insensitive
std::string StringReplaceAll(std::string_view s, std::string_view from, std::string_view to);

// --- numbers ---------------------------------------------------------------
std::string IntToStr(std::int64_t v);
std::int64_t StrToInt64(std::string_view s); // throws Error
bool TryStrToInt64(std::string_view s, std::int64_t& v);
int StrToInt(std::string_view s); // 32-bit, throws Error
bool TryStrToInt(std::string_view s, int& v);

// General format with 15 significant digits and the process decimal separator.
std::string FloatToStr(double v);
// Fixed format with the given number of decimals; with thousands when asked.
std::string FloatToStrFixed(double v, int decimals, bool thousands = false);
// The value as money: CurrencyDecimals, thousands, CurrencyString placed by
// CurrencyFormat / NegCurrFormat.
std::string CurrToStrF(double v);
// Format patterns with sections, '0', '#', '.', ',', exponents and literals.
std::string FormatFloat(std::string_view format, double v);
double StrToFloat(std::string_view s); // process decimal separator; throws Error
bool TryStrToFloat(std::string_view s, double& v);

// --- dates and times ---------------------------------------------------------
TDateTime EncodeDate(int year, int month, int day);         // throws Error
TDateTime EncodeTime(int hour, int min, int sec, int msec); // throws Error
bool TryEncodeDate(int year, int month, int day, TDateTime& out);
bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& out);
void DecodeDate(TDateTime dt, int& year, int& month, int& day);
void DecodeTime(TDateTime dt, int& hour, int& min, int& sec, int& msec);
int DayOfWeek(TDateTime dt); // 1 = Sunday
bool IsLeapYear(int year);
TDateTime Now();

// Letters: d dd ddd dddd ddddd dddddd m mm mmm mmmm yy yyyy h hh n nn s ss
// z zzz t tt c am/pm a/p ampm, '/' and ':' give the separators, quotes literals.
std::string FormatDateTime(std::string_view format, TDateTime dt);
std::string DateToStr(TDateTime dt);
std::string TimeToStr(TDateTime dt);
std::string DateTimeToStr(TDateTime dt); // short date, then long time unless midnight
TDateTime StrToDate(std::string_view s); // order from ShortDateFormat; throws Error
TDateTime StrToTime(std::string_view s);
TDateTime StrToDateTime(std::string_view s);
bool TryStrToDate(std::string_view s, TDateTime& v);
bool TryStrToTime(std::string_view s, TDateTime& v);
bool TryStrToDateTime(std::string_view s, TDateTime& v);

} // namespace velquin
