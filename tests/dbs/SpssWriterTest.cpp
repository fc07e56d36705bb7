/*
 * Runs whole exports to SPSS files and compares them byte for byte with files put together from
 * Header, Variable, DictionaryEnd and the compressed case data. These helpers build their bytes
 * independently of the exporter's own record functions, and they are joined in file order: header,
 * variables, closing dictionary records, cases. Masked cuts the creation stamp out of the exported
 * file, since it changes with the clock. A failed run returns an error text in place of file
 * bytes.
 */
#include "DbsSupport.h"
#include "export/formats/Tarvex2SPSS.h"
#include "platform/ByteWriter.h"

#include <cfloat>
#include <gtest/gtest.h>

using namespace velquin;
using namespace velquin::test;

namespace {

// The file header with the creation date, time and label left out (bytes
// 92 to 172 are checked apart).
std::string Header(const std::string& generator, int caseSize, int cases) {
    std::string product = "@(#)SPSS DATA FILE " + generator;
    // Pads to the fixed field width, so that the integers start at byte 64 whatever the length of
    // the generator text.
    product.resize(60, ' ');
    TByteWriter w;
    w.Bytes("$FL2").Bytes(product).I32(2).I32(caseSize).I32(1).I32(0).I32(cases).F64(100.0);
    return w.Data();
}

// Drops 84 bytes: 9 of date, 8 of time, 64 of label and 3 zero bytes. A result shorter than 176
// bytes, such as a brief error text, makes substr throw instead of failing a comparison.
std::string Masked(const std::string& file) {
    return file.substr(0, 92) + file.substr(176);
}

// A variable record (with the continuation records of a long string).
std::string Variable(const char* name, int type, int format, const std::string& label) {
    // `type` is 0 for a number and the length in bytes for a string. The name must not exceed 8
    // characters, or the fill count would go below zero. The label flag is 1 even for an empty
    // label, which then has length 0.
    TByteWriter w;
    w.I32(2).I32(type).I32(1).I32(0).I32(format).I32(format);
    w.Bytes(name).Fill(8 - std::strlen(name), ' ');
    w.I32(static_cast<std::int32_t>(label.size())).Bytes(label);
    // Pads the label to a multiple of 4: 6 characters get 2 spaces, 8 get none.
    w.Fill((4 - label.size() % 4) % 4, ' ');
    // One continuation for each further 8 bytes begun: length 8 needs none, 15 and 16 need one.
    for (int s = 8; s < type; s += 8)
        w.I32(2).I32(-1).I32(0).I32(0).I32(0).I32(0).Fill(8, ' ');
    return w.Data();
}

// The machine record, the long names record (short=long, TAB-separated),
// the encoding record and the end of the dictionary.
std::string DictionaryEnd(const std::string& longNames = "", int codePage = 1252,
                          const std::string& encoding = "windows-1252") {
    TByteWriter w;
    w.I32(7).I32(3).I32(4).I32(8).I32(1).I32(0).I32(0).I32(-1).I32(1).I32(1).I32(2).I32(codePage);
    // Without columns there are no names to list, and the whole record is absent rather than
    // empty.
    if (!longNames.empty())
        w.I32(7).I32(13).I32(1).I32(static_cast<std::int32_t>(longNames.size())).Bytes(longNames);
    w.I32(7).I32(20).I32(1).I32(static_cast<std::int32_t>(encoding.size())).Bytes(encoding);
    w.I32(999).I32(0);
    return w.Data();
}

std::string Codes(std::initializer_list<int> codes) {
    std::string s;
    for (int c : codes)
        s += static_cast<char>(c);
    return s;
}

std::string Raw(double v) {
    TByteWriter w;
    w.F64(v);
    return w.Data();
}

// The high part of a format word, for text and for numbers. The tests add the width as `<< 8`,
// which binds tighter than `|`, and leave the decimals in the low byte at 0.
constexpr int A = 1 << 16, F = 5 << 16;

TEST(SpssWriter, ResultTableFile) {
    WriterRun<TTarvexToSPSS> e("Export.SAV", 2, {{"abcdefghij", ""}, {"M\xFCller", "x"}});
    e.writer.KeyGenerator = "Velquin Version 1.0";
    const std::string file = e.Run();
    // Strings of 15 take two units each.
    const std::string dictionary =
        Header("Velquin Version 1.0", 4, 2) + Variable("F1", 15, A | 15 << 8, "F1") +
        Variable("F2", 15, A | 15 << 8, "F2") + DictionaryEnd("F1=F1\tF2=F2");
    // A block of eight codes comes first, then the data it announces. 253 stands for eight bytes
    // that follow and 254 for eight spaces, which are not stored. "abcdefghij" takes 253, 253 and
    // the empty F2 254, 254; in the second case both strings fit their first unit, giving 253, 254
    // twice.
    const std::string cases = Codes({253, 253, 254, 254, 253, 254, 253, 254}) + "abcdefgh" +
                              "ij      " + "M\xFCller  " + "x       ";
    EXPECT_EQ(Masked(file), dictionary + cases);
    // Date and time, then spaces up to the three zero bytes.
    int year, month, day, hour, minute, second, msec;
    DecodeDate(Now(), year, month, day);
    DecodeTime(Now(), hour, minute, second, msec);
    static const char* const months[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                         "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    char date[16];
    // Minutes and seconds are not compared, because this clock reading is later than the one in
    // the file. The text has 12 characters, bytes 92 to 103; the next colon is at 106.
    std::snprintf(date, sizeof date, "%02d %s %02d%02d:", day, months[month - 1], year % 100, hour);
    EXPECT_EQ(file.substr(92, 12), date);
    EXPECT_EQ(file[106], ':');
    EXPECT_EQ(file.substr(109, 64), std::string(64, ' '));
    EXPECT_EQ(file.substr(173, 3), std::string(3, '\0'));
}

// A code is the number plus 100, so 7 becomes 107, and the limits -99 and 151 become 1 and 251.
// 12.5 and -1000 need code 253 and eight raw bytes; the null PRICE is 255, system missing. Three
// cases of three units make nine codes, so the ninth opens a second block filled up with zeros,
// after the raw data of the first.
TEST(SpssWriter, NumbersAndSystemMissing) {
    WriterRun<TTarvexToSPSS> e("n.sav");
    auto& t = e.source.Table;
    t.FieldDefs.Add("ID", ftInteger);
    t.FieldDefs.Add("PRICE", ftCurrency);
    t.FieldDefs.Add("CODE", ftString, 3);
    t.CreateDataSet();
    t.Append();
    t.Fields(0).SetAsInteger(7);
    t.Fields(1).SetAsFloat(12.5);
    t.Fields(2).SetAsString("ab");
    t.Post();
    t.Append();
    t.Fields(0).SetAsInteger(-1000);
    t.Post(); // PRICE and CODE empty
    t.Append();
    t.Fields(0).SetAsInteger(151);
    t.Fields(1).SetAsFloat(-99);
    t.Post();
    e.writer.Columns.Add().FieldName = "ID";
    e.writer.Columns.Add().FieldName = "PRICE";
    e.writer.Columns.Add().FieldName = "CODE";
    e.writer.Columns[0].Width = 11;
    e.writer.Columns[0].Title.Caption = "Nummer";
    e.writer.Columns[1].Width = 50; // formats are at most 40 wide
    e.writer.Columns[2].Width = 3;
    // Integers from -99 to 151 are codes, other numbers follow raw.
    EXPECT_EQ(Masked(e.Run()),
              Header("Tarvex 4.30", 3, 3) + Variable("ID", 0, F | 11 << 8, "Nummer") +
                  Variable("PRICE", 0, F | 40 << 8, "") + Variable("CODE", 3, A | 3 << 8, "") +
                  DictionaryEnd("ID=ID\tPRICE=PRICE\tCODE=CODE") +
                  Codes({107, 253, 253, 253, 255, 254, 251, 1}) + Raw(12.5) + "ab      " +
                  Raw(-1000) + Codes({254, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(SpssWriter, NumbersAreTheFieldsOwnNotTheirText) {
    WriterRun<TTarvexToSPSS> e("f.sav");
    auto& t = e.source.Table;
    t.FieldDefs.Add("X", ftFloat);
    t.CreateDataSet();
    t.Append();
    t.Fields(0).SetAsFloat(0.1 + 0.2); // its text has 15 digits: "0,3"
    t.Post();
    e.writer.Columns.Add().FieldName = "X";
    const std::string file = e.Run();
    // 0.1 + 0.2 and 0.3 are different doubles, so a value that had passed through its 15-digit
    // text would show up as the second pattern.
    EXPECT_NE(file.find(Raw(0.1 + 0.2)), std::string::npos);
    EXPECT_EQ(file.find(Raw(0.3)), std::string::npos);
}

// The caption becomes the variable's label, and the case count stays at 1 despite the title and
// blank rows.
TEST(SpssWriter, TitleRowsAreNoCases) {
    WriterRun<TTarvexToSPSS> e("t.sav", 1, {{"a"}});
    e.writer.AddTitle = true;
    e.writer.Options.Include(soBlankRowAfterCaptions);
    e.writer.Columns.Add().FieldName = "F1";
    e.writer.Columns[0].Width = 5;
    e.writer.Columns[0].Title.Caption = "Titel";
    EXPECT_EQ(Masked(e.Run()), Header("Tarvex 4.30", 1, 1) +
                                   Variable("F1", 5, A | 5 << 8, "Titel") + DictionaryEnd("F1=F1") +
                                   Codes({253, 0, 0, 0, 0, 0, 0, 0}) + "a       ");
}

TEST(SpssWriter, NamesReadersAccept) {
    // Short names of up to 8 characters; the long names (up to 64) keep the
    // field name's letter case.
    struct Case {
        std::string fieldName;
        const char* name;
        std::string longName;
    };
    // The order matters, because a name is made unique against those before it. CUSTOMER_NUMBER
    // would be cut to CUSTOMER, which is taken, so its last character gives way to 1. Letter case
    // does not count for this: "customer" clashes with CUSTOMER and then CUSTOME1, and ends as
    // custome2. Long names are settled separately, the last one ending in 1 at 64 characters.
    const Case cases[] = {
        {"CUSTOMER_NAME", "CUSTOMER", "CUSTOMER_NAME"},
        {"CUSTOMER_NUMBER", "CUSTOME1", "CUSTOMER_NUMBER"},
        {"Order No", "Order_No", "Order_No"},
        {"1st", "V1st", "V1st"},
        {"with", "Vwith", "Vwith"},
        {"a.", "a_", "a_"},
        {"", "V", "V"},
        {"customer", "custome2", "customer"},
        {"F\xFC", "F_", "F_"},
        {std::string(70, 'x') + "y", "xxxxxxxx", std::string(64, 'x')},
        {std::string(70, 'x') + "z", "xxxxxxx1", std::string(63, 'x') + "1"},
    };
    std::vector<std::pair<std::string, int>> columns;
    std::string expected, longNames;
    for (const auto& c : cases) {
        columns.emplace_back(c.fieldName, 1);
        expected += Variable(c.name, 1, A | 1 << 8, "");
        longNames += (longNames.empty() ? "" : "\t") + std::string(c.name) + "=" + c.longName;
    }
    ColumnsOnly<TTarvexToSPSS> e(columns);
    EXPECT_EQ(Masked(e.Run()), Header("Tarvex 4.30", 11, 0) + expected + DictionaryEnd(longNames));
}

TEST(SpssWriter, MsDosTextNamesItsCodePage) {
    WriterRun<TTarvexToSPSS> e("t.sav", 1, {{"M\xFCller"}});
    e.writer.CharacterSet = csASCII_MSDOS;
    e.writer.Columns.Add().FieldName = "F1";
    e.writer.Columns[0].Width = 6;
    // The code page shows in three places that must agree: 850 in the machine record, IBM850 in
    // the encoding record, and the byte 81 for the umlaut.
    EXPECT_EQ(Masked(e.Run()), Header("Tarvex 4.30", 1, 1) + Variable("F1", 6, A | 6 << 8, "") +
                                   DictionaryEnd("F1=F1", 850, "IBM850") +
                                   Codes({253, 0, 0, 0, 0, 0, 0, 0}) + "M\x81ller  ");
}

TEST(SpssWriter, NoColumnsAndOtherLayouts) {
    ColumnsOnly<TTarvexToSPSS> none({});
    // With no columns the file is still complete up to the end of the dictionary, and no code
    // block follows.
    EXPECT_EQ(Masked(none.Run()), Header("Tarvex 4.30", 0, 0) + DictionaryEnd());

    WriterRun<TTarvexToSPSS> e("Export.SAV", 1, {{"a"}});
    e.writer.Layout = elTabularForm;
    EXPECT_EQ(e.Run(), "FAILED: Fehler beim Datenexport.: Eine SPSS-Datei kann nur im Layout "
                       "elColumnar (ein Fall je Zeile) geschrieben werden.");
}

} // namespace
