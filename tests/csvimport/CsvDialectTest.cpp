// RFC 4180 records, the dialect a file's bytes suggest, and the types of
// columns from their values.

#include "csvimport/CsvDialect.h"

#include "csvimport/ValueForms.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace velquin;

namespace {

using Records = std::vector<std::vector<std::string>>;

// Each record is copied into strings before the next call to Next, so the result does not depend
// on how long the views stay valid.
Records ReadAll(std::string_view bytes, const TCsvDialect& dialect) {
    TCsvRecords records(bytes, dialect);
    Records all;
    std::vector<std::string_view> values;
    while (records.Next(values))
        all.emplace_back(values.begin(), values.end());
    return all;
}

// Quotes count only at the start of a value: 5" Zoll keeps its quote, "ab"c gives abc, and """"
// gives a single quote. Blank lines yield no record, while "3," yields a second, empty value. A
// leading sep= line is consumed and does not come back as a record.
TEST(CsvRecords, ReadAsPythonsCsvModuleReadsThem) {
    // The third member is Utf8, the fourth says whether numbers use a decimal comma.
    const TCsvDialect comma{TCsvForm::Rfc4180, ',', false, false};
    const TCsvDialect semicolon{TCsvForm::Rfc4180, ';', false, false};
    const struct {
        const char* name;
        std::string bytes;
        TCsvDialect dialect;
        Records records;
    } cases[] = {
        {"doubled quotes, quoted separator and line breaks",
         "a,\"Bitte \"\"nur\"\" vormittags\",\"x,y\"\r\n\"zwei\r\nZeilen\",\"eine\nLF\",\"\"\r\n",
         comma,
         {{"a", "Bitte \"nur\" vormittags", "x,y"}, {"zwei\r\nZeilen", "eine\nLF", ""}}},
        {"LF, lone CR, blank lines, no line end at the end",
         "a,b\n\n1,2\r3,\n\r\n,4",
         comma,
         {{"a", "b"}, {"1", "2"}, {"3", ""}, {"", "4"}}},
        {"a quote inside an unquoted value, text after a closing quote",
         "5\" Zoll;\"ab\"c;\"\"\"\"\n",
         semicolon,
         {{"5\" Zoll", "abc", "\""}}},
        {"the other separator is a character",
         "1,5;\"a;b\";c,d\n",
         semicolon,
         {{"1,5", "a;b", "c,d"}}},
        {"a first line naming the separator", "sep=;\r\na;b\n", semicolon, {{"a", "b"}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadAll(c.bytes, c.dialect), c.records) << c.name;
}

TEST(CsvRecords, Utf8IsReadIntoWindows1252AndLineNumbersCountQuotedBreaks) {
    // Not const, because Utf8 is switched off further down to read the same dialect from
    // Windows-1252 bytes.
    TCsvDialect utf8{TCsvForm::Rfc4180, ',', true, false};
    // A byte order mark, umlauts, the euro sign (0x80) and two characters
    // Windows-1252 lacks, one in a quoted value with a doubled quote.
    TCsvRecords records("\xEF\xBB\xBFName,Preis\n\"J\xC3\xBCrgen\n\"\"\xE2\x98\x83\"\"\","
                        "5 \xE2\x82\xAC\nM\xC3\xBCller \xF0\x9F\x98\x80,\"offen",
                        utf8);
    std::vector<std::string_view> values;
    std::vector<int> lines;
    Records all;
    while (records.Next(values)) {
        all.emplace_back(values.begin(), values.end());
        lines.push_back(records.Line());
    }
    // The byte order mark is gone from "Name", the two-byte umlauts and the three-byte euro sign
    // have become one byte each, and each character without a Windows-1252 code has become a
    // question mark.
    EXPECT_EQ(
        all,
        (Records{{"Name", "Preis"}, {"J\xFCrgen\n\"?\"", "5 \x80"}, {"M\xFCller ?", "offen"}}));
    EXPECT_EQ(lines, (std::vector<int>{1, 2, 4}));
    // The snowman and the emoji count once each, not once per UTF-8 byte.
    EXPECT_EQ(records.LostCharacters(), 2u);
    // The last value opens a quote that the input never closes. It is still returned as "offen",
    // so a caller learns of the cut only from here.
    EXPECT_TRUE(records.Unclosed());
    // Windows-1252 bytes are kept as they are.
    utf8.Utf8 = false;
    EXPECT_EQ(ReadAll("M\xFCller,\xE4\n", utf8), (Records{{"M\xFCller", "\xE4"}}));
}

TEST(CsvDialect, ChosenFromTheFirstLines) {
    // Each choice fixes one property; the others are left to be found from the bytes.
    TCsvDialectChoice decimalComma, semicolon, gateway;
    decimalComma.DecimalComma = true;
    semicolon.Separator = ';';
    gateway.Form = TCsvForm::Gateway;
    // Pure ASCII counts as UTF-8 in the RFC 4180 cases, while a lone 0xFC is no valid UTF-8 and
    // turns Utf8 off. In "1;2,5" and "2;3,75" both separators occur once a line, and the semicolon
    // wins. A sep= line settles the same kind of tie between comma and pipe. Decimal commas in the
    // data do not set the last member: the German spreadsheet expects false, and only the given
    // choice turns it on.
    const struct {
        const char* name;
        std::string bytes;
        TCsvDialectChoice given;
        TCsvDialect expected;
    } cases[] = {
        {"the gateway's form, a lone quote in a value",
         "\"1\",\"a \"quoted\" word\",\"\"\r\n\"2\",\"M\xFCller\",\"x;y\"\r\n",
         {},
         {TCsvForm::Gateway, ',', false, false}},
        {"an empty file", "", {}, {TCsvForm::Gateway, ',', false, false}},
        {"all quoted, lines ended by CR alone",
         "\"a\",\"b\"\r\"1\",\"2\"\r",
         {},
         {TCsvForm::Rfc4180, ',', true, false}},
        {"all quoted with doubled quotes: RFC 4180",
         "\"a\",\"b\"\n\"Schr\"\"der\",\"1\"\n",
         {},
         {TCsvForm::Rfc4180, ',', true, false}},
        {"a German spreadsheet: ; and Windows-1252",
         "Kundennr;Name;Betrag\r\n1;\"M\xFCller, Hans\";1.234,56\r\n2;Schmidt;7,5\r\n",
         {},
         {TCsvForm::Rfc4180, ';', false, false}},
        {"all quoted with ;",
         "\"Kundennr\";\"Name\"\r\n\"1\";\"A\"\r\n",
         {},
         {TCsvForm::Rfc4180, ';', true, false}},
        {"tab and a byte order mark",
         "\xEF\xBB\xBF"
         "a\tb\n1\t2,5\n",
         {},
         {TCsvForm::Rfc4180, '\t', true, false}},
        {"pipes, a quoted line break",
         "a|b\n\"x\ny\"|2\n3|4\n",
         {},
         {TCsvForm::Rfc4180, '|', true, false}},
        {"decimal commas without a header: ; first",
         "1;2,5\n2;3,75\n",
         decimalComma,
         {TCsvForm::Rfc4180, ';', true, true}},
        {"a first line naming the separator",
         "sep=|\na,b|c\n1,2|3\n",
         {},
         {TCsvForm::Rfc4180, '|', true, false}},
        {"the separator given", "a,b;c\n", semicolon, {TCsvForm::Rfc4180, ';', true, false}},
        {"the form given", "a;b\n", gateway, {TCsvForm::Gateway, ',', false, false}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChooseDialect(c.bytes, c.given), c.expected) << c.name;
    // The semicolon is quoted because a shell would end the command at a bare one. The members
    // left out here keep their defaults, and a default dialect is the gateway's.
    EXPECT_EQ(DialectOptions({TCsvForm::Rfc4180, ';'}), "--input csv --separator ';'");
    EXPECT_EQ(DialectOptions({TCsvForm::Rfc4180, '\t'}), "--input csv --separator tab");
    EXPECT_EQ(DialectOptions({}), "--input gateway");
}

// A column gets a type only if all its non-empty values fit it. Whole numbers widen to bigint or
// decimal, but dates do not widen to date-times. Precision is the most integer digits plus the
// largest scale: 1904.84 has four and two, hence decimal(6,2). Leading zeros or 16 digits make a
// number text, even where bigint could hold it.
TEST(TypeInference, EachColumnFromAllItsValues) {
    const struct {
        const char* name;
        std::vector<std::string> values;
        bool decimalComma;
        std::string type; // as CREATE TABLE writes it
    } cases[] = {
        {"whole numbers, empty values", {"1", "", "-42"}, false, "int NULL"},
        {"beyond int", {"1", "2147483648"}, false, "bigint NULL"},
        {"leading zeros: an id", {"00123", "00124"}, false, "longtext NULL"},
        {"16 digits: an id", {"1234567890123456"}, false, "longtext NULL"},
        {"15 digits: a number", {"123456789012345"}, false, "bigint NULL"},
        {"decimals take the largest scale", {"1904.84", "-7.1", "3"}, false, "decimal(6,2) NULL"},
        {"German decimals", {"1.234,56", "7,5", "-0,25"}, true, "decimal(6,2) NULL"},
        {"German decimals without the option are text", {"1.234,56"}, false, "longtext NULL"},
        {"ISO dates", {"2024-01-31", "0000-00-00"}, false, "date NULL"},
        {"German dates", {"31.01.2024", "1.2.2024"}, true, "date NULL"},
        {"date-times",
         {"2024-01-31 13:45:00", "31.01.2024 08:00", "2024-02-01T10:00:00"},
         false,
         "datetime NULL"},
        {"times", {"13:45", "08:00:05"}, false, "time NULL"},
        {"dates and date-times mixed",
         {"2024-01-31", "2024-01-31 13:45:00"},
         false,
         "longtext NULL"},
        {"numbers and text mixed", {"1", "zwei"}, false, "longtext NULL"},
        {"an impossible month", {"2024-13-01"}, false, "longtext NULL"},
        {"no values", {"", ""}, false, "longtext NULL"},
    };
    // The gateway's file holds MySQL's forms alone, which its load reads.
    TTypeInference gateway(TCsvDialect{});
    // In an RFC 4180 file the first two values would count as a date and a time; here they stay
    // text. -7.10 has one digit before the point and two after, hence decimal(3,2).
    gateway.Add({"31.01.2024", "13:45", "2024-01-31", "-7.10"});
    std::vector<std::string> types;
    for (const auto& column : gateway.Columns(4))
        types.push_back(MySqlColumnType(column));
    EXPECT_EQ(types, (std::vector<std::string>{"longtext NULL", "longtext NULL", "date NULL",
                                               "decimal(3,2) NULL"}));
    for (const auto& c : cases) {
        TTypeInference inference({TCsvForm::Rfc4180, ',', false, c.decimalComma});
        for (const std::string& value : c.values)
            inference.Add({value});
        const auto columns = inference.Columns(1);
        // Stops the test here if the count is wrong, since columns[0] would then be out of range.
        ASSERT_EQ(columns.size(), 1u);
        EXPECT_EQ(MySqlColumnType(columns[0]), c.type) << c.name;
    }
}

TEST(TypeInference, ValuesReadIntoMySqlsForms) {
    std::string out;
    // With a decimal comma, a point may only group thousands: "1.234" is 1234, while "1.23" has
    // too few digits after the point and is refused. Short dates and times are padded and missing
    // seconds added. A time may exceed a day, up to MySQL's 838 hours, but the clock part of a
    // date-time may not reach 24:00:00.
    const struct {
        TValueKind kind;
        const char* text;
        bool decimalComma;
        const char* canonical; // nullptr: none
    } cases[] = {
        {TValueKind::Decimal, "1.234.567,5", true, "1234567.5"},
        {TValueKind::Decimal, "1234,5", true, "1234.5"},
        {TValueKind::Decimal, "1.23", true, nullptr},
        {TValueKind::Integer, "1.234", true, "1234"},
        {TValueKind::Integer, "1.5", false, nullptr},
        {TValueKind::Date, "31.01.2024", false, "2024-01-31"},
        {TValueKind::DateTime, "1.2.2024 8:05", false, "2024-02-01 08:05:00"},
        {TValueKind::Time, "838:59:59.5", false, "838:59:59.5"},
        {TValueKind::DateTime, "2024-01-31 24:00:00", false, nullptr},
    };
    for (const auto& c : cases) {
        const auto value = CanonicalValue(c.kind, c.text, c.decimalComma, out);
        // A case without a canonical form must give an empty optional. In the other cases value_or
        // turns a missing result into a readable mismatch instead of reading an empty optional.
        if (!c.canonical)
            EXPECT_FALSE(value) << c.text;
        else
            EXPECT_EQ(value.value_or("<none>"), c.canonical) << c.text;
    }
}

} // namespace
