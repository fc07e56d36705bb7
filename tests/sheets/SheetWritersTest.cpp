// The SYLK, DIF, Lotus 1-2-3 and Quattro Pro writers byte for byte, and the
// format list entries that start them.
#include "SheetFixtures.h"
#include "app/core/ExportFormats.h"
#include "export/formats/Tarvex2DIF.h"
#include "export/formats/Tarvex2SYLK.h"
#include "export/formats/Tarvex2WKS.h"
#include "export/formats/Tarvex2XLS.h"
#include "platform/SysUtils.h"

#include <cstring>
#include <gtest/gtest.h>

using namespace velquin;
using namespace velquin::test;

namespace {

// Exports small in-memory tables through the SYLK, DIF, Lotus and Quattro writers and compares the
// bytes that come back with hand-written ones. A test creates a WriterRun, fills its table or sets
// up one cell with OneCell, changes writer properties if needed and then calls Run, so the setup
// has to come before that call. Expected text output is built with Lines and expected binary
// output with Hex, while Records cuts a binary stream up so that one record can be picked by
// position or type. Later tests cover number precision across the writers, the sheet name rule and
// the application's format list.
std::string Lines(std::initializer_list<std::string> lines) {
    std::string out;
    for (const auto& l : lines)
        out += l + "\r\n";
    return out;
}

// --- SYLK --------------------------------------------------------------------

TEST(SylkWriter, OneCellRecordAndOneFormatRecordPerCell) {
    WriterRun<TTarvexToSYLK> e("Export.SLK", Formats::Application);
    // Two rows of three fields give the bounds Y3 and X5: the row count plus one and the column
    // count plus two. The cells count from 1, and a double quote inside a value is written as it
    // is, not doubled.
    FillResultTable(e.source.Table, 3, {{"ab", "M\xFCller", ""}, {"1", "x;y", "q\"x"}});
    EXPECT_EQ(e.Run(), Lines({"ID;PVelquin Version 1.0;N;E", "B;Y3;X5", "F;W1 1 15", "F;W2 2 15",
                              "F;W3 3 15", "C;Y1;X1;K\"ab\"", "F;FG0L", "C;Y1;X2;K\"M\xFCller\"",
                              "F;FG0L", "C;Y1;X3;K\"\"", "F;FG0L", "C;Y2;X1;K\"1\"", "F;FG0L",
                              // a lone semicolon would end the value
                              "C;Y2;X2;K\"x;;y\"", "F;FG0L", "C;Y2;X3;K\"q\"x\"", "F;FG0L", "E"}));
}

TEST(SylkWriter, AlignmentLettersAndHeaderAndFooterInColumnTwo) {
    for (auto [alignment, letter] : {std::pair{taLeftJustify, "L"}, std::pair{taRightJustify, "R"},
                                     std::pair{taCenter, "C"}}) {
        WriterRun<TTarvexToSYLK> e("Export.SLK", Formats::Application);
        // The type is ctInteger, yet the text is still written in quotes. Both semicolons are
        // doubled and the quote is not, so the value becomes four semicolons and a quote between
        // the enclosing quotes.
        e.OneCell(CellAs(ctInteger, ";;\"", alignment));
        e.writer.Header.Add("Kopf");
        e.writer.Footer.Add("Fu\xDF");
        EXPECT_EQ(e.Run(),
                  Lines({"ID;PVelquin Version 1.0;N;E", "B;Y2;X3", "F;W1 1 15", "C;Y1;X2;K\"Kopf\"",
                         "F;FG0L", "C;Y2;X1;K\";;;;\"\"", std::string("F;FG0") + letter,
                         "C;Y3;X2;K\"Fu\xDF\"", "F;FG0L", "E"}));
    }
}

TEST(SylkWriter, EmptyExport) {
    WriterRun<TTarvexToSYLK> e("Export.SLK", Formats::Application);
    // With no rows the bounds fall to Y1, while X5 and the three width lines stay, because they
    // depend on the columns alone.
    FillResultTable(e.source.Table, 3, {});
    EXPECT_EQ(e.Run(), Lines({"ID;PVelquin Version 1.0;N;E", "B;Y1;X5", "F;W1 1 15", "F;W2 2 15",
                              "F;W3 3 15", "E"}));
}

// --- DIF ---------------------------------------------------------------------

const std::initializer_list<std::string> kDifHeader3 = {"TABLE",   "0,1", "\"Velquin Version 1.0\"",
                                                        "VECTORS", "0,5", "\"\""};

TEST(DifWriter, OneTupleOfStringValuesPerRow) {
    WriterRun<TTarvexToDIF> e("Export.DIF", Formats::Application);
    // VECTORS carries the column count plus two, 5 for three fields, and TUPLES the row count plus
    // one, 3 for two rows. The quote in the second row goes out undoubled here as well.
    FillResultTable(e.source.Table, 3, {{"ab", "M\xFCller", ""}, {"1,5", "q\"x", "x;y"}});
    EXPECT_EQ(e.Run(), Lines(kDifHeader3) +
                           Lines({"TUPLES", "0,3",      "\"\"", "DATA",    "0,0",  "\"\"",
                                  "-1,0",   "BOT",      "1,0",  "\"ab\"",  "1,0",  "\"M\xFCller\"",
                                  "1,0",    "\"\"",     "-1,0", "BOT",     "1,0",  "\"1,5\"",
                                  "1,0",    "\"q\"x\"", "1,0",  "\"x;y\"", "-1,0", "EOD"}));
}

TEST(DifWriter, EmptyExportAndNumbersAsStrings) {
    WriterRun<TTarvexToDIF> empty("Export.DIF", Formats::Application);
    // Without rows the tuple count is 0 + 1 and the data part goes straight from its header to
    // EOD, with no BOT.
    FillResultTable(empty.source.Table, 3, {});
    EXPECT_EQ(empty.Run(), Lines(kDifHeader3) + Lines({"TUPLES", "0,1", "\"\"", "DATA", "0,0",
                                                       "\"\"", "-1,0", "EOD"}));

    // A typed number is a string item, and a header line opens its tuple.
    WriterRun<TTarvexToDIF> e("Export.DIF", Formats::Application);
    // The comma has to survive: 2,5 is expected as quoted text under a 1,0 line, just like a
    // string cell.
    e.OneCell(CellAs(ctDouble, "2,5"));
    e.writer.Header.Add("Kopf");
    EXPECT_EQ(e.Run(), Lines({"TABLE",    "0,1",     "\"Velquin Version 1.0\"",
                              "VECTORS",  "0,3",     "\"\"",
                              "TUPLES",   "0,2",     "\"\"",
                              "DATA",     "0,0",     "\"\"",
                              "-1,0",     "BOT",     "1,0",
                              "\"Kopf\"", "-1,0",    "BOT",
                              "1,0",      "\"2,5\"", "-1,0",
                              "EOD"}));
}

// --- Lotus 1-2-3 and Quattro Pro ------------------------------------------------

TEST(LotusWriter, WorkedExample) {
    WriterRun<TTarvexToWKS> e("Export.WK1", Formats::Application);
    // Numbers are little-endian, and a cell names its column before its row, so c in the first row
    // has 01 00 00 00 after the F1 byte. In the range record the end column is the column count,
    // 3, but the end row is the index of the last row, 1. The label ab has length 9: five bytes of
    // cell header, the alignment prefix, two characters and the closing 0 byte.
    FillResultTable(e.source.Table, 3, {{"ab", "c", "d"}, {"e", "f", "g"}});
    EXPECT_EQ(e.Run(), Hex("00 00 02 00 04 04"
                           "06 00 08 00 00 00 00 00 03 00 01 00"
                           "0F 00 09 00 F1 00 00 00 00 27 61 62 00"
                           "0F 00 08 00 F1 01 00 00 00 27 63 00"
                           "0F 00 08 00 F1 02 00 00 00 27 64 00"
                           "0F 00 08 00 F1 00 00 01 00 27 65 00"
                           "0F 00 08 00 F1 01 00 01 00 27 66 00"
                           "0F 00 08 00 F1 02 00 01 00 27 67 00"
                           "01 00 00 00"));
}

// One input cell and the bytes expected for it. The record field is compared with the full return
// value of CellRecord, so it begins with the 4-byte type and length, followed by the format byte,
// column and row.
struct CellCase {
    TCellType type;
    std::string text;
    TAlignment alignment;
    std::string record; // after the cell header
};

// The one cell record of a one-cell export, cell header included.
template <class T> std::string CellRecord(const CellCase& c, bool fieldMask = false) {
    WriterRun<T> e("Export", Formats::Application);
    e.OneCell(CellAs(c.type, c.text, c.alignment));
    if (fieldMask) e.writer.Options.Include(soFieldMask);
    // Options and the cell hook must be in place by now, since Run produces the stream that is
    // examined.
    const auto records = Records(e.Run());
    // Lotus gives four records: start, range, the cell and the end record. The cell is therefore
    // the one before the last for both writers, and the extra width record of Quattro does not
    // shift it.
    const size_t expected = std::is_same_v<T, TTarvexToWKS> ? 4 : 5; // Quattro adds COLW1
    EXPECT_EQ(records.size(), expected);
    // The size check keeps the subtraction from wrapping round on a stream that is too short. The
    // empty string then fails the caller's comparison instead of reading out of bounds.
    return records.size() >= 2 ? records[records.size() - 2] : std::string();
}

TEST(LotusWriter, RecordKindByCellType) {
    const std::string label300(300, 'a');
    // Whole numbers from -32767 to 32767 take the short record 0D with two value bytes. 32768 and
    // also -32768 go to the 0E record with an 8-byte double, although the latter would fit into 16
    // bits. Text that is no number is written as 0, while empty numeric text gives the blank
    // record 0C. Alignment shows only in labels, as the prefix 27 for left, 22 for right and 5E
    // for centre. A label is cut to 254 characters, so its length is 5 + 1 + 254 + 1 = 261, or 05
    // 01.
    const CellCase cases[] = {
        {ctInteger, "32767", taLeftJustify, Hex("0D 00 07 00 82 00 00 00 00 FF 7F")},
        {ctInteger, "-32767", taLeftJustify, Hex("0D 00 07 00 82 00 00 00 00 01 80")},
        {ctInteger, "32768", taLeftJustify,
         Hex("0E 00 0D 00 F1 00 00 00 00 00 00 00 00 00 00 E0 40")},
        {ctInteger, "-32768", taLeftJustify,
         Hex("0E 00 0D 00 F1 00 00 00 00 00 00 00 00 00 00 E0 C0")},
        // a thousands separator is no whole number
        {ctInteger, "1.234", taLeftJustify, Hex("0D 00 07 00 82 00 00 00 00 00 00")},
        {ctCurrency, "12,5", taRightJustify,
         Hex("0E 00 0D 00 F1 00 00 00 00 00 00 00 00 00 00 29 40")},
        {ctDouble, "kein", taLeftJustify, Hex("0E 00 0D 00 F1 00 00 00 00") + std::string(8, '\0')},
        {ctBlank, "x", taLeftJustify, Hex("0C 00 05 00 22 00 00 00 00")},
        // numbers without a value stay empty instead of reading back as 0
        {ctDouble, "", taLeftJustify, Hex("0C 00 05 00 22 00 00 00 00")},
        {ctInteger, "", taLeftJustify, Hex("0C 00 05 00 22 00 00 00 00")},
        {ctString, "", taLeftJustify, Hex("0F 00 07 00 F1 00 00 00 00 27 00")},
        {ctDate, "07.03.2026", taLeftJustify,
         Hex("0F 00 11 00 F1 00 00 00 00 27") + "07.03.2026" + Hex("00")},
        {ctString, "r", taRightJustify, Hex("0F 00 08 00 F1 00 00 00 00 22 72 00")},
        {ctString, "c", taCenter, Hex("0F 00 08 00 F1 00 00 00 00 5E 63 00")},
        // labels are kept in the OEM code page: \xFC (u umlaut) is 0x81
        {ctString, "M\xFCller", taLeftJustify,
         Hex("0F 00 0D 00 F1 00 00 00 00 27 4D 81 6C 6C 65 72 00")},
        {ctString, label300, taLeftJustify,
         Hex("0F 00 05 01 F1 00 00 00 00 27") + label300.substr(0, 254) + Hex("00")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CellRecord<TTarvexToWKS>(c), c.record) << c.type << " " << c.text;
    // With soFieldMask the cell type no longer picks the record: the integer 5 becomes a label,
    // and the blank cell below becomes an empty label instead of a 0C record.
    EXPECT_EQ(CellRecord<TTarvexToWKS>({ctInteger, "5", taLeftJustify, ""}, true),
              Hex("0F 00 08 00 F1 00 00 00 00 27 35 00"));
    EXPECT_EQ(CellRecord<TTarvexToWKS>({ctBlank, "", taLeftJustify, ""}, true),
              Hex("0F 00 07 00 F1 00 00 00 00 27 00"));
}

TEST(LotusWriter, OemTextIsNotConvertedTwice) {
    WriterRun<TTarvexToWKS> e("Export.WK1", Formats::Application);
    e.OneCell(CellAs(ctString, "\xFC"));
    // With this character set the text already reaches the label step in the OEM code page, where
    // FC has become 81. A second conversion would read 81 as a Windows character and change it
    // again. Index 2 is the cell, after the start and range records.
    e.writer.CharacterSet = csASCII_MSDOS;
    EXPECT_EQ(Records(e.Run())[2], Hex("0F 00 08 00 F1 00 00 00 00 27 81 00"));
}

TEST(LotusWriter, EmptyExport) {
    WriterRun<TTarvexToWKS> e("Export.WK1", Formats::Application);
    FillResultTable(e.source.Table, 3, {});
    // The end row is the row count minus one, so zero rows give -1, stored as FF FF. The end
    // column stays 3.
    EXPECT_EQ(e.Run(), Hex("00 00 02 00 04 04 06 00 08 00 00 00 00 00 03 00 FF FF 01 00 00 00"));
}

TEST(QuattroWriter, WorkedExampleWithLengthPrefixedLabels) {
    WriterRun<TTarvexToQuattro> e("Export.WQ1", Formats::Application);
    FillResultTable(e.source.Table, 3, {{"ab", "c", "d"}, {"e", "f", "g"}});
    // Each column gets a width record, here 0F for 15, ahead of the cells. A label stores its text
    // length after the alignment prefix and still ends with a 0 byte, so ab needs 10 bytes where
    // the Lotus record needs 9.
    EXPECT_EQ(e.Run(), Hex("00 00 02 00 20 51"
                           "06 00 08 00 00 00 00 00 03 00 01 00"
                           "08 00 03 00 00 00 0F"
                           "08 00 03 00 01 00 0F"
                           "08 00 03 00 02 00 0F"
                           // prefix, text length, text, 0 byte
                           "0F 00 0A 00 00 00 00 00 00 27 02 61 62 00"
                           "0F 00 09 00 00 01 00 00 00 27 01 63 00"
                           "0F 00 09 00 00 02 00 00 00 27 01 64 00"
                           "0F 00 09 00 00 00 00 01 00 27 01 65 00"
                           "0F 00 09 00 00 01 00 01 00 27 01 66 00"
                           "0F 00 09 00 00 02 00 01 00 27 01 67 00"
                           "01 00 00 00"));
}

TEST(QuattroWriter, LotusCellRulesWithFormatByteZero) {
    const std::string label300(300, 'q');
    // The choice between short number, double, blank and label follows the Lotus cases, but the
    // format byte is 00 for all of them. A label cut to 254 characters has FE as its length byte
    // and a record length of 5 + 1 + 1 + 254 + 1 = 262, or 06 01.
    const CellCase cases[] = {
        {ctInteger, "32767", taLeftJustify, Hex("0D 00 07 00 00 00 00 00 00 FF 7F")},
        {ctInteger, "-40000", taLeftJustify,
         Hex("0E 00 0D 00 00 00 00 00 00 00 00 00 00 00 88 E3 C0")},
        {ctCurrency, "12,5", taLeftJustify,
         Hex("0E 00 0D 00 00 00 00 00 00 00 00 00 00 00 00 29 40")},
        {ctDouble, "", taLeftJustify, Hex("0C 00 05 00 00 00 00 00 00")},
        {ctString, "", taLeftJustify, Hex("0F 00 08 00 00 00 00 00 00 27 00 00")},
        {ctString, "M\xFCller", taCenter,
         Hex("0F 00 0E 00 00 00 00 00 00 5E 06 4D 81 6C 6C 65 72 00")},
        {ctString, label300, taRightJustify,
         Hex("0F 00 06 01 00 00 00 00 00 22 FE") + label300.substr(0, 254) + Hex("00")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CellRecord<TTarvexToQuattro>(c), c.record) << c.type << " " << c.text;
}

TEST(QuattroWriter, TheLastOfTwoHundredFiftySixColumnsAndAWidthCutToOneByte) {
    WriterRun<TTarvexToQuattro> e("Export.WQ1", Formats::Application);
    FillResultTable(e.source.Table, 1, {{"x"}});
    // All 256 columns show the same field, so one table field is enough to reach the highest
    // column number, 255.
    for (int i = 0; i < 256; ++i)
        e.writer.Columns.Add().FieldName = "F1";
    // The width field is one byte, so 300 is stored as 300 - 256 = 44, or 2C.
    e.writer.Columns.Items(255).Width = 300;
    const auto records = Records(e.Run());
    // Start record, range, 256 widths, 256 labels and the end record. This has to be an ASSERT
    // because the indexes below would run past the vector if records were missing.
    ASSERT_EQ(records.size(), 1u + 1u + 256u + 256u + 1u);
    EXPECT_EQ(records[2 + 255], Hex("08 00 03 00 FF 00 2C"));
    EXPECT_EQ(records[2 + 256 + 255], Hex("0F 00 09 00 00 FF 00 00 00 27 01 78 00"));
    // A 257th column would wrap round onto the first; it is refused.
}

TEST(QuattroWriter, EmptyExport) {
    WriterRun<TTarvexToQuattro> e("Export.WQ1", Formats::Application);
    // The width record depends on the column and not on the rows, so it is written even though no
    // cell follows.
    FillResultTable(e.source.Table, 1, {});
    EXPECT_EQ(e.Run(), Hex("00 00 02 00 20 51 06 00 08 00 00 00 00 00 01 00 FF FF"
                           "08 00 03 00 00 00 0F 01 00 00 00"));
}

// --- typed values ------------------------------------------------------------------

// The number in the first number record (type NumberRecord) of writer T's
// file for one float field holding 0.1 + 0.2, whose text has 15 digits ("0,3").
template <class T>
double WrittenNumber(const std::string& fileName, int numberRecord, TGetCellParamsEvent hook) {
    WriterRun<T> e(fileName, Formats::Application);
    auto& t = e.source.Table;
    t.FieldDefs.Add("X", ftFloat);
    t.CreateDataSet();
    t.Append();
    // The sum is 0.30000000000000004 as a double, so a writer that goes through the 15-digit text
    // ends up with 0.3 and the two ways can be told apart.
    t.Fields(0).SetAsFloat(0.1 + 0.2);
    t.Post();
    t.First();
    e.writer.OnGetCellParams = std::move(hook);
    for (const std::string& record : Records(e.Run()))
        if (RecordType(record) == numberRecord) {
            double v;
            // Reading from the end makes the same code work for all three formats, whose cell
            // headers differ in length. The copy expects a little-endian machine, as the files
            // store the double in that order.
            std::memcpy(&v, record.data() + record.size() - 8, 8); // the body ends with it
            return v;
        }
    ADD_FAILURE() << fileName << ": no number record";
    return 0;
}

TEST(SheetWriters, NumbersAreTheFieldsOwnUnlessTheHookChangedTheCell) {
    // The separator in force is used because the writers have to parse this text back to 0.5.
    const std::string fivetenths = std::string("0") + FormatSettings.DecimalSeparator + "5";
    auto hook = [](std::function<void(std::string&, TCellType&)> change) {
        return [change](TTarvexCustomBaseComponent&, TField* Field, std::string& Text, TFont*,
                        TAlignment&, TColor&, TCellType& Type) {
            // A call without a field is left alone, so the change reaches data cells only.
            if (Field) change(Text, Type);
        };
    };
    // The field's own double is written as long as the hook leaves text and type as they were.
    // Once either changes, the number is read from the text: new text gives 0.5, and a new type
    // with unchanged text gives 0.3. The comparison below is exact on purpose, since a tolerance
    // would hide the difference between 0.3 and 0.1 + 0.2.
    const struct {
        const char* name;
        TGetCellParamsEvent hook;
        double number;
    } cases[] = {
        {"no hook", nullptr, 0.1 + 0.2},
        {"hook leaves the cell", hook([](std::string&, TCellType&) {}), 0.1 + 0.2},
        {"new text", hook([&](std::string& text, TCellType&) { text = fivetenths; }), 0.5},
        {"same text as currency", hook([](std::string&, TCellType& type) { type = ctCurrency; }),
         0.3},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WrittenNumber<TTarvexToXLS>("Export.XLS", 0x0003, c.hook), c.number) << c.name;
        EXPECT_EQ(WrittenNumber<TTarvexToWKS>("Export.WK1", 0x000E, c.hook), c.number) << c.name;
        EXPECT_EQ(WrittenNumber<TTarvexToQuattro>("Export.WQ1", 0x000E, c.hook), c.number)
            << c.name;
    }
}

// --- sheet names ---------------------------------------------------------------

TEST(SheetNames, CutToThirtyOneCharactersWithoutTheCharactersReadersRefuse) {
    // Refused characters and control characters are replaced one for one by an underscore, so CR
    // and LF at the end give two. Apostrophes at the ends are dropped without replacement, and a
    // name made of nothing else comes out empty. The cut is a plain one at 31 characters, which
    // leaves the trailing space of the long name in place.
    const struct {
        const char* name;
        const char* sheet;
    } cases[] = {
        {"Umsatz je Monat", "Umsatz je Monat"},
        {"a[b]c:d*e?f/g\\h", "a_b_c_d_e_f_g_h"},
        {"Zeile\teins\r\n", "Zeile_eins__"},
        {"'Kunden'", "Kunden"},
        {"'''", ""},
        {"", ""},
        {"Bestellungen mit Lieferadresse im Ausland", "Bestellungen mit Lieferadresse "},
        {"M\xFCller & S\xF6hne", "M\xFCller & S\xF6hne"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SheetNameOf(c.name), c.sheet) << c.name;
}

// --- the format list -------------------------------------------------------------

TEST(SheetFormats, FormatListStartsTheSpreadsheetWriters) {
    AppRun app(2, {{"ab", "M\xFCller"}});
    TExportComponents& c = app.components;
    const struct {
        const char* key;
        TTarvexExportType type;
        const char* file;
        std::string start;
    } entries[] = {
        {"dif", etDIF, "export/Export.DIF", "TABLE\r\n0,1\r\n\"Velquin Version 1.0\"\r\n"},
        {"wk1", etLotus, "export/Export.WK1", Hex("00 00 02 00 04 04")},
        {"xls", etXLS, "export/Export.XLS", Hex("09 04 06 00 00 00 10 00 00 00")},
        {"wq1", etQuattro, "export/Export.WQ1", Hex("00 00 02 00 20 51")},
        {"slk", etSYLK, "export/Export.SLK", "ID;PVelquin Version 1.0;N;E\r\n"},
    };
    // The entries share one set of components and one table, so each export must also work after
    // the ones before it.
    for (const auto& entry : entries) {
        EXPECT_EQ(c[entry.key].ExportType(), entry.type);
        RunExport(c, app.table, entry.key);
        EXPECT_EQ(c[entry.key].ExportState, xsDone) << entry.file;
        // Only the beginning is compared, which is enough to tell which writer ran. A file shorter
        // than that beginning fails the comparison.
        EXPECT_EQ(ReadFile(app.dir / entry.file).substr(0, entry.start.size()), entry.start);
    }
    // Checked after the runs, so exporting must not have changed the style of the xls entry
    // either.
    EXPECT_EQ(c["xls"].ExportStyle.Style(), esNormal);
    EXPECT_EQ(c["xls"].ExportStyle.OddColor, clBlack);
    EXPECT_EQ(c["xls"].ExportStyle.EvenColor, clBlack);
}

} // namespace
