/*
 * Turns two descriptions of result columns, the gateway's quoted lines and a comma list of types,
 * into TResultColumn records, and derives from a record the table field it loads into and its
 * CREATE TABLE type. Both directions rest on one type table, which supplies the field, the digit
 * counts and the shape that says what goes in parentheses. A type the table lacks is an error in
 * the list but counts as text in a described column. Decimals are stored as a MySQL length, so
 * building that length and taking it apart must stay exact opposites.
 */
#include "csvimport/ResultColumns.h"

#include "csvimport/PgCSV.h"
#include "platform/Cp1252Literal.h"
#include "platform/Error.h"
#include "platform/Streams.h"
#include "platform/SysUtils.h"

#include <algorithm>
#include <cerrno>
#include <fmt/format.h>
#include <fstream>
#include <iterator>

namespace velquin {

namespace {

// How CREATE TABLE writes a type: its name alone, with the length, or with
// precision and scale.
enum class SqlShape { Plain, Length, Decimal, Fraction, TextSize };

// Every MySQL type a result column can have: the field it loads into and how
// the SQL script declares it.
struct TypeRow {
    const char* Name;
    TFieldType Field;         // signed
    TFieldType UnsignedField; // unsigned: a wider field where the range needs it
    SqlShape Shape;
    int Digits = 0;         // whole numbers: the most digits of a signed value
    int UnsignedDigits = 0; // and of an unsigned one
};

// Names are lower case because FindType compares them exactly. The unsigned field differs only
// where values outgrow the signed one: int unsigned reaches 4294967295, past 32 bits signed, and
// bigint unsigned 18446744073709551615, which has 20 digits and is past int64.
constexpr TypeRow kTypes[] = {
    {"tinyint", ftInteger, ftInteger, SqlShape::Plain, 3, 3},
    {"smallint", ftInteger, ftInteger, SqlShape::Plain, 5, 5},
    {"mediumint", ftInteger, ftInteger, SqlShape::Plain, 7, 8},
    {"int", ftInteger, ftLargeint, SqlShape::Plain, 10, 10},
    // Beyond int64: an exact decimal without a fraction.
    {"bigint", ftLargeint, ftFMTBcd, SqlShape::Plain, 19, 20},
    {"year", ftInteger, ftInteger, SqlShape::Plain, 4, 4},
    {"decimal", ftFMTBcd, ftFMTBcd, SqlShape::Decimal},
    {"float", ftFloat, ftFloat, SqlShape::Plain},
    {"double", ftFloat, ftFloat, SqlShape::Plain},
    {"date", ftDate, ftDate, SqlShape::Plain},
    {"datetime", ftDateTime, ftDateTime, SqlShape::Fraction},
    {"timestamp", ftDateTime, ftDateTime, SqlShape::Fraction},
    {"time", ftTime, ftTime, SqlShape::Fraction},
    // Bits, binary strings and lists stay text, byte for byte.
    {"bit", ftString, ftString, SqlShape::Length},
    {"char", ftString, ftString, SqlShape::Length},
    {"varchar", ftString, ftString, SqlShape::Length},
    {"text", ftString, ftString, SqlShape::TextSize},
    {"binary", ftString, ftString, SqlShape::Length},
    {"varbinary", ftString, ftString, SqlShape::Length},
    {"blob", ftString, ftString, SqlShape::TextSize},
    {"enum", ftString, ftString, SqlShape::Length},
    {"set", ftString, ftString, SqlShape::Length},
    {"json", ftString, ftString, SqlShape::Plain},
};

// Null means an unlisted name, and the caller decides: ParseTypeList raises an error, TypeOf falls
// back to text.
const TypeRow* FindType(std::string_view name) {
    for (const TypeRow& row : kTypes)
        if (name == row.Name) return &row;
    return nullptr;
}

// A type the gateway names but this table does not know loads as text.
constexpr TypeRow kUnknownType{"text", ftString, ftString, SqlShape::TextSize};

const TypeRow& TypeOf(const TResultColumn& column) {
    const TypeRow* row = FindType(column.Type);
    return row ? *row : kUnknownType;
}

int Number(std::string_view text, std::string_view what, int line) {
    int v = 0;
    if (!TryStrToInt(text, v) || v < 0)
        throw Error(fmt::format("Die Spaltenbeschreibung ist ungültig: {} '{}' in Zeile {}"_cp1252,
                                what, text, line));
    return v;
}

// Takes exactly "0" or "1"; an empty value or "true" is an error, not a silent false.
bool Flag(std::string_view text, std::string_view what, int line) {
    if (text != "0" && text != "1")
        throw Error(fmt::format("Die Spaltenbeschreibung ist ungültig: {} '{}' in Zeile {}"_cp1252,
                                what, text, line));
    return text == "1";
}

// MySQL gives a decimal's length as its digits plus the point and the sign.
int DecimalLength(int precision, int decimals, bool isUnsigned) {
    return precision + (decimals > 0 ? 1 : 0) + (isUnsigned ? 0 : 1);
}

// A decimal's digits from its length (1 to 65, never fewer than its decimals).
int DecimalPrecision(const TResultColumn& column) {
    // Undoes DecimalLength: a signed column of length 12 with 2 decimals gives 12 - 1 - 1 = 10. A
    // length of 0 with 2 decimals gives -2, which the lower bound raises to 2.
    const int digits = column.Length - (column.Decimals > 0 ? 1 : 0) - (column.Unsigned ? 0 : 1);
    return std::clamp(digits, std::max(column.Decimals, 1), 65);
}

} // namespace

// Cuts one line after another off the front of the view and throws at the first bad one, so the
// caller gets a full list or an error. The last line may lack its line feed; an empty line fails
// the check of the form.
std::vector<TResultColumn> ParseColumnDescription(std::string_view fileText) {
    constexpr std::size_t kValues = 6;
    TPgCSV csv; // the result CSV's own quoting: "a","b",...
    std::vector<TResultColumn> columns;
    std::vector<std::string_view> values;
    int number = 0;
    while (!fileText.empty()) {
        const std::size_t end = fileText.find('\n');
        std::string_view line = fileText.substr(0, end);
        fileText = end == std::string_view::npos ? std::string_view() : fileText.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        ++number;
        // Checked before splitting because the code below reads values[0] to values[5]. The outer
        // quotes need a test of their own, since the separator contains only the inner ones.
        if (TPgCSV::CountItems(line, "\",\"") != kValues || line.size() < 2 ||
            line.front() != '"' || line.back() != '"')
            throw Error(
                fmt::format("Die Spaltenbeschreibung ist ungültig: Zeile {} hat nicht "_cp1252
                            "die Form \"Name\",\"Typ\",\"Länge\",\"Nachkommastellen\","_cp1252
                            "\"NULL erlaubt\",\"ohne Vorzeichen\"",
                            number));
        csv.SplitLine(line, kValues, values);
        TResultColumn c;
        c.Name = values[0];
        c.Type = LowerCase(values[1]);
        if (c.Type.empty())
            throw Error(fmt::format(
                "Die Spaltenbeschreibung ist ungültig: kein Typ in Zeile {}"_cp1252, number));
        c.Length = Number(values[2], "Länge"_cp1252, number);
        c.Decimals = Number(values[3], "Nachkommastellen", number);
        c.Nullable = Flag(values[4], "NULL erlaubt", number);
        c.Unsigned = Flag(values[5], "ohne Vorzeichen", number);
        columns.push_back(std::move(c));
    }
    if (columns.empty()) throw Error("Die Spaltenbeschreibung ist leer");
    return columns;
}

// Each item is read from the right: first the word unsigned, then the parentheses, and what
// remains is looked up as the type. An empty list still holds one empty item and so raises an
// error, as does a trailing comma.
std::vector<TResultColumn> ParseTypeList(std::string_view list) {
    // Items are split at commas outside parentheses: "decimal(10,2)" is one.
    std::vector<std::string> items(1);
    int depth = 0;
    for (const char ch : list) {
        if (ch == '(') ++depth;
        if (ch == ')') --depth;
        if (ch == ',' && depth == 0)
            items.emplace_back();
        else
            items.back() += ch;
    }
    std::vector<TResultColumn> columns;
    for (const std::string& raw : items) {
        const std::string item = LowerCase(Trim(raw));
        const auto bad = [&] {
            return Error("Unbekannter oder ungültiger Typ in der Typenliste: '"_cp1252 + Trim(raw) +
                         "'");
        };
        TResultColumn c;
        std::string rest = item;
        // The suffix is 9 characters with its space. It has to go first, or "decimal(10,2)
        // unsigned" would fail the test for a closing parenthesis at the end.
        if (rest.size() > 9 && rest.ends_with(" unsigned")) {
            c.Unsigned = true;
            rest = Trim(rest.substr(0, rest.size() - 9));
        }
        std::vector<int> args;
        if (const std::size_t open = rest.find('('); open != std::string::npos) {
            if (!rest.ends_with(")")) throw bad();
            std::string_view inner(rest);
            // For "decimal(10,2)" open is 7 and the size 13, so 13 - 7 - 2 = 4 characters remain:
            // "10,2". The closing parenthesis found above keeps this count from going below zero.
            inner = inner.substr(open + 1, inner.size() - open - 2);
            for (std::size_t from = 0;;) {
                const std::size_t comma = inner.find(',', from);
                int v = 0;
                if (!TryStrToInt(Trim(inner.substr(from, comma - from)), v) || v < 0) throw bad();
                args.push_back(v);
                if (comma == std::string_view::npos) break;
                from = comma + 1;
            }
            rest = Trim(rest.substr(0, open));
        }
        const TypeRow* row = FindType(rest);
        if (!row || args.size() > 2) throw bad();
        c.Type = rest;
        if (row->Shape == SqlShape::Decimal) {
            const int precision = args.empty() ? 10 : args[0];
            c.Decimals = args.size() > 1 ? args[1] : 0;
            if (precision < 1 || precision > 65 || c.Decimals > 30 || c.Decimals > precision)
                throw bad();
            c.Length = DecimalLength(precision, c.Decimals, c.Unsigned);
        } else if (row->Shape == SqlShape::Fraction) {
            // Here the number counts the digits of a second's fraction, at most 6 in MySQL, so it
            // goes to Decimals and Length stays 0.
            c.Decimals = args.empty() ? 0 : args[0];
            if (args.size() > 1 || c.Decimals > 6) throw bad();
        } else {
            if (args.size() > 1) throw bad();
            c.Length = args.empty() ? 0 : args[0];
        }
        columns.push_back(std::move(c));
    }
    return columns;
}

TResultFieldType ResultFieldType(const TResultColumn& column) {
    const TypeRow& row = TypeOf(column);
    const TFieldType type = column.Unsigned ? row.UnsignedField : row.Field;
    const int precision = row.Shape == SqlShape::Decimal ? DecimalPrecision(column)
                          : column.Unsigned              ? row.UnsignedDigits
                                                         : row.Digits;
    // Only the exact decimal field gets a scale; the decimals of a float or datetime column are
    // not passed on.
    return {type, type == ftFMTBcd ? column.Decimals : 0, precision};
}

std::string MySqlColumnType(const TResultColumn& column) {
    const TypeRow& row = TypeOf(column);
    std::string text = row.Name;
    switch (row.Shape) {
    case SqlShape::Plain:
        break;
    case SqlShape::Length:
        if (column.Length > 0) text += fmt::format("({})", column.Length);
        break;
    case SqlShape::Decimal:
        text += fmt::format("({},{})", DecimalPrecision(column), std::min(column.Decimals, 30));
        break;
    case SqlShape::Fraction:
        if (column.Decimals > 0 && column.Decimals <= 6)
            text += fmt::format("({})", column.Decimals);
        break;
    case SqlShape::TextSize: {
        // The size class that holds the column's length; without a length
        // the largest, so no value is cut.
        static constexpr std::pair<int, const char*> kSizes[] = {
            {255, "tiny"}, {65535, ""}, {16777215, "medium"}};
        // The limits rise, so the first that fits is the smallest class: length 255 gives
        // tinytext, 300 text, 70000 mediumtext. Above 16777215 this default stays.
        const char* size = "long";
        if (column.Length > 0)
            for (const auto& [limit, prefix] : kSizes)
                if (column.Length <= limit) {
                    size = prefix;
                    break;
                }
        text = size + text;
        break;
    }
    }
    // MySQL expects unsigned after the parentheses and before NULL. Testing the field leaves the
    // flag out for types that are not numeric.
    if (column.Unsigned && IsNumericFieldType(row.Field)) text += " unsigned";
    return text + (column.Nullable ? " NULL" : " NOT NULL");
}

std::vector<TResultColumn> ReadColumnDescription(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The iterators read the stream's buffer directly and leave its state alone, so this tests
    // what opening left: a failed open sets failbit without eofbit. An empty file passes here and
    // is refused by ParseColumnDescription.
    if (!in && !in.eof())
        throw Error(fmt::format("Die Datei {} kann nicht gelesen werden ({})", path,
                                SystemErrorText(errno)));
    return ParseColumnDescription(text);
}

} // namespace velquin
