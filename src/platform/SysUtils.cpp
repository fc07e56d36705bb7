/*
 * Converts between text and numbers, dates and times, and changes case, trims and replaces in
 * single-byte strings. Floats, currency and dates take their separators and patterns from the
 * shared FormatSettings, so the same call can give another text once those change. The Try
 * functions report bad input through their result; the plain conversions wrap them and throw Error
 * instead. A date is a double that counts days from 1899-12-30 and holds the time of day as its
 * fraction: Scanner reads its text form, AppendDateTime writes it.
 */
#include "platform/SysUtils.h"

#include "platform/Cp1252Literal.h"
#include "platform/Error.h"

#include <array>
#include <charconv>
#include <cmath>
#include <ctime>
#include <fmt/format.h>
#include <limits>

namespace velquin {

namespace {

// Control characters count as blanks too. The cast matters where char is signed: without it, bytes
// from 0x80 up, umlauts included, would be negative and be trimmed away.
bool IsBlank(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}

// Works on ASCII only and without the C locale, so bytes from 0x80 up pass unchanged.
char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
}
char AsciiUpper(char c) {
    return (c >= 'a' && c <= 'z') ? char(c - 32) : c;
}

// Windows-1252 letters outside ASCII that have a case partner.
unsigned char AnsiUpperByte(unsigned char c) {
    if (c >= 'a' && c <= 'z') return c - 32;
    // Upper and lower case lie 32 apart here, so 0xE4 (ä) becomes 0xC4 (Ä). 0xF7 is the division
    // sign and has no partner; 0xDF (ß) lies below the range and stays as it is.
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 32;
    if (c == 0x9A || c == 0x9C || c == 0x9E) return c - 16; // š œ ž
    // The one pair with an irregular distance, hence its own case here and in AnsiLowerByte.
    if (c == 0xFF) return 0x9F;                             // ÿ
    return c;
}
unsigned char AnsiLowerByte(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c + 32;
    // Mirror of the range in AnsiUpperByte; 0xD7 is the multiplication sign and must stay. Change
    // both functions together, or a letter will no longer survive the way up and back.
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 32;
    if (c == 0x8A || c == 0x8C || c == 0x8E) return c + 16;
    if (c == 0x9F) return 0xFF;
    return c;
}

const std::array<const char*, 12> kShortMonthNames = {"Jan", "Feb", "Mrz", "Apr", "Mai", "Jun",
                                                      "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};
const std::array<const char*, 12> kLongMonthNames = {
    "Januar", "Februar", "März"_cp1252, "April",   "Mai",      "Juni",
    "Juli",   "August",  "September",   "Oktober", "November", "Dezember"};
// Sunday comes first because the tables are indexed with DayOfWeek() - 1, which is 0 for Sunday.
const std::array<const char*, 7> kShortDayNames = {"So", "Mo", "Di", "Mi", "Do", "Fr", "Sa"};
const std::array<const char*, 7> kLongDayNames = {"Sonntag",    "Montag",  "Dienstag", "Mittwoch",
                                                  "Donnerstag", "Freitag", "Samstag"};

constexpr double kMSecsPerDay = 86400000.0;

// Days from 0000-03-01 based civil calendar (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, so January and February belong to the year before. The leap
    // day then falls at the end of the year and doesn't shift the other months.
    y -= m <= 2;
    // Integer division rounds toward zero; taking 399 off first makes it round down for negative
    // years, which keeps yoe within 0 to 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Day of the March-based year, from 0. The factor 153/5 reproduces the 31 and 30 day pattern
    // of the months: January 1st gives (153 * 10 + 2) / 5 + 1 - 1 = 306.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // A 400 year era has 146097 days. The last constant moves the zero to 1970-01-01: there era is
    // 4 and doe 135080, and 584388 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Inverse of DaysFromCivil: undoes the shift, splits off the era, then the year, and last the
// month and day. Both must keep the same constants.
void CivilFromDays(std::int64_t z, int& y, int& m, int& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days before dividing by 365. On the last day of an era, 146096, this is
    // (146096 - 100 + 4 - 1) / 365 = 399; without the correction it would give 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t yy = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Month counted from March as 0. Day 306 gives 1532 / 153 = 10, which the lines below turn
    // into month 1, day 1.
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February close the March-based year, so the calendar year is one higher.
    y = static_cast<int>(yy + (m <= 2));
}

// Day 0 of a TDateTime on the 1970 scale of DaysFromCivil, which is -25569. It is subtracted when
// encoding and added back when decoding.
const std::int64_t kEpochDays = DaysFromCivil(1899, 12, 30);

// The month must be 1 to 12, as it indexes the table unchecked; TryEncodeDate tests the month
// before it calls this.
int DaysInMonth(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

// Pads with zeros on the left but never cuts: 7 with two digits gives "07", while 2024 stays
// "2024". A caller that wants a two-digit year has to reduce it first.
void AppendNumber(std::string& out, int v, int digits) {
    auto s = std::to_string(v);
    if (static_cast<int>(s.size()) < digits) out.append(digits - s.size(), '0');
    out += s;
}

// --- number text parsing ---------------------------------------------------

// Parses "[blanks][sign]digits[sep digits][(E|e)[sign]digits][blanks]" with the
// given decimal separator.
bool ParseFloat(std::string_view s, char decimalSep, double& out) {
    size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b]))
        ++b;
    while (e > b && IsBlank(s[e - 1]))
        --e;
    if (b == e) return false;
    // The number is rebuilt with '.' as its point because std::from_chars knows no other, whatever
    // the settings say: with ',' as separator, "1,5" is handed on as "1.5".
    std::string buf;
    buf.reserve(e - b);
    size_t i = b;
    if (s[i] == '+' || s[i] == '-') buf += s[i++];
    bool digits = false, point = false;
    for (; i < e; ++i) {
        char c = s[i];
        if (c >= '0' && c <= '9') {
            buf += c;
            digits = true;
        } else if (c == decimalSep && !point) {
            buf += '.';
            point = true;
        } else {
            // Ends the mantissa at the first other character, a second decimal separator or a
            // thousands separator included. Unless an exponent follows, the check that i reached e
            // then refuses the text.
            break;
        }
    }
    // At least one digit is required before or after the separator, so "5," and ",5" pass but ","
    // alone doesn't. Words such as "inf" and "nan", which std::from_chars would accept, stop here
    // as well.
    if (!digits) return false;
    if (i < e && (s[i] == 'e' || s[i] == 'E')) {
        buf += 'e';
        ++i;
        if (i < e && (s[i] == '+' || s[i] == '-')) buf += s[i++];
        bool expDigits = false;
        for (; i < e && s[i] >= '0' && s[i] <= '9'; ++i) {
            buf += s[i];
            expDigits = true;
        }
        // An "E" without digits makes the whole text invalid; "1E" is not read as 1.
        if (!expDigits) return false;
    }
    if (i != e) return false;
    const char* first = buf.data();
    // std::from_chars accepts a leading minus but no plus.
    if (*first == '+') ++first;
    auto [ptr, ec] = std::from_chars(first, buf.data() + buf.size(), out);
    if (ec == std::errc::result_out_of_range) return false;
    return ec == std::errc() && ptr == buf.data() + buf.size();
}

