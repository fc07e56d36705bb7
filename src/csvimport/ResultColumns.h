#pragma once

#include "platform/DB.h"

#include <string>
#include <string_view>
#include <vector>

namespace velquin {

// One column of a query's result as the database describes it.
struct TResultColumn {
    std::string Name; // the column's name, Windows-1252
    std::string Type; // MySQL's type name, lower case: int, bigint, decimal, varchar, date, ...
    int Length = 0;   // MySQL's length (display width / bytes)
    int Decimals = 0;
    bool Nullable = true;
    bool Unsigned = false;
};

// The gateway's description of a result: one line per column in the result
// CSV's own quoting, "name","type","length","decimals","nullable","unsigned".
// A malformed file raises Error.
std::vector<TResultColumn> ParseColumnDescription(std::string_view fileText);
// The same read from a file; a file that cannot be read raises Error too.
std::vector<TResultColumn> ReadColumnDescription(const std::string& path);

// A comma list of MySQL types such as "int,text,decimal(10,2),date,bigint
// unsigned"; the columns get no names. An unknown type or a malformed item
// raises Error.
std::vector<TResultColumn> ParseTypeList(std::string_view list);

// The table field a column loads into: its type and, for text, none (the
// table widens it), for decimals the digits after the point; for numbers
// the most digits a value has (TFieldDef::Precision; 0 for the others).
struct TResultFieldType {
    TFieldType Type = ftString;
    int Size = 0;
    int Precision = 0;
};
TResultFieldType ResultFieldType(const TResultColumn& column);

// The column's type as MySQL writes it in CREATE TABLE, with NULL or NOT NULL:
// "decimal(34,2) NULL", "bigint unsigned NOT NULL", "varchar(40) NULL".
std::string MySqlColumnType(const TResultColumn& column);

} // namespace velquin
