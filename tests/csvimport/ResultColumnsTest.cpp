/*
 * Checks how column descriptions become result columns, and how those become field types and MySQL
 * column definitions. Two parsers, one for the gateway's quoted rows and one for a comma-separated
 * type list, give TResultColumn values, which the tests flatten to strings and compare as lists.
 * The last test builds such columns itself and checks both mappings on each.
 */
#include "csvimport/ResultColumns.h"

#include "platform/Error.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace velquin;

namespace {

// The unsigned mark is added just when set, so a signed column's text ends in "null" or "not
// null".
std::string Describe(const TResultColumn& c) {
    return c.Name + "|" + c.Type + "|" + std::to_string(c.Length) + "|" +
           std::to_string(c.Decimals) + "|" + (c.Nullable ? "null" : "not null") +
           (c.Unsigned ? "|unsigned" : "");
}

std::vector<std::string> DescribeAll(const std::vector<TResultColumn>& columns) {
    std::vector<std::string> out;
    for (const auto& c : columns)
        out.push_back(Describe(c));
    return out;
}

} // namespace

TEST(ResultColumns, ParsesTheGatewaysDescription) {
    // A name with the gateway's own quoting: "," inside a value gets a space.
    const std::string text = "\"Kunde\",\"varchar\",\"160\",\"0\",\"1\",\"0\"\r\n"
                             "\"Anzahl\",\"BIGINT\",\"21\",\"0\",\"0\",\"0\"\r\n"
                             "\"Umsatz\",\"decimal\",\"34\",\"2\",\"1\",\"0\"\r\n"
                             "\"a\", \"b \xE4\",\"int\",\"10\",\"0\",\"1\",\"1\"\r\n";
    EXPECT_EQ(DescribeAll(ParseColumnDescription(text)),
              (std::vector<std::string>{"Kunde|varchar|160|0|null", "Anzahl|bigint|21|0|not null",
                                        "Umsatz|decimal|34|2|null",
                                        "a\", \"b \xE4|int|10|0|null|unsigned"}));
}

TEST(ResultColumns, RefusesAMalformedDescription) {
    // Each text breaks one rule: at least one row, six values in a row, a numeric length, a flag
    // of 0 or 1, a type that is not empty, quotes around the values.
    for (const char* text :
         {"", "\"a\",\"int\",\"10\",\"0\",\"1\"\r\n", "\"a\",\"int\",\"x\",\"0\",\"1\",\"0\"\r\n",
          "\"a\",\"int\",\"10\",\"0\",\"2\",\"0\"\r\n", "\"a\",\"\",\"10\",\"0\",\"1\",\"0\"\r\n",
          "a,int,10,0,1,0\r\n"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(ParseColumnDescription(text), Error);
    }
}

TEST(ResultColumns, ParsesATypeList) {
    // The list has no names, so they stay empty, and the columns come out nullable. A decimal's
    // length also counts sign and point: decimal(10,2) gives 10 + 2 = 12. The comma inside the
    // parentheses must not end the item.
    EXPECT_EQ(DescribeAll(ParseTypeList("int, TEXT,decimal(10,2),date,bigint unsigned,"
                                        "varchar(40),datetime(3)")),
              (std::vector<std::string>{"|int|0|0|null", "|text|0|0|null", "|decimal|12|2|null",
                                        "|date|0|0|null", "|bigint|0|0|null|unsigned",
                                        "|varchar|40|0|null", "|datetime|0|3|null"}));
    // In turn: an empty last item, an unknown type, an unclosed parenthesis, more decimals than
    // digits, a length that is no number, one argument too many.
    for (const char* bad :
         {"int,", "number", "decimal(10", "decimal(2,5)", "varchar(a)", "decimal(1,2,3)"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(ParseTypeList(bad), Error);
    }
}

TEST(ResultColumns, MapsTypesToFieldsAndMySqlTypes) {
    struct Case {
        const char* type;
        int length, decimals;
        bool nullable, isUnsigned;
        TFieldType field;
        const char* sql;
        int precision; // the most digits of a number
    };
    // A signed decimal of length 34 with 2 decimals has 32 digits, as sign and point take one
    // character each; an unsigned one of 10 without decimals keeps all 10. An unsigned int reaches
    // 4294967295, too large for a signed 32-bit field, hence ftLargeint. A text of 262140 is
    // beyond the 65535 bytes of MySQL's text type and becomes mediumtext.
    const Case cases[] = {
        {"int", 11, 0, true, false, ftInteger, "int NULL", 10},
        {"int", 10, 0, false, true, ftLargeint, "int unsigned NOT NULL", 10},
        {"bigint", 21, 0, true, false, ftLargeint, "bigint NULL", 19},
        // Beyond int64: an exact decimal.
        {"bigint", 20, 0, true, true, ftFMTBcd, "bigint unsigned NULL", 20},
        {"decimal", 34, 2, true, false, ftFMTBcd, "decimal(32,2) NULL", 32},
        {"decimal", 10, 0, true, true, ftFMTBcd, "decimal(10,0) unsigned NULL", 10},
        {"double", 22, 31, true, false, ftFloat, "double NULL", 0},
        {"date", 10, 0, true, false, ftDate, "date NULL", 0},
        {"timestamp", 19, 0, false, false, ftDateTime, "timestamp NOT NULL", 0},
        {"datetime", 26, 6, true, false, ftDateTime, "datetime(6) NULL", 0},
        {"time", 10, 0, true, false, ftTime, "time NULL", 0},
        {"varchar", 160, 0, true, false, ftString, "varchar(160) NULL", 0},
        {"text", 262140, 0, true, false, ftString, "mediumtext NULL", 0},
        {"blob", 65535, 0, true, false, ftString, "blob NULL", 0},
        {"geometry", 0, 0, true, false, ftString, "longtext NULL", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        TResultColumn column{"x", c.type, c.length, c.decimals, c.nullable, c.isUnsigned};
        EXPECT_EQ(ResultFieldType(column).Type, c.field);
        EXPECT_EQ(ResultFieldType(column).Precision, c.precision);
        EXPECT_EQ(MySqlColumnType(column), c.sql);
    }
    // Size carries the decimals, while Precision above counts the digits.
    EXPECT_EQ(ResultFieldType({"x", "decimal", 34, 2}).Size, 2);
}
