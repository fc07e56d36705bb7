/*
 * Finds the ":name" marks in a statement's SQL texts and turns the expressions given for them into
 * values in MySQL's form. ParamsOfTexts joins the marks from FindParamMarks with the declarations
 * read by ParseParamDeclaration; ResolveParams then chooses an expression for each parameter and
 * passes it to ParamValue, which checks it by kind. Date and Timestamp both go through
 * EvaluateDate, which takes the current day as an argument, so one run works with a single day.
 * Input that does not fit raises Error, except in the lookups that return nullopt.
 */
#include "app/core/StatementParams.h"

#include "platform/Cp1252Literal.h"
#include "platform/Error.h"
#include "platform/SysUtils.h"

#include <charconv>
#include <ctime>
#include <fmt/format.h>
#include <regex>

namespace velquin {

namespace {

// The Name column is also the stored form: ParamDeclaration writes it and FindParamKind looks it
// up, so renaming a kind makes declarations already saved unreadable. Names must be lower case,
// because FindParamKind lowers its input before an exact comparison. KindInfo falls back to the
// first row.
constexpr TParamKindInfo Kinds[] = {
    {TParamKind::Text, "text", "ein beliebiger Text"},
    {TParamKind::Integer, "ganzzahl", "eine ganze Zahl wie 42 oder -7"},
    {TParamKind::Decimal, "dezimal", "eine Zahl wie 12,50 oder 12.50"},
    {TParamKind::Date, "datum",
     "ein Datum wie 2026-01-31 oder 31.01.2026, oder heute, gestern, heute-7, "
     "wochenanfang, monatsanfang, monatsanfang-1, monatsende, jahresanfang"},
    {TParamKind::Timestamp, "zeitpunkt",
     "ein Zeitpunkt wie 2026-01-31 13:45:00 oder 31.01.2026 13:45, oder ein Datum "
     "(2026-01-31, heute, monatsanfang-1 …) für 0 Uhr"_cp1252},
};

// Only ASCII counts, whatever the locale: a byte of an umlaut ends a name, so ":größe" is read as
// the mark "gr".
bool IsNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool IsValidName(std::string_view name) {
    if (name.empty()) return false;
    for (char c : name)
        if (!IsNameChar(c)) return false;
    return true;
}

// The end of a quoted text or name that starts at i (at its quote).
size_t QuotedEnd(std::string_view sql, size_t i) {
    const char quote = sql[i];
    for (++i; i < sql.size(); ++i) {
        // Inside backquotes a backslash is an ordinary character and must not hide the closing
        // quote.
        if (sql[i] == '\\' && quote != '`') {
            ++i; // the escaped character, a quote among them
        } else if (sql[i] == quote) {
            // In 'it''s' the quote at 3 is followed by one at 4, so both are skipped; the one at 6
            // ends the text and the result is 7.
            if (i + 1 < sql.size() && sql[i + 1] == quote)
                ++i; // a doubled quote stands for itself
            else
                return i + 1;
        }
    }
    // An unclosed quote swallows the rest of the text, so no mark is found after it.
    return sql.size();
}

size_t LineEnd(std::string_view sql, size_t i) {
    const size_t end = sql.find_first_of("\r\n", i);
    return end == std::string_view::npos ? sql.size() : end;
}

// "-- " starts a comment only with a blank or control character after it.
bool DashComment(std::string_view sql, size_t i) {
    // The cast matters where char is signed: a byte from 0x80 up would be negative there and pass
    // for a control character.
    return sql.compare(i, 2, "--") == 0 &&
           (i + 2 == sql.size() || static_cast<unsigned char>(sql[i + 2]) <= ' ');
}

using Days = std::chrono::days;
using std::chrono::year_month_day;

std::string IsoDate(const year_month_day& d) {
    return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(d.year()),
                       static_cast<unsigned>(d.month()), static_cast<unsigned>(d.day()));
}

// Impossible dates such as 30 February become nullopt instead of rolling over into the next month.
std::optional<year_month_day> CalendarDate(int y, unsigned m, unsigned d) {
    const year_month_day date{std::chrono::year(y), std::chrono::month(m), std::chrono::day(d)};
    if (!date.ok()) return std::nullopt;
    return date;
}

// The named days, each with what its offset counts.
std::optional<year_month_day> NamedDay(const std::string& name, int offset,
                                       const year_month_day& today) {
    using namespace std::chrono;
    // As a count of days, the date moves across month and year ends by plain addition.
    const sys_days day{today};
    if (name == "heute") return year_month_day{day + Days(offset)};
    if (name == "gestern") return year_month_day{day - Days(1) + Days(offset)};
    if (name == "wochenanfang") {
        const weekday wd{day};
        // ISO numbers run from Monday 1 to Sunday 7. Saturday 2026-01-31 has 6, so five days go
        // back to Monday 2026-01-26 before the weeks are added.
        const int sinceMonday = static_cast<int>(wd.iso_encoding()) - 1;
        return year_month_day{day - Days(sinceMonday) + weeks(offset)};
    }
    // Months are added to the first day, which exists in every month; from the 31st the sum could
    // be an invalid date. From 2026-01-31, monatsanfang-1 gives 2025-12-01.
    const year_month_day first = today.year() / today.month() / 1d;
    if (name == "monatsanfang") return first + months(offset);
    if (name == "monatsende") {
        const year_month_day month = first + months(offset);
        // The last day is taken after the shift, so monatsende+1 in January 2026 gives 2026-02-28.
        return year_month_day{month.year() / month.month() / last};
    }
    if (name == "jahresanfang") return today.year() / January / 1d + years(offset);
    return std::nullopt;
}

// Being noreturn, it lets ParamValue end a case with this call without falling through into the
// next kind.
[[noreturn]] void Refuse(const TStatementParam& param, std::string_view value) {
    throw Error(fmt::format("Der Wert \"{}\" passt nicht zum Parameter :{} ({}): erwartet {}",
                            value, param.Name, KindInfo(param.Kind).Name,
                            KindInfo(param.Kind).Form));
}

std::optional<std::string> TimestampValue(std::string_view expression,
                                          const year_month_day& today) {
    static const std::regex form(R"(^\s*(\S+)(?:[ T]+(\d{1,2}):(\d{2})(?::(\d{2}))?)?\s*$)");
    const std::string text(expression);
    std::smatch m;
    if (!std::regex_match(text, m, form)) return std::nullopt;
    // The date part may be a named day too: with today at 2026-01-31, "heute-7 8:05" becomes
    // "2026-01-24 08:05:00".
    const std::optional<std::string> date = EvaluateDate(m[1].str(), today);
    if (!date) return std::nullopt;
    const int h = m[2].matched ? std::stoi(m[2].str()) : 0;
    const int min = m[3].matched ? std::stoi(m[3].str()) : 0;
    const int s = m[4].matched ? std::stoi(m[4].str()) : 0;
    // The pattern limits only the number of digits, so 24:00 or 12:75 is turned away here.
    if (h > 23 || min > 59 || s > 59) return std::nullopt;
    return fmt::format("{} {:02}:{:02}:{:02}", *date, h, min, s);
}

} // namespace

