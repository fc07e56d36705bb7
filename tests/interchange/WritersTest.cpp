// The CSV and JSON writers byte for byte.
#include "export/formats/Tarvex2CSV.h"
#include "export/formats/Tarvex2JSON.h"
#include "sheets/SheetFixtures.h"

#include <gtest/gtest.h>

using namespace velquin;
using namespace velquin::test;

namespace {

// Compares the output of the CSV and JSON writers with literal expected files, so a change in
// quoting, encoding, line ends or number format shows up as a byte difference. Each test fills a
// table through a WriterRun, sets options on its writer and calls Run(), which exports and returns
// the file's content. Run() can be repeated on the same object after changing an option, and
// several tests use this to compare two settings on the same data. Source values are Windows-1252
// bytes, while expected texts use the encoding of the chosen output.
const std::string kBom = "\xEF\xBB\xBF";

// Values that need quoting or conversion, two to a record.
const std::vector<std::vector<std::string>> kRows = {
    {"M\xFCller", "a;b"},
    {"q\"x", "Zeile 1\r\nZeile 2"},
    {"", "\x80 12,50"},
};

TEST(CsvWriter, SeparatorsEncodingsAndTitles) {
    // Quoting depends on the separator: "a;b" is quoted only in the semicolon case and the value
    // with 12,50 only in the comma case. Quotes and line breaks force quoting with each separator,
    // and an inner quote is doubled. The byte order mark appears only with UTF-8.
    struct Case {
        const char* name;
        char separator;
        TTarvexEncoding encoding;
        bool title;
        std::string file;
    } cases[] = {
        {"default: semicolon, UTF-8", ';', enUTF8, false,
         kBom + "M\xC3\xBCller;\"a;b\"\r\n\"q\"\"x\";\"Zeile 1\r\nZeile 2\"\r\n;\xE2\x82\xAC 12,50\r\n"},
        {"comma, Windows-1252, title", ',', enANSI, true,
         "F1,F2\r\nM\xFCller,a;b\r\n\"q\"\"x\",\"Zeile 1\r\nZeile 2\"\r\n,\"\x80 12,50\"\r\n"},
        {"tab", '\t', enANSI, false,
         "M\xFCller\ta;b\r\n\"q\"\"x\"\t\"Zeile 1\r\nZeile 2\"\r\n\t\x80 12,50\r\n"},
        {"a separator beyond ASCII in UTF-8", '\xA7', enUTF8, false,
         kBom + "M\xC3\xBCller\xC2\xA7" "a;b\r\n\"q\"\"x\"\xC2\xA7\"Zeile 1\r\nZeile 2\"\r\n"
                "\xC2\xA7\xE2\x82\xAC 12,50\r\n"},
    };
    for (const auto& c : cases) {
        // A new writer for each case keeps the settings of one case from reaching the next.
        WriterRun<TTarvexToCSV> e("out.csv", Formats::Application);
        FillResultTable(e.source.Table, 2, kRows);
        e.writer.Separator = c.separator;
        e.writer.Encoding = c.encoding;
        e.writer.AddTitle = c.title;
        EXPECT_EQ(e.Run(), c.file) << c.name;
    }
}

TEST(CsvWriter, HeaderFooterPartsAndTypedValues) {
    WriterRun<TTarvexToCSV> e("out.csv", Formats::Application);
    FillResultTable(e.source.Table, 2, {{"1", "a"}, {"2", "b"}, {"3", "c"}});
    e.writer.Encoding = enANSI;
    e.writer.AddTitle = true;
    // The blank row still has its separators, so with two columns it is written as a single ";".
    e.writer.Options.Include(soBlankRowAfterCaptions);
    e.writer.Header.Add("Kopf; eins");
    e.writer.Footer.Add("Fu\xDF");
    // Three records at two per file give a first file with records 1 and 2 and a second,
    // out001.csv, with record 3. Header, titles, blank row and footer are repeated in both.
    e.writer.RowsPerFile = 2;
    EXPECT_EQ(e.Run(), "\"Kopf; eins\"\r\nF1;F2\r\n;\r\n1;a\r\n2;b\r\nFu\xDF\r\n");
    EXPECT_EQ(ReadFile(e.dir / "out001.csv"), "\"Kopf; eins\"\r\nF1;F2\r\n;\r\n3;c\r\nFu\xDF\r\n");

    // Typed values as the run formats them; the decimal comma is quoted only
    // where the comma separates.
    WriterRun<TTarvexToCSV> typed("typed.csv", Formats::Application);
    FillTypedSheetTable(typed.source.Table);
    typed.writer.Encoding = enANSI;
    const std::string semicolon = typed.Run();
    // Cutting at the first \r\n leaves the first record alone, which works because none of its
    // values holds a line break.
    EXPECT_EQ(semicolon.substr(0, semicolon.find("\r\n")),
              "7;255;2147483647;-1;3,14159265358979;12,5;07.03.2026;06:30:15;07.03.2026 "
              "12:00:00;True;M\xFCller");
    typed.writer.Separator = ',';
    const std::string comma = typed.Run();
    EXPECT_EQ(comma.substr(0, comma.find("\r\n")),
              "7,255,2147483647,-1,\"3,14159265358979\",\"12,5\",07.03.2026,06:30:15,07.03.2026 "
              "12:00:00,True,M\xFCller");
    // The search starts at size - 3 to step over the final \r\n and so finds the one before the
    // last record. That record has eleven empty values and therefore ten commas.
    EXPECT_EQ(comma.substr(comma.rfind("\r\n", comma.size() - 3)), "\r\n,,,,,,,,,,\r\n");
}

TEST(JsonWriter, ArrayAndLines) {
    WriterRun<TTarvexToJSON> e("out.json", Formats::Application);
    FillResultTable(e.source.Table, 2, kRows);
    e.writer.Columns.Add().FieldName = "F1";
    e.writer.Columns.Add().FieldName = "F2";
    // The caption, not the field name, becomes the name in each object, so its quotes must be
    // escaped and its \xDF converted to UTF-8.
    e.writer.Columns[0].Title.Caption = "Name \"1\"";
    e.writer.Columns[1].Title.Caption = "Stra\xDF" "e";
    e.writer.Header.Add("left out");
    e.writer.AddTitle = true; // no title row: the titles are the names
    const std::string objects[] = {
        "{\"Name \\\"1\\\"\":\"M\xC3\xBCller\",\"Stra\xC3\x9F" "e\":\"a;b\"}",
        "{\"Name \\\"1\\\"\":\"q\\\"x\",\"Stra\xC3\x9F" "e\":\"Zeile 1\\r\\nZeile 2\"}",
        "{\"Name \\\"1\\\"\":\"\",\"Stra\xC3\x9F" "e\":\"\xE2\x82\xAC 12,50\"}",
    };
    // The array form puts one object on a line, with commas between them and brackets on lines of
    // their own. JSON Lines writes the same objects without brackets or commas.
    EXPECT_EQ(e.Run(), "[\n" + objects[0] + ",\n" + objects[1] + ",\n" + objects[2] + "\n]\n");
    e.writer.JSONLines = true;
    EXPECT_EQ(e.Run(), objects[0] + "\n" + objects[1] + "\n" + objects[2] + "\n");

    WriterRun<TTarvexToJSON> empty("empty.json", Formats::Application);
    FillResultTable(empty.source.Table, 1, {});
    // Without records the array form still has to be valid JSON, so the brackets remain; JSON
    // Lines gives an empty file.
    EXPECT_EQ(empty.Run(), "[\n]\n");
    empty.writer.JSONLines = true;
    EXPECT_EQ(empty.Run(), "");
}

TEST(JsonWriter, EveryByteGivesValidJson) {
    WriterRun<TTarvexToJSON> e("out.json", Formats::Application);
    // The length 8 counts the bytes after escapes: four control characters, \x7F, backslash, slash
    // and tab.
    FillResultTable(e.source.Table, 1,
                    {{std::string("\x01\x08\x0C\x1F\x7F\\/\t", 8)}, {"\x81\x8D\x8F\x90\x9D\x80"}});
    EXPECT_EQ(e.Run(), "[\n{\"F1\":\"\\u0001\\u0008\\u000c\\u001f\x7F\\\\/\\t\"},\n"
                       "{\"F1\":\"\\u0081\\u008d\\u008f\\u0090\\u009d\xE2\x82\xAC\"}\n]\n");

    // MS-DOS text: the OEM page's letters in UTF-8 (its 0x81 is the u umlaut).
    WriterRun<TTarvexToJSON> oem("oem.json", Formats::Application);
    FillResultTable(oem.source.Table, 1, {{"M\xFCller \xC4"}});
    oem.writer.CharacterSet = csASCII_MSDOS;
    EXPECT_EQ(oem.Run(), "[\n{\"F1\":\"M\xC3\xBCller \xC3\x84\"}\n]\n");
}

TEST(JsonWriter, TypedFieldsGiveNumbersBooleansDatesAndNull) {
    WriterRun<TTarvexToJSON> e("typed.json", Formats::Application);
    FillTypedSheetTable(e.source.Table);
    e.writer.JSONLines = true;
    const std::string out = e.Run();
    EXPECT_EQ(out.substr(0, out.find('\n')),
              "{\"SMALL\":7,\"INT\":255,\"BIG\":2147483647,\"NEG\":-1,\"FLOAT\":3.14159265358979,"
              "\"PRICE\":12.5,\"DAY\":\"2026-03-07\",\"AT\":\"06:30:15\","
              "\"STAMP\":\"2026-03-07T12:00:00\",\"FLAG\":true,\"NAME\":\"M\xC3\xBCller\"}");
    // A large whole number is written with its digits, without exponent or decimal point.
    EXPECT_NE(out.find("\"FLOAT\":1000000000000000,"), std::string::npos) << out;
    // The last "{" starts the last record, whose fields are empty. Each type gives null except the
    // string, which gives "".
    EXPECT_EQ(out.substr(out.rfind('{')),
              "{\"SMALL\":null,\"INT\":null,\"BIG\":null,\"NEG\":null,\"FLOAT\":null,"
              "\"PRICE\":null,\"DAY\":null,\"AT\":null,\"STAMP\":null,\"FLAG\":null,"
              "\"NAME\":\"\"}\n");
    // With soFieldMask every value is the text it shows.
    e.writer.Options.Include(soFieldMask);
    EXPECT_NE(e.Run().find("\"SMALL\":\"7\""), std::string::npos);
}

TEST(JsonWriter, OtherLayoutsAreRefused) {
    WriterRun<TTarvexToJSON> e("out.json", Formats::Application);
    FillResultTable(e.source.Table, 1, {{"a"}});
    e.writer.Layout = elTabularForm;
    // With soShowMessage the refusal is also shown as a message box, which the fake desktop
    // records so that its text can be checked.
    e.writer.Options.Include(soShowMessage);
    // Execute() is called directly because the outcome is read from ExportState here, not from a
    // file's content.
    e.writer.Execute();
    EXPECT_EQ(e.writer.ExportState, xsFailed);
    EXPECT_NE(e.desktop.Boxes().back().text.find("nur die Anordnung in Spalten"), std::string::npos);
}

} // namespace
