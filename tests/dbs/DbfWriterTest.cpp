/*
 * Compares dBase files byte by byte with expected ones put together here. Header() builds the file
 * header and field descriptors, Masked() blanks the export date in the written file, and Pad() and
 * Right() lay out the values of a record. Most tests set up a source and a writer in a WriterRun,
 * or in ColumnsOnly where just the fields matter, and compare the result of Run(), which is the
 * file's bytes or a text starting with "FAILED:". Covered are field types, naming, splitting,
 * limits and typed cells.
 */
#include "DbsSupport.h"
#include "export/formats/Tarvex2DBF.h"
#include "platform/ByteWriter.h"
#include "platform/Cp1252Literal.h"

#include <gtest/gtest.h>

using namespace velquin;
using namespace velquin::test;

namespace {

// One expected field descriptor. The name may have at most 11 characters, or the padding computed
// in Header() wraps around.
struct Field {
    const char* name;
    char type;
    int length;
    int decimals;
};

// The expected header and descriptors; the three date bytes are zero and
// are masked in the written file by Masked().
std::string Header(std::uint32_t records, const std::vector<Field>& fields,
                   std::uint8_t version = 0x03) {
    // Starts at 1 for the flag byte that opens each record; the tests write it as the blank in
    // front of the values.
    int recordLength = 1;
    for (const auto& f : fields)
        recordLength += f.length;
    TByteWriter w;
    w.U8(version).Fill(3).U32(records);
    // The header's own size: 32 bytes, 32 for each field and 1 for the closing "\r". Two fields
    // give 97. Tests that look at the records alone skip the same number of bytes.
    w.U16(static_cast<std::uint16_t>(32 * fields.size() + 33));
    // Reserved bytes, but byte 29 names the code page: 0x03 Windows ANSI.
    w.U16(static_cast<std::uint16_t>(recordLength)).Fill(17).U8(0x03).Fill(2);
    // Where a field starts within the record, after the flag byte: of two fields 15 wide, the
    // first is at 1 and the second at 16.
    std::uint32_t displacement = 1;
    for (const auto& f : fields) {
        // A descriptor is 32 bytes: 11 for the name, 1 for the type, 4 for the displacement, 1
        // each for length and decimals, and 14 reserved.
        w.Bytes(f.name).Fill(11 - std::strlen(f.name)).U8(static_cast<std::uint8_t>(f.type));
        w.U32(displacement).U8(static_cast<std::uint8_t>(f.length));
        w.U8(static_cast<std::uint8_t>(f.decimals)).Fill(14);
        displacement += static_cast<std::uint32_t>(f.length);
    }
    // Closes the descriptors. The first record follows directly, and with no records this is the
    // last byte of the file.
    w.Bytes("\r");
    return w.Data();
}

// Clears bytes 1 to 3, so that expected files need not know the day of the run. A shorter text is
// returned unchanged, as replace() would throw on an empty one.
std::string Masked(std::string file) {
    if (file.size() >= 4) file.replace(1, 3, 3, '\0');
    return file;
}

// The text must not be longer than n: the unsigned difference would wrap to a huge count and the
// string constructor would throw.
std::string Pad(const std::string& s, std::size_t n) {
    return s + std::string(n - s.size(), ' ');
}

TEST(DbfWriter, ResultTableBytes) {
    WriterRun<TTarvexToDBF> e("Export.DBF", 2, {{"abc", "M\xFCller"}, {"x", ""}});
    const std::string file = e.Run();
    // The second row's F2 is empty, so its 15 blanks join the padding of F1 and one Pad to 30
    // covers both fields.
    EXPECT_EQ(Masked(file), Header(2, {{"F1", 'C', 15, 0}, {"F2", 'C', 15, 0}}) + " " +
                                Pad("abc", 15) + Pad("M\xFCller", 15) + " " + Pad("x", 30));
    // The export date, year minus 1900.
    int year, month, day;
    DecodeDate(Now(), year, month, day);
    // Compared as unsigned, because from 2028 on the value is above 127 and would be negative in a
    // signed char.
    EXPECT_EQ(static_cast<unsigned char>(file[1]), year - 1900);
    EXPECT_EQ(file[2], month);
    EXPECT_EQ(file[3], day);
}

TEST(DbfWriter, NoRecordsAndTitleRow) {
    WriterRun<TTarvexToDBF> e("Export.DBF", 1, {});
    EXPECT_EQ(Masked(e.Run()), Header(0, {{"F1", 'C', 15, 0}}));
    // A title row is a record of its own, each caption formatted like a value.
    WriterRun<TTarvexToDBF> t("Export.DBF", 1, {{"v"}});
    t.writer.AddTitle = true;
    // The blank row is a record as well, so one data row gives three: caption, blank, value. The
    // record count in the header must include all of them.
    t.writer.Options.Include(soBlankRowAfterCaptions);
    EXPECT_EQ(Masked(t.Run()), Header(3, {{"F1", 'C', 15, 0}}) + " " + Pad("F1", 15) + " " +
                                   Pad("", 15) + " " + Pad("v", 15));
}

TEST(DbfWriter, TypedFieldsAndTheirTexts) {
    WriterRun<TTarvexToDBF> e("typed.dbf");
    FillTypedTable(e.source.Table);
    // Widths follow from the types: 11 for an integer, 15 with 2 decimals for floating values, 8
    // for a date, 1 for a Boolean. The memo is written as a text of 254. With the flag byte a
    // record is 1 + 11 + 20 + 15 + 15 + 8 + 1 + 254 = 325 bytes.
    const std::string expected = Header(3, {{"ID", 'N', 11, 0},
                                            {"NAME", 'C', 20, 0},
                                            {"PRICE", 'N', 15, 2},
                                            {"WEIGHT", 'N', 15, 2},
                                            {"DAY", 'D', 8, 0},
                                            {"ACTIVE", 'L', 1, 0},
                                            {"NOTE", 'C', 254, 0}}) +
                                 // Numbers right-justified with a decimal point, dates as YYYYMMDD,
                                 // Booleans T/F, texts padded.
                                 " " + "          1" +
                                 Pad("M\xFC"
                                     "ller",
                                     20) +
                                 "          12.50" + "           0.25" + "20260307" + "T" +
                                 Pad("erste Zeile", 254) + " " + "        -20" +
                                 Pad("Stra\xDF"
                                     "e \"B\"; 7",
                                     20) +
                                 "        1234.56" + "          -3.00" + "19991231" + "F" +
                                 Pad("a;b,c", 254) +
                                 // Null values: numbers 0, dates and Booleans blank.
                                 " " + "          0" + Pad("", 20) + "           0.00" +
                                 "           0.00" + "        " + " " + Pad("", 254);
    EXPECT_EQ(Masked(e.Run()), expected);
}

TEST(DbfWriter, ShortNumbersCutAndPadded) {
    WriterRun<TTarvexToDBF> e("n.dbf");
    auto& t = e.source.Table;
    t.FieldDefs.Add("S", ftSmallint);
    t.FieldDefs.Add("F", ftFloat);
    t.FieldDefs.Add("I", ftInteger);
    t.FieldDefs.Add("C", ftString, 30);
    t.CreateDataSet();
    t.Append();
    t.Fields(0).SetAsInteger(7);
    t.Fields(1).SetAsFloat(3.5);
    // Fills the 11 characters of an integer field exactly, sign included.
    t.Fields(2).SetAsInteger(-2147483647);
    t.Fields(3).SetAsString("a text longer than its field");
    t.Post();
    t.Append();
    t.Fields(1).SetAsFloat(1234567890123.25); // 16 characters in a field of 15
    t.Post();
    auto& c = e.writer.Columns;
    for (const char* name : {"S", "F", "I", "C"})
        c.Add().FieldName = name;
    // The column's width wins over the 30 of the source field: the value is cut to "a text" and
    // the null in the second record takes 6 blanks.
    c[3].Width = 6;
    // Skips the header: 32 bytes, four descriptors of 32 and the closing byte, 161 in all.
    const std::string body = e.Run().substr(32 * 5 + 1);
    // Numbers keep their right end. The 16 characters of 1234567890123.25 lose the leading 1 to
    // fit 15, so the point and decimals stay in place. TypedCellsKeepTheirValues shows that with
    // NumericCells such a number fails the export instead.
    EXPECT_EQ(body, std::string(" ") + "    7" + "           3.50" + "-2147483647" + "a text" +
                        " " + "    0" + "234567890123.25" + "          0" + "      ");
}

TEST(DbfWriter, FieldNamesAreCutAndMadeUnique) {
    struct Case {
        std::vector<std::pair<std::string, int>> columns;
        std::vector<Field> fields;
    };
    // Names are cut to 10 characters before they are compared, so CUSTOMER_NAME and
    // CUSTOMER_NUMBER clash as CUSTOMER_N. A repeated name that ends in a digit counts on (F1,
    // F2), another gets a 1 appended, and one already 10 long gives up its last character for it.
    // Blanks become underscores, and names that differ in case alone are left as they are.
    const Case cases[] = {
        {{{"F1", 5}, {"F1", 5}}, {{"F1", 'C', 5, 0}, {"F2", 'C', 5, 0}}},
        {{{"NAME", 5}, {"NAME", 5}}, {{"NAME", 'C', 5, 0}, {"NAME1", 'C', 5, 0}}},
        {{{"ABCDEFGHIJ", 5}, {"ABCDEFGHIJ", 5}},
         {{"ABCDEFGHIJ", 'C', 5, 0}, {"ABCDEFGHI1", 'C', 5, 0}}},
        {{{"CUSTOMER_NAME", 5}, {"CUSTOMER_NUMBER", 5}},
         {{"CUSTOMER_N", 'C', 5, 0}, {"CUSTOMER_1", 'C', 5, 0}}},
        {{{"1", 5}, {"1", 5}, {"1", 5}}, {{"1", 'C', 5, 0}, {"2", 'C', 5, 0}, {"3", 'C', 5, 0}}},
        {{{"Order No", 5}, {"name", 5}, {"NAME", 5}},
         {{"Order_No", 'C', 5, 0}, {"name", 'C', 5, 0}, {"NAME", 'C', 5, 0}}},
        // Widths: 0 gives 10, more than 254 gives 254 (dBase III's widest).
        {{{"A", 0}, {"B", 300}}, {{"A", 'C', 10, 0}, {"B", 'C', 254, 0}}},
    };
    for (const auto& c : cases) {
        ColumnsOnly<TTarvexToDBF> e(c.columns);
        // There are no rows, so the whole file is the header and its fields.
        EXPECT_EQ(Masked(e.Run()), Header(0, c.fields)) << c.columns[0].first;
    }
}

TEST(DbfWriter, VersionByteAndRepeatedExports) {
    WriterRun<TTarvexToDBF> e("Export.DBF", 1, {{"a"}, {"b"}});
    const std::string plain = e.Run();
    e.writer.DBFVersion = FoxProMemo;
    std::string fox = e.Run();
    EXPECT_EQ(static_cast<unsigned char>(fox[0]), 0xF5);
    // With the version byte put back, the rest must match: the version changes nothing else in the
    // file.
    fox[0] = plain[0];
    EXPECT_EQ(fox, plain);

    // A second file of the same component holds only its own records.
    e.writer.DBFVersion = dBase3;
    // Just the first record changes from "a" to "c". The second file must hold "c" and "b" and a
    // count of 2, not add to the records of the runs before.
    e.source.Table.First();
    e.source.Table.Edit();
    e.source.Table.Fields(0).SetAsString("c");
    e.source.Table.Post();
    e.writer.FileName = e.dir / "second.dbf";
    EXPECT_EQ(Masked(e.Run()),
              Header(2, {{"F1", 'C', 15, 0}}) + " " + Pad("c", 15) + " " + Pad("b", 15));
}

TEST(DbfWriter, SplitFilesCountTheirOwnRecords) {
    // Three rows at two per file give files of 2 and 1 records. The first keeps the name it was
    // given, the next gets 001 before the extension, and each has a full header with its own
    // count.
    WriterRun<TTarvexToDBF> e("Export.DBF", 1, {{"1"}, {"2"}, {"3"}});
    e.writer.RowsPerFile = 2;
    e.Run();
    EXPECT_EQ(Masked(ReadFile(e.writer.FileName)),
              Header(2, {{"F1", 'C', 15, 0}}) + " " + Pad("1", 15) + " " + Pad("2", 15));
    EXPECT_EQ(Masked(ReadFile(e.dir / "Export001.DBF")),
              Header(1, {{"F1", 'C', 15, 0}}) + " " + Pad("3", 15));
}

TEST(DbfWriter, RefusesWhatATableCannotHold) {
    std::vector<std::pair<std::string, int>> many;
    // One field above the limit of 255. Taking one away below gives the widest table that must
    // still be written.
    for (int i = 0; i < 256; ++i)
        many.emplace_back("C" + std::to_string(i), 1);
    ColumnsOnly<TTarvexToDBF> wide(many);
    wide.Run();
    EXPECT_EQ(wide.writer.ExportState, xsFailed);
    EXPECT_EQ(wide.desktop.Boxes().back().text,
              "Fehler beim Datenexport.: Eine dBase-Tabelle kann höchstens 255 Felder haben; der "
              "Export hat 256 Spalten. Exportieren Sie weniger Spalten oder wählen Sie ein "
              "Format ohne diese Grenze, etwa Text."_cp1252);
    EXPECT_TRUE(std::filesystem::is_empty(wide.dir.path())); // refused before any file
    many.pop_back();
    ColumnsOnly<TTarvexToDBF> widest(many);
    widest.Run();
    EXPECT_EQ(widest.writer.ExportState, xsDone);

    WriterRun<TTarvexToDBF> reversed("Export.DBF", 1, {{"a"}});
    // One record per row is the only shape the format has, so the layout with rows and columns
    // swapped is refused as well.
    reversed.writer.Layout = elReversedColumnar;
    EXPECT_EQ(reversed.Run(), "FAILED: Fehler beim Datenexport.: Eine dBase-Tabelle kann nur im "
                              "Layout elColumnar (ein Datensatz je Zeile) geschrieben werden.");
}

TEST(DbfWriter, BadDateTextFailsTheExport) {
    WriterRun<TTarvexToDBF> e("d.dbf");
    e.source.Table.FieldDefs.Add("D", ftDate);
    e.source.Table.CreateDataSet();
    e.source.Table.Append();
    e.source.Table.Fields(0).SetAsDateTime(EncodeDate(2024, 3, 1));
    e.source.Table.Post();
    // The handler replaces the text of each cell, and a date field is built from that text, so
    // words that are no date have to stop the export.
    e.writer.OnGetCellParams = [](TTarvexCustomBaseComponent&, TField*, std::string& text, TFont*,
                                  TAlignment&, TColor&, TCellType&) { text = "kein Datum"; };
    EXPECT_EQ(e.Run().substr(0, 7), "FAILED:");
    // The same writer must work again after the failure. Without the handler the record is the
    // flag byte and the date as YYYYMMDD, after 65 bytes of header for one field.
    e.writer.OnGetCellParams = nullptr;
    EXPECT_EQ(e.Run().substr(32 * 2 + 1), " 20240301");
}

// Right-justifies as numeric fields do. As with Pad(), the text must not be longer than n.
std::string Right(const std::string& s, std::size_t n) {
    return std::string(n - s.size(), ' ') + s;
}

// With typed cells: floats in their fewest digits (the field announces the
// most decimals a value needed), date-times as text, every digit of a large
// integer, null numbers blank.
TEST(DbfWriter, TypedCellsKeepTheirValues) {
    WriterRun<TTarvexToDBF> e("t.dbf");
    e.writer.NumericCells = true;
    auto& t = e.source.Table;
    t.FieldDefs.Add("F", ftFloat);
    t.FieldDefs.Add("T", ftDateTime);
    t.FieldDefs.Add("L", ftLargeint);
    t.CreateDataSet();
    t.Append();
    t.Fields(0).SetAsFloat(0.1);
    t.Fields(1).SetAsDateTime(EncodeDate(2024, 1, 31) + EncodeTime(13, 45, 7, 0));
    // This is 2^53 + 1, which a double cannot hold, so the last digit survives just if the value
    // never passes through one.
    t.Fields(2).SetAsInteger(9007199254740993);
    t.Post();
    t.Append();
    // Needs three decimals, so the field announces 3 although the record before it needed one. 0.1
    // is still written as "0.1", not "0.100".
    t.Fields(0).SetAsFloat(-1234.125);
    // The smallest 64-bit integer, written as a difference because its digits without the sign do
    // not fit the type. Its 20 characters fill the field exactly.
    t.Fields(2).SetAsInteger(-9223372036854775807 - 1);
    t.Post();
    t.Append(); // all null
    t.Post();
    for (const char* name : {"F", "T", "L"})
        e.writer.Columns.Add().FieldName = name;
    // The record of nulls is 20 + 19 + 20 = 59 blanks after its flag byte; without NumericCells
    // the numbers would be zeros.
    EXPECT_EQ(Masked(e.Run()),
              Header(3, {{"F", 'N', 20, 3}, {"T", 'C', 19, 0}, {"L", 'N', 20, 0}}) + " " +
                  Right("0.1", 20) + "2024-01-31 13:45:07" + Right("9007199254740993", 20) + " " +
                  Right("-1234.125", 20) + Pad("", 19) + "-9223372036854775808" + " " +
                  Pad("", 59));

    // A number the field cannot hold fails the export rather than lose its
    // leading digits; no file is left.
    std::filesystem::remove(e.writer.FileName);
    t.First();
    t.Edit();
    // Written out, this double has 26 digits against a field of 20. The message shows the exact
    // value it stores, hence the digits after the zeros.
    t.Fields(0).SetAsFloat(1e25);
    t.Post();
    EXPECT_EQ(e.Run(), "FAILED: Fehler beim Datenexport.: Die Zahl 10000000000000000905969664 "
                       "passt nicht in das dBase-Feld F mit 20 Zeichen; es wurde nichts "
                       "exportiert.");
    // The file of the first run was removed above, so anything found here would come from the
    // failed export.
    EXPECT_TRUE(std::filesystem::is_empty(e.dir.path()));
}

} // namespace
