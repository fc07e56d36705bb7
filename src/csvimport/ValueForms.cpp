/*
 * Reads numbers, dates and times in MySQL's or German notation, rewrites them in MySQL's form and
 * works out from a file's values which type each column can have. The readers check a text and
 * build the new form in one pass, and CanonicalValue picks the reader for a requested kind.
 * Inference feeds each record's values through the same readers and only strikes out candidate
 * types, so the order of the records does not matter. What survives is written as a type name and
 * parsed by ParseTypeList.
 */
#include "csvimport/ValueForms.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <fmt/format.h>
#include <limits>

namespace velquin {

namespace {

// Spreadsheets and SPSS hold numbers as doubles: more digits than these are
// an id, not a number.
constexpr int kMostDigits = 15;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool Digits(std::string_view s, std::size_t least, std::size_t most) {
    return s.size() >= least && s.size() <= most && std::all_of(s.begin(), s.end(), IsDigit);
}

// Expects text that Digits has accepted; callers pass four digits at most, so the conversion can't
// overflow and its result code is not looked at.
int ValueOf(std::string_view digits) {
    int v = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), v);
    return v;
}

// "-0012.50" gives whole 4, scale 2 and leadingZero; "0.5" has no leading zero, as a single 0
// before the mark is normal.
struct NumberShape {
    int whole = 0; // digits before the fraction
    int scale = 0; // digits after it
    bool leadingZero = false;
};

// A number into out as MySQL writes it: "-1234.56".
bool ReadNumber(std::string_view text, bool decimalComma, std::string& out, NumberShape& shape) {
    const char group = decimalComma ? '.' : '\0';
    const char mark = decimalComma ? ',' : '.';
    out.clear();
    if (!text.empty() && text.front() == '-') {
        out += '-';
        text.remove_prefix(1);
    }
    const std::size_t markAt = text.find(mark);
    std::string_view whole = text.substr(0, markAt);
    if (group && whole.find(group) != std::string_view::npos) {
        // Groups of three after a first of one to three digits.
        std::size_t first = whole.find(group);
        if (first == 0 || first > 3) return false;
        // Steps from one group mark to the next: in "12.345.678" the marks are at 2 and 6, and 6 +
        // 4 = 10 is exactly the size. "1.23" fails because its last group is short.
        for (std::size_t at = first; at < whole.size(); at += 4)
            if (whole[at] != group || at + 4 > whole.size() ||
                !Digits(whole.substr(at + 1, 3), 3, 3))
                return false;
        if (!Digits(whole.substr(0, first), 1, 3)) return false;
        for (const char c : whole)
            if (c != group) out += c;
    } else {
        if (!Digits(whole, 1, std::string_view::npos)) return false;
        out += whole;
    }
    shape.whole = static_cast<int>(out.size() - (out.front() == '-' ? 1 : 0));
    shape.leadingZero =
        shape.whole > 1 && out[out.size() - static_cast<std::size_t>(shape.whole)] == '0';
    shape.scale = 0;
    if (markAt == std::string_view::npos) return true;
    const std::string_view fraction = text.substr(markAt + 1);
    if (!Digits(fraction, 1, std::string_view::npos)) return false;
    out += '.';
    out += fraction;
    shape.scale = static_cast<int>(fraction.size());
    return true;
}