// Decimal digits of |v| rounded to `precision` significant digits, trailing
// zeros removed; `exponent` is the position of the decimal point (digits
// before it). v must be finite and not 0.
void SignificantDigits(double v, int precision, std::string& digits, int& exponent) {
    char buf[64];
    // Scientific form has one digit before the point, so precision - 1 decimals give `precision`
    // digits in total. 1234.5 with 15 becomes "1.23450000000000e+03", which leaves digits "12345"
    // and exponent 4.
    auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific,
                             precision - 1);
    std::string_view t(buf, static_cast<size_t>(res.ptr - buf));
    const size_t ePos = t.find('e');
    digits.clear();
    for (char c : t.substr(0, ePos))
        if (c != '.') digits += c;
    int e10 = 0;
    // Steps over the plus of "e+03", since std::from_chars would fail on it and leave e10 at 0.
    std::from_chars(t.data() + ePos + 1 + (t[ePos + 1] == '+'), t.data() + t.size(), e10);
    exponent = e10 + 1;
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
}

// Expects bare digits without a sign. A separator goes in wherever a multiple of three digits
// remains: for "1234567" before index 1 (6 left) and index 4 (3 left). A separator of 0 switches
// grouping off.
std::string GroupThousands(std::string_view intDigits, char sep) {
    if (sep == 0) return std::string(intDigits);
    std::string out;
    const size_t n = intDigits.size();
    for (size_t i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0) out += sep;
        out += intDigits[i];
    }
    return out;
}

// --- date scanning -----------------------------------------------------------

enum class DateOrder { MDY, DMY, YMD };

// The first d, m or y in the pattern decides, so "dd.mm.yyyy" gives DMY. A pattern with none of
// them counts as MDY.
DateOrder GetDateOrder(std::string_view fmt) {
    for (char c : fmt) {
        switch (AsciiUpper(c)) {
        case 'D':
            return DateOrder::DMY;
        case 'Y':
            return DateOrder::YMD;
        case 'M':
            return DateOrder::MDY;
        default:
            break;
        }
    }
    return DateOrder::MDY;
}

// Cursor over one text. Each method skips spaces first and moves past what it matched; on a
// mismatch only those spaces are consumed, so the caller can try something else at the same place.
struct Scanner {
    std::string_view s;
    size_t pos = 0;

    void SkipBlanks() {
        while (pos < s.size() && s[pos] == ' ')
            ++pos;
    }
    bool Number(int& value, int& digits) {
        SkipBlanks();
        size_t start = pos;
        long long v = 0;
        // Stops after nine digits, which keeps the value within int. Further digits stay in the
        // text and make the next step fail.
        while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9' && pos - start < 9)
            v = v * 10 + (s[pos++] - '0');
        // The digit count goes back to the caller because ScanDate must tell "24" from "0024".
        digits = static_cast<int>(pos - start);
        if (digits == 0) return false;
        value = static_cast<int>(v);
        return true;
    }
    bool Char(char c) {
        SkipBlanks();
        // A separator set to 0 means there is none and never matches.
        if (c != 0 && pos < s.size() && s[pos] == c) {
            ++pos;
            return true;
        }
        return false;
    }
    bool Text(std::string_view t) {
        SkipBlanks();
        if (t.empty() || s.size() - pos < t.size()) return false;
        for (size_t i = 0; i < t.size(); ++i)
            if (AsciiUpper(s[pos + i]) != AsciiUpper(t[i])) return false;
        pos += t.size();
        return true;
    }
    bool AtEnd() {
        SkipBlanks();
        return pos >= s.size();
    }
};

