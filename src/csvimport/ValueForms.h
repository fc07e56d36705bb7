#pragma once

#include "csvimport/CsvDialect.h"
#include "csvimport/ResultColumns.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velquin {

// The kinds of typed values a CSV file's text can hold.
enum class TValueKind { Integer, Decimal, Date, DateTime, Time };

// A value of the kind in MySQL's text form ("-1234.56", "2024-01-31",
// "2024-01-31 13:45:00", "13:45:00"), from the forms files hold: numbers with
// a decimal point, or with decimalComma as 1.234,56; dates also as
// 31.01.2024; date-times with a blank or T and times without seconds. A value
// already in MySQL's form comes back as it is; another is written to out.
// None when the text is no value of the kind.
std::optional<std::string_view> CanonicalValue(TValueKind kind, std::string_view text,
                                               bool decimalComma, std::string& out);
// Whether typed values of a file in the dialect are read in those forms; the
// gateway's file holds MySQL's forms alone.
bool ReadsOtherForms(const TCsvDialect& dialect);

// The type of each column from all its values: a whole number (int, or
// bigint beyond its range), a decimal with the most digits and fraction
// digits its values have, a date, a date-time, a time, else text. Empty values
// say nothing; a column without values, with numbers of leading zeros (an id
// such as 00123) or of more than 15 digits stays text. Values count in the
// forms the dialect's load reads (ReadsOtherForms).
class TTypeInference {
public:
    explicit TTypeInference(const TCsvDialect& dialect)
        : decimalComma_(dialect.DecimalComma), otherForms_(ReadsOtherForms(dialect)) {}
    void Add(const std::vector<std::string_view>& values);
    // The columns' types, count of them.
    std::vector<TResultColumn> Columns(std::size_t count) const;

private:
    struct Column {
        bool seen = false;
        bool text = false; // a value of none of the kinds, or an id-like number
        bool integer = true, decimal = true, date = true, dateTime = true, time = true;
        bool wide = false; // a whole number beyond int
        int whole = 1, scale = 0;
    };
    void AddValue(Column& column, std::string_view value);
    bool Reads(TValueKind kind, std::string_view value);

    bool decimalComma_;
    bool otherForms_;
    std::string scratch_;
    std::vector<Column> columns_;
};

// The types of the columns of a file's records after the first skip records.
std::vector<TResultColumn> InferColumnTypes(const std::string& path, int fd,
                                            const TCsvDialect& dialect, std::size_t count,
                                            int skip);

} // namespace velquin