std::span<const TParamKindInfo> ParamKinds() {
    return Kinds;
}

const TParamKindInfo& KindInfo(TParamKind kind) {
    for (const TParamKindInfo& info : Kinds)
        if (info.Kind == kind) return info;
    return Kinds[0];
}

std::optional<TParamKind> FindParamKind(std::string_view name) {
    const std::string lower = LowerCase(Trim(name));
    for (const TParamKindInfo& info : Kinds)
        if (info.Name == lower) return info.Kind;
    return std::nullopt;
}

// Scans once from left to right, jumping over quoted texts and comments as a whole. Offsets are
// byte positions in sql: "a = :x" gives Offset 4, Length 2 and Name "x". Each branch moves i
// forward by at least one, which is what ends the loop.
std::vector<TParamMark> FindParamMarks(std::string_view sql) {
    std::vector<TParamMark> marks;
    size_t i = 0;
    while (i < sql.size()) {
        const char c = sql[i];
        if (c == '\'' || c == '"' || c == '`') {
            i = QuotedEnd(sql, i);
        } else if (c == '#' || DashComment(sql, i)) {
            i = LineEnd(sql, i);
        } else if (sql.compare(i, 2, "/*") == 0) {
            const size_t end = sql.find("*/", i + 2);
            i = end == std::string_view::npos ? sql.size() : end + 2;
        } else if (c == ':') {
            size_t end = i + 1;
            if (end < sql.size() && sql[end] == ':') {
                while (end < sql.size() && sql[end] == ':')
                    ++end; // "::" and its name stay as they are
                while (end < sql.size() && IsNameChar(sql[end]))
                    ++end;
            } else {
                while (end < sql.size() && IsNameChar(sql[end]))
                    ++end;
                // A bare colon, as in ":=", leaves end at i + 1 and gives no mark.
                if (end > i + 1)
                    marks.push_back({i, end - i, std::string(sql.substr(i + 1, end - i - 1))});
            }
            i = end;
        } else {
            ++i;
        }
    }
    return marks;
}