// Reads two or three numbers in the order of ShortDateFormat. Text after the date is left to the
// caller, which is how a time can follow.
bool ScanDate(Scanner& sc, TDateTime& out) {
    const auto& fs = FormatSettings;
    const DateOrder order = GetDateOrder(fs.ShortDateFormat);
    int n1 = 0, n2 = 0, n3 = 0, l1 = 0, l2 = 0, l3 = 0;
    if (!sc.Number(n1, l1) || !sc.Char(fs.DateSeparator) || !sc.Number(n2, l2)) return false;
    int y = 0, m = 0, d = 0, yearLen = 0;
    // A separator after the second number makes the third one compulsory. Without it, the year is
    // taken from today's date and only day and month are read.
    if (sc.Char(fs.DateSeparator)) {
        if (!sc.Number(n3, l3)) return false;
        switch (order) {
        case DateOrder::MDY:
            y = n3, yearLen = l3, m = n1, d = n2;
            break;
        case DateOrder::DMY:
            y = n3, yearLen = l3, m = n2, d = n1;
            break;
        case DateOrder::YMD:
            y = n1, yearLen = l1, m = n2, d = n3;
            break;
        }
        // Places a year of one or two digits in the hundred years that start at base. With the
        // year 2024 and a window of 50, base is 1974: 80 becomes 1980, while 30 first becomes 1930
        // and then 2030. With a window of 0 the year stays in the current century.
        if (yearLen <= 2) {
            int cur = 0, dummy1 = 0, dummy2 = 0;
            DecodeDate(Now(), cur, dummy1, dummy2);
            const int base = cur - fs.TwoDigitYearCenturyWindow;
            y += base / 100 * 100;
            if (fs.TwoDigitYearCenturyWindow > 0 && y < base) y += 100;
        }
    } else {
        int dummy1 = 0, dummy2 = 0;
        DecodeDate(Now(), y, dummy1, dummy2);
        if (order == DateOrder::DMY)
            d = n1, m = n2;
        else
            m = n1, d = n2;
    }
    // A trailing date separator is allowed ("1.2.2024.").
    sc.Char(fs.DateSeparator);
    // The range check happens here, so an impossible day such as 31.2. fails instead of rolling
    // over into March.
    return TryEncodeDate(y, m, d, out);
}

// Only the hour is required; minutes, seconds and milliseconds each need the part before them. A
// separator that was read must be followed by a number, so "12:" is refused.
bool ScanTime(Scanner& sc, TDateTime& out) {
    const auto& fs = FormatSettings;
    int h = 0, n = 0, s = 0, ms = 0, len = 0;
    if (!sc.Number(h, len)) return false;
    if (sc.Char(fs.TimeSeparator)) {
        if (!sc.Number(n, len)) return false;
        if (sc.Char(fs.TimeSeparator)) {
            if (!sc.Number(s, len)) return false;
            if (sc.Char(fs.DecimalSeparator) && !sc.Number(ms, len)) return false;
        }
    }
    int pm = -1;
    // The English markers are tried in addition to the configured ones. An empty setting is
    // skipped, as there is nothing to look for.
    if (sc.Text("AM") || (!fs.TimeAMString.empty() && sc.Text(fs.TimeAMString)))
        pm = 0;
    else if (sc.Text("PM") || (!fs.TimePMString.empty() && sc.Text(fs.TimePMString)))
        pm = 1;
    if (pm >= 0) {
        // With a marker the hour must be 1 to 12. 12 becomes 0 first, so that 12 AM gives 0 and 12
        // PM gives 12.
        if (h == 0 || h > 12) return false;
        if (h == 12) h = 0;
        if (pm == 1) h += 12;
    }
    return TryEncodeTime(h, n, s, ms, out);
}

// The pattern is chosen at run time, so fmt can't check it while compiling; it needs exactly the
// one placeholder that text fills.
[[noreturn]] void Fail(const char* pattern, std::string_view text) {
    throw Error(fmt::format(fmt::runtime(pattern), text));
}

} // namespace

// --- texts -----------------------------------------------------------------

std::string Trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b]))
        ++b;
    while (e > b && IsBlank(s[e - 1]))
        --e;
    return std::string(s.substr(b, e - b));
}

std::string TrimLeft(std::string_view s) {
    size_t b = 0;
    while (b < s.size() && IsBlank(s[b]))
        ++b;
    return std::string(s.substr(b));
}

std::string TrimRight(std::string_view s) {
    size_t e = s.size();
    while (e > 0 && IsBlank(s[e - 1]))
        --e;
    return std::string(s.substr(0, e));
}

std::string UpperCase(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = AsciiUpper(c);
    return out;
}

std::string LowerCase(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = AsciiLower(c);
    return out;
}

// Maps byte by byte and therefore expects Windows-1252 text. UTF-8 input would have the bytes of
// its multi-byte characters altered.
std::string AnsiUpperCase(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(AnsiUpperByte(static_cast<unsigned char>(c)));
    return out;
}

std::string AnsiLowerCase(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(AnsiLowerByte(static_cast<unsigned char>(c)));
    return out;
}