// "2024-01-31" or "31.01.2024" (also "1.2.2024") as "2024-01-31".
bool ReadDate(std::string_view text, std::string& out) {
    // Appends to out without clearing it, as ReadTime does, so that CanonicalValue can join a date
    // and a time in one string.
    int y = 0, m = 0, d = 0;
    if (text.size() == 10 && text[4] == '-' && text[7] == '-') {
        if (!Digits(text.substr(0, 4), 4, 4) || !Digits(text.substr(5, 2), 2, 2) ||
            !Digits(text.substr(8, 2), 2, 2))
            return false;
        y = ValueOf(text.substr(0, 4));
        m = ValueOf(text.substr(5, 2));
        d = ValueOf(text.substr(8, 2));
        // MySQL's zero date stays as it is: it loads as NULL.
        if (y == 0 && m == 0 && d == 0) {
            // Accepted ahead of the range check below, which would refuse month 0.
            out += text;
            return true;
        }
    } else {
        const std::size_t first = text.find('.');
        const std::size_t second =
            first == std::string_view::npos ? first : text.find('.', first + 1);
        if (second == std::string_view::npos) return false;
        const std::string_view day = text.substr(0, first);
        const std::string_view month = text.substr(first + 1, second - first - 1);
        const std::string_view year = text.substr(second + 1);
        if (!Digits(day, 1, 2) || !Digits(month, 1, 2) || !Digits(year, 4, 4)) return false;
        y = ValueOf(year);
        m = ValueOf(month);
        d = ValueOf(day);
    }
    if (m < 1 || m > 12 || d < 1 || d > 31) return false;
    out += fmt::format("{:04}-{:02}-{:02}", y, m, d);
    return true;
}

// "13:45", "13:45:00", "838:59:59.5" as "13:45:00"; a day's time
// (dayTime) has at most 23 hours.
bool ReadTime(std::string_view text, bool dayTime, std::string& out) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) return false;
    const std::string_view hours = text.substr(0, colon);
    std::string_view rest = text.substr(colon + 1);
    const std::string_view minutes = rest.substr(0, 2);
    rest.remove_prefix(minutes.size());
    // Seconds may be missing, so "9:05" becomes "09:05:00". A fraction keeps its point and its
    // digits as written.
    std::string_view seconds = "00", fraction;
    if (!rest.empty()) {
        if (rest.front() != ':') return false;
        seconds = rest.substr(1, 2);
        fraction = rest.substr(1 + seconds.size());
        if (!fraction.empty() && (fraction.front() != '.' || !Digits(fraction.substr(1), 1, 9)))
            return false;
    }
    if (!Digits(hours, 1, 3) || !Digits(minutes, 2, 2) || !Digits(seconds, 2, 2) ||
        ValueOf(minutes) > 59 || ValueOf(seconds) > 59 || (dayTime && ValueOf(hours) > 23))
        return false;
    if (hours.size() == 1) out += '0';
    out += hours;
    out += ':';
    out += minutes;
    out += ':';
    out += seconds;
    out += fraction;
    return true;
}

bool FitsInt(std::string_view canonical) {
    std::int64_t v = 0;
    const auto [end, ec] =
        std::from_chars(canonical.data(), canonical.data() + canonical.size(), v);
    // The error code matters for numbers beyond int64, where v stays 0 and would seem to fit.
    return ec == std::errc() && v >= std::numeric_limits<std::int32_t>::min() &&
           v <= std::numeric_limits<std::int32_t>::max();
}

} // namespace

// The result is text itself when it already has MySQL's form, otherwise a view into out that lasts
// until out changes. Since out is cleared first, text must not point into it. After a failure out
// may hold part of a value.
std::optional<std::string_view> CanonicalValue(TValueKind kind, std::string_view text,
                                               bool decimalComma, std::string& out) {
    out.clear();
    NumberShape shape;
    bool ok = false;
    switch (kind) {
    case TValueKind::Integer:
        ok = ReadNumber(text, decimalComma, out, shape) && shape.scale == 0;
        break;
    case TValueKind::Decimal:
        ok = ReadNumber(text, decimalComma, out, shape);
        break;
    case TValueKind::Date:
        ok = ReadDate(text, out);
        break;
    case TValueKind::Time:
        ok = ReadTime(text, false, out);
        break;
    case TValueKind::DateTime: {
        const std::size_t between = text.find_first_of(" T");
        ok = between != std::string_view::npos && ReadDate(text.substr(0, between), out);
        if (ok) out += ' ';
        // The guard on ok also keeps a text without a separator away from substr, where npos + 1
        // would wrap to 0 and read the whole text as a time.
        ok = ok && ReadTime(text.substr(between + 1), true, out);
        break;
    }
    }
    if (!ok) return std::nullopt;
    return out == text ? text : std::string_view(out);
}

