/*
 * Checks the helpers that turn values into output: field texts and cell types, date and time
 * formats, row colours, markup escaping, messages and the table names taken from datasets. The
 * tests call the helpers directly and run no export. Within a test, options and the current record
 * carry over from one check to the next, so moving a line can change what the later checks see.
 */
#include "export/engine/ExportDS.h"
#include "export/engine/Tarvex2TXT.h"
#include "export/engine/TarvexEngDB.h"
#include "export/formats/Tarvex2HTML.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace velquin;
using namespace velquin::test;

namespace {

TEST(Values, FieldToTextAndCellTypeWithAndWithoutBlankIfZero) {
    FakeDesktop desktop;
    TClientDataSet t;
    t.FieldDefs.Add("I", ftInteger);
    t.FieldDefs.Add("S", ftString, 5);
    t.FieldDefs.Add("B", ftBoolean);
    t.FieldDefs.Add("D", ftDate);
    t.CreateDataSet();
    // Sets the fields from text where it can. An empty date text leaves the date null, which the
    // checks on ctDate and ctBlank need.
    auto row = [&](const char* i, const char* s, const char* d) {
        t.Append();
        t.Fields(0).SetAsString(i);
        t.Fields(1).SetAsString(s);
        t.Fields(2).SetAsBoolean(true);
        t.Fields(3).SetAsString(d);
        t.Post();
    };
    row("0", "0", "");
    row("7", "", "01.01.2026");
    TTarvexToText c;
    std::string text;
    // After the two appends the first record has to be made current again. The checks up to
    // t.Next() read its zeros.
    t.First();
    c.FieldToText(&t.Fields(2), text);
    EXPECT_EQ(text, "True"); // the platform's text without soFieldMask
    c.Options.Include(soFieldMask);
    c.DataFormats.BooleanTrue = "ja";
    c.FieldToText(&t.Fields(2), text);
    EXPECT_EQ(text, "ja");
    c.Options.Exclude(soFieldMask);
    EXPECT_EQ(c.GetCellType(&t.Fields(0), false), ctInteger);
    EXPECT_EQ(c.GetCellType(&t.Fields(3), false), ctDate); // a null date is still typed

    // The option blanks a zero in a number field but not the string "0". With true as the second
    // argument of GetCellType, the suppressed zero and the null date give ctBlank, and anything
    // else here gives ctString, even the integer 7 and the empty string; with false the field's
    // own type comes back.
    c.BlankIfZero = true;
    c.FieldToText(&t.Fields(0), text);
    EXPECT_EQ(text, "");
    EXPECT_EQ(c.GetCellType(&t.Fields(0), true), ctBlank);
    c.FieldToText(&t.Fields(1), text);
    EXPECT_EQ(text, "0");
    EXPECT_EQ(c.GetCellType(&t.Fields(1), true), ctString);
    EXPECT_EQ(c.GetCellType(&t.Fields(3), true), ctBlank);
    t.Next();
    c.FieldToText(&t.Fields(0), text);
    EXPECT_EQ(text, "7");
    EXPECT_EQ(c.GetCellType(&t.Fields(0), true), ctString);
    EXPECT_EQ(c.GetCellType(&t.Fields(1), true), ctString);
    EXPECT_EQ(c.GetCellType(nullptr, true), ctString);
}

// The settings build up from check to check. Month, day, year is the order before DateOrder is
// set.
TEST(Values, DateAndTimeFormatTexts) {
    TTarvexDataFormats f;
    f.DateSeparator = '.';
    f.FourDigitYear = true;
    f.LeadingZerosInDate = true;
    EXPECT_EQ(f.GetDateFormat(), "MM.DD.YYYY");
    f.DateOrder = doDMY;
    // A zero separator means none at all, so the parts run together.
    f.DateSeparator = 0;
    EXPECT_EQ(f.GetDateFormat(), "DDMMYYYY");
    // Without leading zeros, day and month shrink to one letter; without the four-digit year, so
    // does the year. The time keeps its two letters, with NN for minutes.
    f.LeadingZerosInDate = false;
    f.DateSeparator = '-';
    f.DateOrder = doYMD;
    EXPECT_EQ(f.GetDateFormat(), "YYYY-M-D");
    f.FourDigitYear = false;
    EXPECT_EQ(f.GetDateFormat(), "Y-M-D");
    f.TimeSeparator = ':';
    EXPECT_EQ(f.GetTimeFormat(), "HH:NN:SS");
    EXPECT_EQ(f.GetDateTimeFormat(), "Y-M-D HH:NN:SS");
}

TEST(Values, RowStylesLoadOnlyOnChange) {
    TTarvexToText c;
    // The style is already esNormal, so this call loads no colours and OddColor stays 0. That is
    // why ApplyRowColor leaves the 123 alone.
    c.ExportStyle.SetStyle(esNormal);
    EXPECT_EQ(c.ExportStyle.OddColor, 0u);
    TColor color = 123;
    c.ApplyRowColor(1, color);
    EXPECT_EQ(color, 123u);
    c.ExportStyle.SetStyle(esBrick);
    // With a loaded style the row number picks the colour: row 1 and row 2 get different ones.
    c.ApplyRowColor(1, color);
    EXPECT_EQ(color, 0x00CFDFDFu);
    c.ApplyRowColor(2, color);
    EXPECT_EQ(color, 0x00A0BFBFu);
    // This time the style does change, so the colours of esNormal are loaded and OddColor is no
    // longer 0.
    c.ExportStyle.SetStyle(esNormal);
    EXPECT_EQ(c.ExportStyle.OddColor, 0xFF000005u);
}

// The text with control characters is built with an explicit length of 10 because it contains a
// zero byte, at which a plain literal would end.
TEST(Values, EscapeMarkup) {
    // HTML 4 knows no &apos;.
    EXPECT_EQ(EscapeMarkup("<a href=\"x\">&'|\x99\xA9\xB0\xB1\xB6\xE4"),
              "&lt;a href=&quot;x&quot;&gt;&amp;&#39;|&trade;&copy;&deg;&plusmn;&para;\xE4");
    // Windows-1252 assigns no character to \x81, \x8D, \x8F, \x90 and \x9D, so they become numeric
    // references, such as 129 for \x81. The assigned neighbours \x80 and \x9E stay as bytes.
    EXPECT_EQ(EscapeMarkup("\x80\x81\x8D\x8F\x90\x9D\x9E"),
              "\x80&#129;&#141;&#143;&#144;&#157;\x9E");
    // Control characters HTML does not allow; TAB, CR and LF stay.
    EXPECT_EQ(EscapeMarkup(std::string("a\0b\x01\x0B\x1F\t\r\n\x7F", 10)),
              "a&#65533;b&#65533;&#65533;&#65533;\t\r\n\x7F");
    // In MS-DOS text these bytes are letters (\x99 is \xD6, \xB6 is \xC2).
    EXPECT_EQ(EscapeMarkup("\x81\x90\x99\xA9\xB0\xB1\xB6'\x01", false),
              "\x81\x90\x99\xA9\xB0\xB1\xB6&#39;&#65533;");
}

TEST(Values, MessageTableAndItsOverride) {
    TTarvexToText c;
    EXPECT_EQ(c.GetLanguageString(Msg::CancelledByUser),
              "Datenexport wurde vom Benutzer abgebrochen.");
    EXPECT_EQ(c.GetLanguageString(Msg::CurrencySymbolLabel), "&W?hrungs Symbol:");
    EXPECT_EQ(c.GetLanguageString(Msg{21}), "");
    EXPECT_EQ(c.GetLanguageString(Msg{117}), "");
    EXPECT_EQ(c.GetLanguageString(Msg::PropertyNotSpecified, "TableName"),
              "Die Eigenschaft TableName wurde nicht spezifiziert.");
    // Every number keeps its text: 0 to 116 without 21, 48 and 49. The expected
    // texts are Windows-1252 bytes, apart from the literals the table is written in.
    int withText = 0;
    // Starts below and ends above the table, so both ends are shown to give an empty text. 0 to
    // 116 are 117 numbers, and without the three gaps 114 remain.
    for (int id = -1; id <= 117; ++id)
        withText += !c.GetLanguageString(Msg{id}).empty();
    EXPECT_EQ(withText, 114);
    EXPECT_EQ(c.GetLanguageString(Msg{13}), "< &Zur\xFC"
                                            "ck");
    EXPECT_EQ(c.GetLanguageString(Msg{20}),
              "Dieser Experte erlaubt die Spezifikation von Details, wie die Daten exportiert "
              "werden sollen. Welches Export-Format m\xF6"
              "chten Sie w\xE4hlen?");
    EXPECT_EQ(c.GetLanguageString(Msg{47}), "LDAP Data Interchange Format (*.ldif)");
    EXPECT_EQ(c.GetLanguageString(Msg{50}), "Zeichensatz:");
    EXPECT_EQ(c.GetLanguageString(Msg{116}), "Mit bestehender Datei zusammenf\xFCgen");
    // The handler receives the table's text and may replace it; for numbers it does not handle,
    // the text stays.
    c.OnGetLanguageString = [](TTarvexCustomBaseComponent&, int id, std::string& text) {
        if (id == 3) text = "Export failed.";
    };
    EXPECT_EQ(c.GetLanguageString(Msg::ExportFailed), "Export failed.");
}

// A dataset class that carries a table name or SQL text.
class QueryLike : public TClientDataSet {
public:
    std::string tableName;
    TStringList sql;
    bool hasSql = false;
    // Returns a pointer even when the name is empty, so GetDatasetTableName has to test the text
    // as well before it turns to the SQL.
    const std::string* PublishedTableName() const override { return &tableName; }
    const TStringList* PublishedSQL() const override { return hasSql ? &sql : nullptr; }
};

// A table name comes first, with its extension removed and its case kept. If it is empty, the SQL
// is used: the word after "from", up to its dot, in capitals, so shop.orders gives SHOP. A text of
// a single word is itself taken as the name. Without a dataset, a name or SQL the result is empty.
TEST(Values, DatasetTableNames) {
    EXPECT_EQ(GetDatasetTableName(nullptr), "");
    QueryLike q;
    q.tableName = "kunden.db";
    EXPECT_EQ(GetDatasetTableName(&q), "kunden");
    q.tableName.clear();
    q.hasSql = true;
    q.sql.SetText("select *\nfrom shop.orders o where x");
    EXPECT_EQ(GetDatasetTableName(&q), "SHOP");
    q.sql.SetText("articles");
    EXPECT_EQ(GetDatasetTableName(&q), "ARTICLES");
    TClientDataSet plain;
    EXPECT_EQ(GetDatasetTableName(&plain), "");
}

} // namespace