// Ignores case for ASCII letters only: "Ä" and "ä" count as different. TStringList::IndexOf relies
// on this comparison.
bool SameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
    return true;
}

std::string StringReplaceAll(std::string_view s, std::string_view from, std::string_view to) {
    // An empty search text would be found at every position without moving pos on, and the loop
    // would not end.
    if (from.empty()) return std::string(s);
    std::string out;
    size_t pos = 0;
    // Continues behind the match in the source, so inserted text is not searched again and matches
    // don't overlap: "aa" to "b" turns "aaa" into "ba".
    for (size_t hit; (hit = s.find(from, pos)) != std::string_view::npos; pos = hit + from.size()) {
        out.append(s.substr(pos, hit - pos));
        out.append(to);
    }
    out.append(s.substr(pos));
    return out;
}

// --- numbers ---------------------------------------------------------------

std::string IntToStr(std::int64_t v) {
    return std::to_string(v);
}

// Accepts leading spaces, a sign and a hex prefix of "$" or "0x", so "$FF" gives 255 and "-0x10"
// gives -16. Trailing characters, spaces included, make it fail. v is written only on success.
bool TryStrToInt64(std::string_view s, std::int64_t& v) {
    size_t i = 0;
    while (i < s.size() && s[i] == ' ')
        ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
    int base = 10;
    if (i < s.size() && s[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i >= s.size()) return false;
    std::uint64_t mag = 0;
    // Read as an unsigned magnitude, which also refuses a second sign as in "--5".
    auto [ptr, ec] = std::from_chars(s.data() + i, s.data() + s.size(), mag, base);
    if (ec != std::errc() || ptr != s.data() + s.size()) return false;
    // The negative side reaches one further: a magnitude of 9223372036854775808 is valid only with
    // a minus.
    const std::uint64_t limit = neg ? std::uint64_t(std::numeric_limits<std::int64_t>::max()) + 1
                                    : std::uint64_t(std::numeric_limits<std::int64_t>::max());
    if (mag > limit) return false;
    // Negated while still unsigned, because the magnitude of the smallest value doesn't fit a
    // signed 64-bit number.
    v = neg ? static_cast<std::int64_t>(0 - mag) : static_cast<std::int64_t>(mag);
    return true;
}

std::int64_t StrToInt64(std::string_view s) {
    std::int64_t v = 0;
    if (!TryStrToInt64(s, v)) Fail("'{}' ist kein gültiger Integerwert"_cp1252, s);
    return v;
}

// Parses with 64 bits and then narrows, so a value beyond int is refused rather than wrapped:
// "$FFFFFFFF" is 4294967295 and fails.
bool TryStrToInt(std::string_view s, int& v) {
    std::int64_t w = 0;
    if (!TryStrToInt64(s, w) || w < std::numeric_limits<int>::min() ||
        w > std::numeric_limits<int>::max())
        return false;
    v = static_cast<int>(w);
    return true;
}

int StrToInt(std::string_view s) {
    int v = 0;
    if (!TryStrToInt(s, v)) Fail("'{}' ist kein gültiger Integerwert"_cp1252, s);
    return v;
}

// Gives the shortest text for at most 15 significant digits, without grouping. Zero is handled
// before SignificantDigits, which requires a finite value other than 0.
std::string FloatToStr(double v) {
    if (std::isnan(v)) return "NAN";
    if (std::isinf(v)) return v < 0 ? "-INF" : "INF";
    if (v == 0) return "0";
    std::string digits;
    int exponent = 0;
    SignificantDigits(v, 15, digits, exponent);
    const char dec = FormatSettings.DecimalSeparator;
    std::string out = v < 0 ? "-" : "";
    // Plain notation covers exponents from -3 to 15: 0.00012 has exponent -3 and is written out,
    // 0.000012 has -4 and becomes 1.2E-5. One is taken off because the mantissa keeps one digit
    // before the separator.
    if (exponent > 15 || exponent < -3) {
        out += digits[0];
        if (digits.size() > 1) {
            if (dec) out += dec;
            out.append(digits, 1);
        }
        out += 'E';
        out += std::to_string(exponent - 1);
        return out;
    }
    // Below 1 the zeros after the separator come from the exponent: 0.05 has digits "5" and
    // exponent -1, hence one zero.
    if (exponent <= 0) {
        out += '0';
        if (dec) out += dec;
        out.append(static_cast<size_t>(-exponent), '0');
        out += digits;
        return out;
    }
    // A whole number whose trailing zeros were stripped gets them back: 1200 arrives as "12" with
    // exponent 4.
    if (static_cast<int>(digits.size()) <= exponent) {
        out += digits;
        out.append(static_cast<size_t>(exponent) - digits.size(), '0');
        return out;
    }
    out.append(digits, 0, static_cast<size_t>(exponent));
    if (dec) out += dec;
    out.append(digits, static_cast<size_t>(exponent));
    return out;
}

std::string FloatToStrFixed(double v, int decimals, bool thousands) {
    if (!std::isfinite(v)) return FloatToStr(v);
    char buf[400];
    auto res =
        std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::fixed, decimals);
    std::string_view t(buf, static_cast<size_t>(res.ptr - buf));
    const size_t point = t.find('.');
    std::string_view intPart = t.substr(0, point);
    // Keeps a minus off a value that rounds to zero, so -0.001 with two decimals gives "0.00".
    const bool allZero = t.find_first_not_of("0.") == std::string_view::npos;
    std::string out = (v < 0 && !allZero) ? "-" : "";
    out += thousands ? GroupThousands(intPart, FormatSettings.ThousandSeparator)
                     : std::string(intPart);
    if (point != std::string_view::npos) {
        if (FormatSettings.DecimalSeparator) out += FormatSettings.DecimalSeparator;
        out += t.substr(point + 1);
    }
    return out;
}