TStatementParam ParseParamDeclaration(std::string_view text) {
    const size_t colon = text.find(':');
    const size_t equals = text.find('=');
    TStatementParam param;
    // A missing separator is npos, the largest size_t, so min picks whichever exists.
    // "von:datum=heute-7" has the colon at 3 and "=" at 9: the name is "von", the kind the five
    // characters from 4, the default "heute-7".
    const std::string_view head = text.substr(0, std::min(colon, equals));
    param.Name = Trim(head);
    if (!IsValidName(param.Name))
        throw Error(fmt::format("\"{}\" ist kein Parametername (Buchstaben, Ziffern und _; "
                                "Form: name:art=vorgabe)",
                                head));
    // A colon after the "=" belongs to the default, so "zeit=12:30" declares no kind and stays
    // Text.
    if (colon < equals) {
        const std::string_view kind =
            text.substr(colon + 1, equals == std::string_view::npos ? equals : equals - colon - 1);
        const std::optional<TParamKind> found = FindParamKind(kind);
        if (!found) {
            std::string names;
            for (const TParamKindInfo& info : Kinds)
                names += (names.empty() ? "" : ", ") + std::string(info.Name);
            throw Error(fmt::format("Unbekannte Art \"{}\" des Parameters :{} (erlaubt: {})", kind,
                                    param.Name, names));
        }
        param.Kind = *found;
    }
    // This has to come before the default is checked, so that the default is tested as a point in
    // time whatever kind was written.
    if (param.Name == LastRunParam) param.Kind = TParamKind::Timestamp;
    if (equals != std::string_view::npos) {
        // The expression is kept verbatim, not its value, so "heute" follows the day of each run.
        // "name=" gives an empty default, which differs from having none.
        param.Default = std::string(text.substr(equals + 1));
        // A default that can never be used is said now, not at the first run.
        ParamValue(param, *param.Default, LocalToday());
    }
    return param;
}

// Writes the form ParseParamDeclaration reads, naming the kind even for Text, as in
// "von:datum=heute-7".
std::string ParamDeclaration(const TStatementParam& param) {
    std::string text = param.Name + ":" + std::string(KindInfo(param.Kind).Name);
    if (param.Default) text += "=" + *param.Default;
    return text;
}

std::vector<TStatementParam> ParamsOfTexts(std::string_view select, std::string_view from,
                                           const std::vector<TStatementParam>& declared) {
    std::vector<TStatementParam> params;
    // The parts are scanned separately, so an open quote or comment in the SELECT part cannot hide
    // marks of the FROM part.
    for (std::string_view text : {select, from}) {
        for (const TParamMark& mark : FindParamMarks(text)) {
            bool known = false;
            for (const TStatementParam& p : params)
                known = known || p.Name == mark.Name;
            if (known) continue;
            TStatementParam param{mark.Name, TParamKind::Text, std::nullopt};
            if (mark.Name == LastRunParam) param.Kind = TParamKind::Timestamp;
            // A declaration replaces the whole entry, kind and default; of several with the same
            // name the last wins. Declarations without a mark are left out. Names are compared
            // with case.
            for (const TStatementParam& d : declared)
                if (d.Name == mark.Name) param = d;
            params.push_back(param);
        }
    }
    return params;
}

std::optional<std::string> EvaluateDate(std::string_view expression, year_month_day today) {
    static const std::regex named(
        R"(^(heute|gestern|wochenanfang|monatsanfang|monatsende|jahresanfang)(?:\s*([+-])\s*(\d{1,4}))?$)");
    static const std::regex iso(R"(^(\d{4})-(\d{1,2})-(\d{1,2})$)");
    static const std::regex german(R"(^(\d{1,2})\.(\d{1,2})\.(\d{4})$)");
    const std::string text = LowerCase(Trim(expression));
    std::smatch m;
    std::optional<year_month_day> date;
    if (std::regex_match(text, m, named)) {
        // Four digits at most keep stoi and the chrono types in range; a result beyond the allowed
        // years is rejected at the end.
        const int offset = m[3].matched ? std::stoi(m[3].str()) * (m[2] == "-" ? -1 : 1) : 0;
        date = NamedDay(m[1].str(), offset, today);
    } else if (std::regex_match(text, m, iso)) {
        // Month and day may have one digit here: "2026-1-5" comes out as "2026-01-05".
        date = CalendarDate(std::stoi(m[1].str()), static_cast<unsigned>(std::stoi(m[2].str())),
                            static_cast<unsigned>(std::stoi(m[3].str())));
    } else if (std::regex_match(text, m, german)) {
        date = CalendarDate(std::stoi(m[3].str()), static_cast<unsigned>(std::stoi(m[2].str())),
                            static_cast<unsigned>(std::stoi(m[1].str())));
    }
    // MySQL's DATE holds the years 1000 to 9999.
    if (!date || !date->ok() || date->year() < std::chrono::year(1000) ||
        date->year() > std::chrono::year(9999))
        return std::nullopt;
    return IsoDate(*date);
}