bool ReadsOtherForms(const TCsvDialect& dialect) {
    return dialect.Form == TCsvForm::Rfc4180 || dialect.DecimalComma;
}

bool TTypeInference::Reads(TValueKind kind, std::string_view value) {
    // Comparing addresses is enough, because CanonicalValue returns the caller's own bytes only
    // for an unchanged value. This overwrites scratch_, so AddValue finishes with the number there
    // before calling it.
    const auto canonical = CanonicalValue(kind, value, decimalComma_, scratch_);
    // In MySQL's forms alone a value is its own canonical form.
    return canonical && (otherForms_ || canonical->data() == value.data());
}

// Empty values say nothing about the type and are passed over. Once a column is text it stays
// text, and further values are not examined.
void TTypeInference::AddValue(Column& column, std::string_view value) {
    if (value.empty() || column.text) return;
    column.seen = true;
    NumberShape shape;
    if ((column.integer || column.decimal) && ReadNumber(value, decimalComma_, scratch_, shape) &&
        (otherForms_ || scratch_ == value)) {
        // "007" would lose its zeros as a number, and 16 digits are more than a double surely
        // holds.
        if (shape.leadingZero || shape.whole + shape.scale > kMostDigits) column.text = true;
        if (shape.scale > 0) column.integer = false;
        if (shape.scale == 0 && !FitsInt(scratch_)) column.wide = true;
        // The two maxima may come from different values: "1234.5" and "1.25" give whole 4 and
        // scale 2, hence decimal(6,2), which has room for both.
        column.whole = std::max(column.whole, shape.whole);
        column.scale = std::max(column.scale, shape.scale);
    } else {
        column.integer = column.decimal = false;
    }
    column.date = column.date && Reads(TValueKind::Date, value);
    column.dateTime = column.dateTime && Reads(TValueKind::DateTime, value);
    column.time = column.time && Reads(TValueKind::Time, value);
    if (!column.integer && !column.decimal && !column.date && !column.dateTime && !column.time)
        column.text = true;
}

void TTypeInference::Add(const std::vector<std::string_view>& values) {
    if (columns_.size() < values.size()) columns_.resize(values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        AddValue(columns_[i], values[i]);
}

std::vector<TResultColumn> TTypeInference::Columns(std::size_t count) const {
    std::vector<TResultColumn> columns;
    for (std::size_t i = 0; i < count; ++i) {
        const Column c = i < columns_.size() ? columns_[i] : Column{};
        // Integer is asked before decimal because a column of whole numbers still has both flags.
        // A column without a single value becomes text.
        const std::string type = !c.seen || c.text ? "text"
                                 : c.integer       ? (c.wide ? "bigint" : "int")
                                 : c.decimal
                                     ? fmt::format("decimal({},{})", c.whole + c.scale, c.scale)
                                 : c.date     ? "date"
                                 : c.dateTime ? "datetime"
                                 : c.time     ? "time"
                                              : "text";
        // The comma in "decimal(6,2)" lies inside parentheses, so the list has exactly one column.
        // Its name stays empty.
        columns.push_back(ParseTypeList(type).front());
    }
    return columns;
}

std::vector<TResultColumn> InferColumnTypes(const std::string& path, int fd,
                                            const TCsvDialect& dialect, std::size_t count,
                                            int skip) {
    TTypeInference inference(dialect);
    ForEachCsvRecord(path, fd, dialect, [&](const std::vector<std::string_view>& values) {
        // Counts records, not lines, so a skipped heading with a line break inside quotes is still
        // one.
        if (skip > 0)
            --skip;
        else
            inference.Add(values);
        return true;
    });
    return inference.Columns(count);
}

} // namespace velquin