std::string CurrToStrF(double v) {
    const auto& fs = FormatSettings;
    // Formats the amount without its sign, because the patterns below place the minus or the
    // brackets themselves.
    std::string n = FloatToStrFixed(std::fabs(v), fs.CurrencyDecimals, true);
    const std::string& c = fs.CurrencyString;
    // Judged by the rounded text: -0.001 with two decimals counts as zero and takes the positive
    // layout.
    const bool negative = v < 0 && n.find_first_not_of("0.,") != std::string::npos;
    if (!negative) {
        switch (fs.CurrencyFormat) {
        case 0:
            return c + n;
        case 1:
            return n + c;
        case 2:
            return c + " " + n;
        default:
            return n + " " + c;
        }
    }
    // Each number stands for one arrangement of sign, currency text and amount; 8 and values
    // outside the list take the default, such as "-5 EUR".
    switch (fs.NegCurrFormat) {
    case 0:
        return "(" + c + n + ")";
    case 1:
        return "-" + c + n;
    case 2:
        return c + "-" + n;
    case 3:
        return c + n + "-";
    case 4:
        return "(" + n + c + ")";
    case 5:
        return "-" + n + c;
    case 6:
        return n + "-" + c;
    case 7:
        return n + c + "-";
    case 9:
        return "-" + c + " " + n;
    case 10:
        return n + " " + c + "-";
    case 11:
        return c + " " + n + "-";
    case 12:
        return c + " -" + n;
    case 13:
        return n + "- " + c;
    case 14:
        return "(" + c + " " + n + ")";
    case 15:
        return "(" + n + " " + c + ")";
    default:
        return "-" + n + " " + c;
    }
}