std::string ParamValue(const TStatementParam& param, std::string_view expression,
                       year_month_day today) {
    switch (param.Kind) {
    case TParamKind::Text:
        return std::string(expression);
    case TParamKind::Integer: {
        const std::string text = Trim(expression);
        // from_chars accepts a minus but no plus, so a leading plus is stepped over.
        const char* begin = text.data() + (text.starts_with('+') ? 1 : 0);
        long long value = 0;
        const auto [end, error] = std::from_chars(begin, text.data() + text.size(), value);
        // The end must be reached, or "42x" would pass as 42. A number too large for long long
        // sets error and is refused as well.
        if (text.empty() || error != std::errc{} || end != text.data() + text.size())
            Refuse(param, expression);
        return std::to_string(value);
    }
    case TParamKind::Decimal: {
        // Needs a digit on at least one side of the single separator, so "1.234,50" is refused.
        // The value stays text throughout and loses no digits to floating point.
        static const std::regex form(R"(^[+-]?(\d{1,65}([.,]\d{0,30})?|[.,]\d{1,30})$)");
        std::string text = Trim(expression);
        if (!std::regex_match(text, form)) Refuse(param, expression);
        if (text.starts_with('+')) text.erase(0, 1);
        for (char& c : text)
            if (c == ',') c = '.';
        return text;
    }
    case TParamKind::Date:
        if (std::optional<std::string> date = EvaluateDate(expression, today)) return *date;
        Refuse(param, expression);
    case TParamKind::Timestamp:
        if (std::optional<std::string> time = TimestampValue(expression, today)) return *time;
        Refuse(param, expression);
    }
    // Reached only by a kind outside the enumeration's values; without it the function could end
    // without a return value.
    Refuse(param, expression);
}

std::vector<TParamValue> ResolveParams(const std::vector<TStatementParam>& params,
                                       const std::map<std::string, std::string>& given,
                                       const std::optional<std::string>& lastRun,
                                       year_month_day today) {
    // Names that match no parameter are refused before any value is evaluated, so a mistyped name
    // does not silently leave the default in use.
    for (const auto& [name, value] : given) {
        bool known = false;
        for (const TStatementParam& p : params)
            known = known || p.Name == name;
        if (!known)
            throw Error(
                params.empty()
                    ? fmt::format("Das Statement hat keine Parameter, also auch nicht :{}", name)
                    : fmt::format("Das Statement hat keinen Parameter :{}", name));
    }
    std::vector<TParamValue> values;
    for (const TStatementParam& p : params) {
        std::optional<std::string> expression;
        // Being present is what counts: an empty given text still wins over the stored mark and
        // the default. It is bound as it is for Text and refused for the other kinds.
        if (auto g = given.find(p.Name); g != given.end())
            expression = g->second;
        else if (p.Name == LastRunParam && lastRun)
            expression = lastRun;
        else
            expression = p.Default;
        if (!expression)
            throw Error(fmt::format("Der Parameter :{} hat keinen Wert und keine Vorgabe "
                                    "(--param {}=WERT)",
                                    p.Name, p.Name));
        values.push_back({p.Name, p.Kind, ParamValue(p, *expression, today)});
    }
    return values;
}

std::pair<std::string, std::string> SplitAssignment(std::string_view text) {
    const size_t equals = text.find('=');
    if (equals == std::string_view::npos)
        throw Error(fmt::format("\"{}\" hat nicht die Form NAME=WERT", text));
    // Only the name is trimmed: "von = a=b" gives "von" and " a=b".
    return {Trim(text.substr(0, equals)), std::string(text.substr(equals + 1))};
}

year_month_day LocalToday() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_year counts from 1900 and tm_mon from 0, hence the additions.
    return *CalendarDate(local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1),
                         static_cast<unsigned>(local.tm_mday));
}

} // namespace velquin