// Works in three passes: choose the section for the sign of v, count its placeholders to round and
// pad the digits, then walk the section again to put the literals around the number. Quoted text
// is skipped in the first two passes and copied without its quotes in the third.
std::string FormatFloat(std::string_view format, double v) {
    // Pick the section: positive;negative;zero.
    std::string_view sections[3];
    int count = 0;
    {
        size_t start = 0;
        char quote = 0;
        // Runs one step past the end so that the last section is closed like one ending in ';'. A
        // semicolon within quotes doesn't split, and sections after the third are ignored.
        for (size_t i = 0; i <= format.size(); ++i) {
            if (i < format.size() && quote) {
                if (format[i] == quote) quote = 0;
                continue;
            }
            if (i < format.size() && (format[i] == '"' || format[i] == '\'')) {
                quote = format[i];
                continue;
            }
            if (i == format.size() || format[i] == ';') {
                if (count < 3) sections[count++] = format.substr(start, i - start);
                start = i + 1;
            }
        }
    }
    std::string_view sec = sections[0];
    bool useNegSection = false;
    // A missing or empty section falls back to the first. Only a real negative section suppresses
    // the automatic minus, so -5 gives "(5)" with "0;(0)".
    if (v < 0 && count >= 2 && !sections[1].empty()) {
        sec = sections[1];
        useNegSection = true;
    } else if (v == 0 && count >= 3 && !sections[2].empty()) {
        sec = sections[2];
    }
    if (sec.empty()) return FloatToStr(v);

    // Analyse the placeholders.
    int intZeros = 0, intPlaces = 0, decZeros = 0, decHashes = 0;
    bool point = false, thousands = false, scientific = false;
    int expDigits = 0;
    bool expPlus = false;
    {
        char quote = 0;
        for (size_t i = 0; i < sec.size(); ++i) {
            char c = sec[i];
            if (quote) {
                if (c == quote) quote = 0;
                continue;
            }
            if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '0' || c == '#') {
                if (point) {
                    (c == '0') ? ++decZeros : ++decHashes;
                } else {
                    ++intPlaces;
                    if (c == '0') ++intZeros;
                }
            } else if (c == '.') {
                point = true;
            } else if (c == ',') {
                thousands = true;
            } else if ((c == 'E' || c == 'e') && i + 1 < sec.size() &&
                       (sec[i + 1] == '+' || sec[i + 1] == '-')) {
                scientific = true;
                expPlus = sec[i + 1] == '+';
                size_t j = i + 2;
                while (j < sec.size() && sec[j] == '0')
                    ++j, ++expDigits;
                // The zeros after E set the least number of exponent digits. Stopping here keeps
                // later characters from counting as mantissa places.
                break;
            }
        }
    }
    const int decimals = decZeros + decHashes;
    double mag = std::fabs(v);
    int exp10 = 0;
    if (scientific && mag != 0) {
        // Scales the number so that its integer part fills the places before the point. 12345 with
        // "0.00E+00" has one place: exp10 is 4, the mantissa is 1.2345 and the result "1.23E+04".
        // Zero is left out because it has no logarithm.
        exp10 = static_cast<int>(std::floor(std::log10(mag))) - (std::max(intPlaces, 1) - 1);
        mag /= std::pow(10.0, exp10);
    }
    char buf[400];
    auto res = std::to_chars(buf, buf + sizeof buf, mag, std::chars_format::fixed, decimals);
    std::string t(buf, static_cast<size_t>(res.ptr - buf));
    std::string intDigits = t.substr(0, t.find('.'));
    std::string decDigits = t.find('.') == std::string::npos ? "" : t.substr(t.find('.') + 1);
    // Rounded to all decimal places first, then zeros that fall on '#' are dropped: 1.5 with
    // "0.0#" goes from "50" to "5".
    while (static_cast<int>(decDigits.size()) > decZeros && !decDigits.empty() &&
           decDigits.back() == '0')
        decDigits.pop_back();
    // Without a '0' before the point a zero integer part disappears, so 0.5 with "#.##" starts
    // with the separator.
    if (intDigits == "0" && intZeros == 0) intDigits.clear();
    while (static_cast<int>(intDigits.size()) < intZeros)
        intDigits.insert(0, "0");
    // Grouping comes after the zero padding, so padded zeros are grouped as well.
    if (thousands) intDigits = GroupThousands(intDigits, FormatSettings.ThousandSeparator);

    // Emit: literals before the first placeholder, number, literals after.
    std::string prefix, suffix;
    bool seenPlaceholder = false;
    {
        char quote = 0;
        for (size_t i = 0; i < sec.size(); ++i) {
            char c = sec[i];
            // The number goes out in one piece where the first placeholder stands; literals
            // between placeholders therefore end up behind it.
            std::string& target = seenPlaceholder ? suffix : prefix;
            if (quote) {
                if (c == quote)
                    quote = 0;
                else
                    target += c;
                continue;
            }
            if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '0' || c == '#' || c == '.' || c == ',') {
                seenPlaceholder = true;
            } else if (scientific && (c == 'E' || c == 'e') && i + 1 < sec.size() &&
                       (sec[i + 1] == '+' || sec[i + 1] == '-')) {
                // Skips the sign and zeros of the exponent pattern, which were already counted and
                // would otherwise land in the suffix.
                i += 1;
                while (i + 1 < sec.size() && sec[i + 1] == '0')
                    ++i;
            } else {
                target += c;
            }
        }
    }
    std::string out;
    // Looks at the rounded digits, so a small negative value shown as zero gets no minus. The
    // minus stands before the prefix: -5 with "$0" gives "-$5".
    const bool negative = v < 0 && !useNegSection &&
                          (intDigits + decDigits).find_first_not_of("0.,") != std::string::npos;
    if (negative) out += '-';
    out += prefix;
    out += intDigits;
    if (!decDigits.empty() && FormatSettings.DecimalSeparator)
        out += FormatSettings.DecimalSeparator + decDigits;
    if (scientific) {
        out += 'E';
        if (exp10 < 0)
            out += '-';
        else if (expPlus)
            out += '+';
        std::string e = std::to_string(std::abs(exp10));
        while (static_cast<int>(e.size()) < expDigits)
            e.insert(0, "0");
        out += e;
    }
    out += suffix;
    return out;
}

bool TryStrToFloat(std::string_view s, double& v) {
    return ParseFloat(s, FormatSettings.DecimalSeparator, v);
}

double StrToFloat(std::string_view s) {
    double v = 0;
    if (!TryStrToFloat(s, v)) Fail("'{}' ist kein gültiger Gleitkommawert"_cp1252, s);
    return v;
}

// --- dates and times ---------------------------------------------------------

bool IsLeapYear(int y) {
    return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0);
}

bool TryEncodeDate(int year, int month, int day, TDateTime& out) {
    // The order matters: the month is checked before DaysInMonth uses it as an index. out stays
    // untouched on failure.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > DaysInMonth(year, month))
        return false;
    // Whole days from 1899-12-30, so that date itself gives 0 and the day before gives -1.
    out = static_cast<double>(
        DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - kEpochDays);
    return true;
}

TDateTime EncodeDate(int year, int month, int day) {
    TDateTime d = 0;
    if (!TryEncodeDate(year, month, day, d))
        throw Error("Ungültiges Argument zum Codieren des Datums"_cp1252);
    return d;
}

bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& out) {
    if (hour < 0 || hour > 23 || min < 0 || min > 59 || sec < 0 || sec > 59 || msec < 0 ||
        msec > 999)
        return false;
    // The largest input, 23:59:59.999, stays below 1, so adding a time never changes the day.
    out = (hour * 3600000.0 + min * 60000.0 + sec * 1000.0 + msec) / kMSecsPerDay;
    return true;
}

TDateTime EncodeTime(int hour, int min, int sec, int msec) {
    TDateTime t = 0;
    if (!TryEncodeTime(hour, min, sec, msec, t))
        throw Error("Ungültiges Argument zum Codieren der Uhrzeit"_cp1252);
    return t;
}

void DecodeDate(TDateTime dt, int& year, int& month, int& day) {
    // Cuts toward zero, because the fraction of a negative date counts away from zero: -1.25 is
    // day -1 at 06:00, not day -2.
    const double days = std::trunc(dt);
    CivilFromDays(static_cast<std::int64_t>(days) + kEpochDays, year, month, day);
}

void DecodeTime(TDateTime dt, int& hour, int& min, int& sec, int& msec) {
    double frac = std::fabs(dt - std::trunc(dt));
    // Rounds to whole milliseconds to absorb the inexact binary fraction; cutting could show one
    // millisecond too few.
    auto ms = static_cast<std::int64_t>(std::llround(frac * kMSecsPerDay));
    // Rounding can reach a full day just before midnight. As DecodeDate has already fixed the
    // date, the time is held at 23:59:59.999 instead of turning into 00:00 of the same day.
    if (ms >= static_cast<std::int64_t>(kMSecsPerDay))
        ms = static_cast<std::int64_t>(kMSecsPerDay) - 1;
    hour = static_cast<int>(ms / 3600000);
    min = static_cast<int>(ms / 60000 % 60);
    sec = static_cast<int>(ms / 1000 % 60);
    msec = static_cast<int>(ms % 1000);
}

int DayOfWeek(TDateTime dt) {
    // 1899-12-30 was a Saturday (7).
    const auto days = static_cast<std::int64_t>(std::trunc(dt));
    // 1 is Sunday, 7 is Saturday. Day 0 gives 6 + 1 = 7; the second modulo lifts the negative
    // remainders of earlier dates into 0 to 6.
    return static_cast<int>(((days + 6) % 7 + 7) % 7) + 1;
}

TDateTime Now() {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    // Local time in whole seconds. tm_sec may be 60 in a leap second, which EncodeTime would
    // reject with an exception, hence the limit of 59.
    return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
           EncodeTime(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59), 0);
}

namespace {

void AppendDateTime(std::string& out, std::string_view f, TDateTime dt, int depth);

bool StartsWithNoCase(std::string_view s, size_t pos, std::string_view t) {
    // pos must not exceed the length, since the unsigned difference would wrap around.
    if (s.size() - pos < t.size()) return false;
    for (size_t i = 0; i < t.size(); ++i)
        if (AsciiUpper(s[pos + i]) != AsciiUpper(t[i])) return false;
    return true;
}

// Whether an am/pm marker follows in the rest of the format (outside quotes).
bool HasAmPm(std::string_view f, size_t from) {
    char quote = 0;
    for (size_t i = from; i < f.size(); ++i) {
        if (quote) {
            if (f[i] == quote) quote = 0;
            continue;
        }
        if (f[i] == '"' || f[i] == '\'')
            quote = f[i];
        else if (StartsWithNoCase(f, i, "am/pm") || StartsWithNoCase(f, i, "a/p") ||
                 StartsWithNoCase(f, i, "ampm"))
            return true;
    }
    return false;
}

void AppendDateTime(std::string& out, std::string_view f, TDateTime dt, int depth) {
    // The C, T and long D tokens expand patterns from FormatSettings, which may contain such
    // tokens themselves. The limit ends a pattern that refers to itself.
    if (depth > 2) return;
    const auto& fs = FormatSettings;
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
    DecodeDate(dt, y, mo, d);
    DecodeTime(dt, h, mi, s, ms);
    char last = 0;
    size_t i = 0;
    while (i < f.size()) {
        char c = f[i];
        char token = AsciiUpper(c);
        // Counts the repeats of a letter in either case and moves i behind them. Every branch has
        // to advance i, or the loop stands still.
        auto run = [&](char letter) {
            size_t n = 0;
            while (i + n < f.size() && AsciiUpper(f[i + n]) == letter)
                ++n;
            i += n;
            return static_cast<int>(n);
        };
        if (token >= 'A' && token <= 'Z') {
            // M means minutes when the last letter token was H: "hh:mm" shows minutes, "dd.mm" the
            // month. Only letters update `last`, so the ':' between doesn't break the link.
            if (token == 'M' && last == 'H') token = 'N';
            last = token;
        }
        switch (token) {
        case 'Y': {
            int n = run('Y');
            if (n <= 2)
                AppendNumber(out, y % 100, 2);
            else
                AppendNumber(out, y, 4);
            break;
        }
        case 'M': {
            int n = run('M');
            if (n == 1)
                AppendNumber(out, mo, 1);
            else if (n == 2)
                AppendNumber(out, mo, 2);
            else if (n == 3)
                out += kShortMonthNames[mo - 1];
            else
                out += kLongMonthNames[mo - 1];
            break;
        }
        case 'D': {
            int n = run('D');
            if (n == 1)
                AppendNumber(out, d, 1);
            else if (n == 2)
                AppendNumber(out, d, 2);
            else if (n == 3)
                out += kShortDayNames[DayOfWeek(dt) - 1];
            else if (n == 4)
                out += kLongDayNames[DayOfWeek(dt) - 1];
            else if (n == 5)
                AppendDateTime(out, fs.ShortDateFormat, dt, depth + 1);
            else
                AppendDateTime(out, fs.LongDateFormat, dt, depth + 1);
            break;
        }
        case 'H': {
            // Must look ahead before run() moves on: a marker later in the same pattern switches
            // the hour to 12-hour form. 15:05 with "h:nn am/pm" gives "3:05 pm", and hour 0 shows
            // as 12.
            const bool twelve = HasAmPm(f, i);
            int n = run('H');
            int hh = h;
            if (twelve) {
                hh = h % 12;
                if (hh == 0) hh = 12;
            }
            AppendNumber(out, hh, n >= 2 ? 2 : 1);
            break;
        }
        case 'N': {
            // The token may be an M read as minutes, so the letter that really stands in the
            // pattern is counted. Counting N there would give 0 and never advance.
            int n = (AsciiUpper(c) == 'M') ? run('M') : run('N');
            AppendNumber(out, mi, n >= 2 ? 2 : 1);
            break;
        }
        case 'S': {
            int n = run('S');
            AppendNumber(out, s, n >= 2 ? 2 : 1);
            break;
        }
        case 'Z': {
            int n = run('Z');
            AppendNumber(out, ms, n >= 3 ? 3 : 1);
            break;
        }
        case 'T': {
            int n = run('T');
            AppendDateTime(out, n == 1 ? fs.ShortTimeFormat : fs.LongTimeFormat, dt, depth + 1);
            break;
        }
        case 'C': {
            run('C');
            AppendDateTime(out, fs.ShortDateFormat, dt, depth + 1);
            // At exactly midnight only the date is written, without a time.
            if (h != 0 || mi != 0 || s != 0 || ms != 0) {
                out += ' ';
                AppendDateTime(out, fs.LongTimeFormat, dt, depth + 1);
            }
            break;
        }
        case 'A': {
            if (StartsWithNoCase(f, i, "am/pm")) {
                out += h >= 12 ? "pm" : "am";
                // The case of the marker follows the first letter in the pattern: "AM/PM" gives
                // "PM", "am/pm" gives "pm".
                if (f[i] == 'A') out = out.substr(0, out.size() - 2) + (h >= 12 ? "PM" : "AM");
                i += 5;
            } else if (StartsWithNoCase(f, i, "a/p")) {
                out += h >= 12 ? (f[i] == 'A' ? 'P' : 'p') : (f[i] == 'A' ? 'A' : 'a');
                i += 3;
            } else if (StartsWithNoCase(f, i, "ampm")) {
                out += h >= 12 ? fs.TimePMString : fs.TimeAMString;
                i += 4;
            } else {
                out += c;
                ++i;
            }
            break;
        }
        case '/':
            if (fs.DateSeparator) out += fs.DateSeparator;
            ++i;
            break;
        case ':':
            if (fs.TimeSeparator) out += fs.TimeSeparator;
            ++i;
            break;
        case '"':
        case '\'': {
            size_t end = f.find(c, i + 1);
            // A quote without a partner takes the rest of the pattern as literal text; i then lies
            // past the end and the loop stops.
            if (end == std::string_view::npos) end = f.size();
            out.append(f.substr(i + 1, end - i - 1));
            i = end + 1;
            break;
        }
        default:
            out += c;
            ++i;
            break;
        }
    }
}

} // namespace

std::string FormatDateTime(std::string_view format, TDateTime dt) {
    std::string out;
    AppendDateTime(out, format.empty() ? std::string_view("c") : format, dt, 0);
    return out;
}

std::string DateToStr(TDateTime dt) {
    return FormatDateTime(FormatSettings.ShortDateFormat, dt);
}
std::string TimeToStr(TDateTime dt) {
    return FormatDateTime(FormatSettings.LongTimeFormat, dt);
}
std::string DateTimeToStr(TDateTime dt) {
    return FormatDateTime("c", dt);
}

bool TryStrToDate(std::string_view s, TDateTime& v) {
    Scanner sc{s};
    // The rest must be blank. v counts only if the result is true, as ScanDate has already written
    // it when leftover text is found.
    return ScanDate(sc, v) && sc.AtEnd();
}

bool TryStrToTime(std::string_view s, TDateTime& v) {
    Scanner sc{s};
    return ScanTime(sc, v) && sc.AtEnd();
}

bool TryStrToDateTime(std::string_view s, TDateTime& v) {
    Scanner sc{s};
    TDateTime date = 0, time = 0;
    const size_t start = sc.pos;
    if (!ScanDate(sc, date)) {
        // A failed date has moved the cursor, so "12:30" must be read again from the start as a
        // time alone; v then holds just the fraction.
        sc.pos = start;
        if (!ScanTime(sc, time) || !sc.AtEnd()) return false;
        v = time;
        return true;
    }
    if (!sc.AtEnd() && !ScanTime(sc, time)) return false;
    if (!sc.AtEnd()) return false;
    // Before day 0 the time is subtracted, matching DecodeTime, which takes the fraction without
    // its sign: day -1 at 06:00 is -1.25.
    v = date < 0 ? date - time : date + time;
    return true;
}

TDateTime StrToDate(std::string_view s) {
    TDateTime v = 0;
    if (!TryStrToDate(s, v)) Fail("'{}' ist kein gültiges Datum"_cp1252, s);
    return v;
}

TDateTime StrToTime(std::string_view s) {
    TDateTime v = 0;
    if (!TryStrToTime(s, v)) Fail("'{}' ist keine gültige Zeit"_cp1252, s);
    return v;
}

TDateTime StrToDateTime(std::string_view s) {
    TDateTime v = 0;
    if (!TryStrToDateTime(s, v)) Fail("'{}' ist kein gültiges Datum mit Uhrzeit"_cp1252, s);
    return v;
}

} // namespace velquin
