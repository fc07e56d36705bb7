// The native Excel writer record for record.
#include "SheetFixtures.h"
#include "export/formats/Tarvex2XLS.h"
#include "platform/Cp1252Literal.h"
#include "platform/Streams.h"
#include "platform/SysUtils.h"

#include <cstring>

#include <gtest/gtest.h>

using namespace velquin;
using namespace velquin::test;

namespace {

// Checks the Excel writer against expected bytes, either for a whole run or for the records that
// Records cuts out of it. The constants are the fixed blocks around the cells: a text table gives
// BOF, code page, default cell format, number formats, dimensions, column widths, cells, fonts and
// the end record, in that order. Tests fill a table or hook a cell and then call Run, RunFile or
// Execute, while XlsHooks calls single write methods on a memory stream. The table with typed
// columns is expected in another layout, with its own BOF and one cell format per number format.
const std::string kFormats = Hex("1E 00 08 00 07") + "General" + Hex("1E 00 0B 00 0A") +
                             "dd.mm.yyyy" + Hex("1E 00 06 00 05") + "hh:mm" +
                             Hex("1E 00 0B 00 0A") + "dd.mm.yyyy" + Hex("1E 00 07 00 06") +
                             "00.00\x80";
const std::string kBof = Hex("09 04 06 00 00 00 10 00 00 00");
// CODEPAGE 1252: the texts are Windows ANSI.
const std::string kCodePage = Hex("42 00 02 00 E4 04");
// The one default cell format (font 0, General) before any cell.
const std::string kDefaultXf = Hex("43 04 0C 00 00 00 00 00 00 00 00 00 00 00 00 00");
// The height is in twentieths of a point, so A0 00 is 160, or 8 points. The record length 14 is
// 20: seven fixed bytes and the 13 characters of the name.
const std::string kGridFont = Hex("31 00 14 00 A0 00 00 00 FF 7F 0D") + "MS Sans Serif";
const std::string kEof = Hex("0A 00 00 00");

TEST(XlsWriter, ApplicationLayoutOfTextCells) {
    WriterRun<TTarvexToXLS> e("Export.XLS", Formats::Application);
    // A cell names its row before its column, the reverse of the Lotus order. Dimensions hold the
    // row count, 2, and the column count plus one, 4. The empty text becomes a blank record of
    // type 01, and the font follows the cells because fonts are collected while cells are written.
    FillResultTable(e.source.Table, 3, {{"ab", "", "c"}, {"d", "e", "f"}});
    EXPECT_EQ(e.Run(), kBof + kCodePage + kDefaultXf + kFormats +
                           Hex("00 02 0A 00 00 00 02 00 00 00 04 00 00 00"
                               "24 00 04 00 00 00 00 0F"
                               "24 00 04 00 01 01 00 0F"
                               "24 00 04 00 02 02 00 0F"
                               "04 00 0A 00 00 00 00 00 00 00 01 02 61 62"
                               "01 00 07 00 00 00 01 00 00 00 01"
                               "04 00 09 00 00 00 02 00 00 00 01 01 63"
                               "04 00 09 00 01 00 00 00 00 00 01 01 64"
                               "04 00 09 00 01 00 01 00 00 00 01 01 65"
                               "04 00 09 00 01 00 02 00 00 00 01 01 66") +
                           kGridFont + kEof);
}

// The one cell record of a one-cell export.
std::string CellRecord(TCellType type, const std::string& text,
                       TAlignment alignment = taLeftJustify, bool fieldMask = false) {
    WriterRun<TTarvexToXLS> e("Export.XLS", Formats::Application);
    e.OneCell(CellAs(type, text, alignment));
    if (fieldMask) e.writer.Options.Include(soFieldMask);
    std::vector<std::string> cells;
    // Types 1 to 4 are the blank, integer, number and label cells. Filtering by type keeps this
    // independent of how many records stand before the cell.
    for (const auto& r : Records(e.Run()))
        if (RecordType(r) >= 1 && RecordType(r) <= 4) cells.push_back(r);
    EXPECT_EQ(cells.size(), 1u);
    return cells.empty() ? std::string() : cells[0];
}

TEST(XlsWriter, RecordKindByCellType) {
    const std::string text300(300, 't');
    // An integer cell uses the short record 02 only from 0 to 255; 256 and -1 become doubles. The
    // second of the three attribute bytes picks the number format by its place in kFormats: 1
    // date, 2 time, 3 date with time, 4 currency. The third is the alignment: 1 left, 2 centre, 3
    // right. Dates are day numbers, so 07.03.2026 is 46088, or 08 B4, noon adds 0.5, and 06:00
    // alone is 0.25. Text is cut to 255 characters, the most its length byte can state.
    const struct {
        TCellType type;
        std::string text;
        TAlignment alignment;
        std::string record;
    } cases[] = {
        {ctInteger, "255", taLeftJustify, Hex("02 00 09 00 00 00 00 00 00 00 01 FF 00")},
        {ctInteger, "0", taLeftJustify, Hex("02 00 09 00 00 00 00 00 00 00 01 00 00")},
        {ctInteger, "256", taLeftJustify,
         Hex("03 00 0F 00 00 00 00 00 00 00 01 00 00 00 00 00 00 70 40")},
        {ctInteger, "-1", taRightJustify,
         Hex("03 00 0F 00 00 00 00 00 00 00 03 00 00 00 00 00 00 F0 BF")},
        {ctString, "", taLeftJustify, Hex("01 00 07 00 00 00 00 00 00 00 01")},
        {ctCurrency, "", taLeftJustify, Hex("01 00 07 00 00 00 00 00 00 00 01")},
        {ctDate, "07.03.2026", taLeftJustify, Hex("02 00 09 00 00 00 00 00 00 01 01 08 B4")},
        // past the 16-bit day numbers a date is a number, not cut
        {ctDate, "01.01.2100", taLeftJustify,
         Hex("03 00 0F 00 00 00 00 00 00 01 01 00 00 00 00 B0 D5 F1 40")},
        {ctDateTime, "07.03.2026 12:00:00", taLeftJustify,
         Hex("03 00 0F 00 00 00 00 00 00 03 01 00 00 00 00 10 81 E6 40")},
        {ctTime, "06:00:00", taLeftJustify,
         Hex("03 00 0F 00 00 00 00 00 00 02 01 00 00 00 00 00 00 D0 3F")},
        {ctCurrency, "12,5", taRightJustify,
         Hex("03 00 0F 00 00 00 00 00 00 04 03 00 00 00 00 00 00 29 40")},
        {ctDouble, "kein", taLeftJustify,
         Hex("03 00 0F 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 00")},
        {ctString, "c", taCenter, Hex("04 00 09 00 00 00 00 00 00 00 02 01 63")},
        {ctString, text300, taLeftJustify,
         Hex("04 00 07 01 00 00 00 00 00 00 01 FF") + text300.substr(0, 255)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CellRecord(c.type, c.text, c.alignment), c.record) << c.type << " " << c.text;
    // With soFieldMask even an empty integer is a label of length 0, where an empty string cell
    // without the option gives a blank record.
    EXPECT_EQ(CellRecord(ctInteger, "", taLeftJustify, true),
              Hex("04 00 08 00 00 00 00 00 00 00 01 00"));
}

TEST(XlsWriter, DateTextThatIsNoDateFailsTheRun) {
    WriterRun<TTarvexToXLS> e("Export.XLS", Formats::Application);
    // Unlike number text that cannot be read, which is written as 0, an unreadable date stops the
    // export. The error shows up in ExportState and does not leave Execute as an exception.
    e.OneCell(CellAs(ctDate, "kein Datum"));
    e.writer.Execute();
    EXPECT_EQ(e.writer.ExportState, xsFailed);
}

// The hooks called directly, for numbers the pipeline cannot reach cheaply.
struct XlsHooks : TTarvexToXLS {
    TMemoryStream out;
    TFont font;
    XlsHooks() { OutputStream = &out; }
    using TTarvexToXLS::WriteCell;
    using TTarvexToXLS::WriteColumnInfo;
    using TTarvexToXLS::WriteDimensions;
};

TEST(XlsWriter, SixteenBitCutsAndColumnWidths) {
    XlsHooks h;
    // Direct calls keep the low bits of numbers that are too large: 65536 rows become 0, and row
    // 65537 with column 65538 becomes row 1 and column 2. Column 300 and width 300 are each cut to
    // 2C. A width of 10 is raised to 12, and a width of 0 writes no record at all, so three calls
    // leave two width records.
    h.WriteDimensions(65536, 3);
    h.WriteColumnInfo(0, 10);
    h.WriteColumnInfo(1, 0);
    h.WriteColumnInfo(300, 300);
    h.WriteCell(nullptr, ctString, 65537, 65538, "x", taLeftJustify, &h.font, clWhite);
    // This is day 65535, the last that fits the 16-bit record. The next day, 65536, switches to
    // the 8-byte number.
    h.WriteCell(nullptr, ctDate, 0, 0, "04.06.2079", taLeftJustify, &h.font, clWhite);
    h.WriteCell(nullptr, ctDate, 0, 0, "05.06.2079", taLeftJustify, &h.font, clWhite);
    EXPECT_EQ(h.out.Data(), Hex("00 02 0A 00 00 00 00 00 00 00 03 00 00 00"
                                "24 00 04 00 00 00 00 0C"
                                "24 00 04 00 2C 2C 00 2C"
                                "04 00 09 00 01 00 02 00 00 00 01 01 78"
                                "02 00 09 00 00 00 00 00 00 01 01 FF FF"
                                "03 00 0F 00 00 00 00 00 00 01 01 00 00 00 00 00 00 F0 40"));
}

TEST(XlsWriter, FourFontsInOrderOfFirstUse) {
    WriterRun<TTarvexToXLS> e("Export.XLS", Formats::Application);
    FillResultTable(e.source.Table, 6, {{"a", "5", "7", "d", "e", "f"}});
    e.writer.OnGetCellParams = [](TTarvexCustomBaseComponent&, TField* field, std::string&,
                                  TFont* font, TAlignment&, TColor&, TCellType& type) {
        // The digit in the field name, F1 to F6, picks the font. The field is used without a null
        // check, which holds here because no header or footer line is set.
        const int n = field->FieldName()[1] - '0';
        font->Name = n == 4 ? "Courier" : n == 5 ? "Times" : "Arial";
        font->Size = n == 3 ? 12 : 10;
        font->Style = n == 2 || n == 6 ? TFontStyles(fsBold) : TFontStyles();
        if (n == 2) type = ctInteger;
        if (n == 3) type = ctCurrency;
    };
    const auto records = Records(e.Run());
    std::vector<std::string> attributes, fonts;
    for (const auto& r : records) {
        // The three attribute bytes follow the 4-byte record header and the two bytes each for row
        // and column.
        if (RecordType(r) >= 1 && RecordType(r) <= 4) attributes.push_back(r.substr(8, 3));
        if (RecordType(r) == 0x31) fonts.push_back(r);
    }
    // font number in bits 6 and 7; the fifth font is not added
    EXPECT_EQ(attributes,
              (std::vector<std::string>{Hex("00 00 01"), Hex("00 40 01"), Hex("00 84 01"),
                                        Hex("00 C0 01"), Hex("00 00 01"), Hex("00 40 01")}));
    EXPECT_EQ(fonts,
              (std::vector<std::string>{Hex("31 00 0C 00 C8 00 00 00 FF 7F 05") + "Arial",
                                        Hex("31 00 0C 00 C8 00 01 00 FF 7F 05") + "Arial",
                                        Hex("31 00 0C 00 F0 00 00 00 FF 7F 05") + "Arial",
                                        Hex("31 00 0E 00 C8 00 00 00 FF 7F 07") + "Courier"}));
    EXPECT_EQ(RecordType(records.back()), 0x0A);
}

TEST(XlsWriter, EveryPartCarriesItsRowCountAndItsOwnFonts) {
    WriterRun<TTarvexToXLS> e("Export.XLS", Formats::Application);
    FillResultTable(e.source.Table, 1, {{"r1"}, {"r2"}, {"r3"}, {"r4"}, {"r5"}});
    // Five rows at two per file give parts of 2, 2 and 1 rows, and the dimensions of each part
    // must state its own count.
    e.writer.RowsPerFile = 2;
    e.writer.OnGetCellParams = [](TTarvexCustomBaseComponent&, TField*, std::string& text,
                                  TFont* font, TAlignment&, TColor&, TCellType&) {
        // Only the second part holds r3, so it needs a bold and a plain font. The third part has
        // to be back at one, which shows that the font list starts afresh with each file.
        if (text == "r3") font->Style = fsBold;
    };
    e.RunFile();
    const struct {
        std::string file, dimensions;
        size_t fonts;
    } parts[] = {
        {"Export.XLS", Hex("00 02 0A 00 00 00 02 00 00 00 02 00 00 00"), 1},
        {"Export001.XLS", Hex("00 02 0A 00 00 00 02 00 00 00 02 00 00 00"), 2},
        {"Export002.XLS", Hex("00 02 0A 00 00 00 01 00 00 00 02 00 00 00"), 1},
    };
    for (const auto& part : parts) {
        const auto records = Records(ReadFile(e.dir / part.file));
        // The fixed start is BOF, code page, default format and five number formats, so the
        // dimensions stand at index 8 and nine records are the least that can be indexed here.
        ASSERT_GE(records.size(), 9u) << part.file;
        EXPECT_EQ(records[0], kBof);
        EXPECT_EQ(records[1], kCodePage);
        EXPECT_EQ(records[2], kDefaultXf);
        EXPECT_EQ(records[8], part.dimensions) << part.file;
        size_t fonts = 0;
        for (const auto& r : records)
            fonts += RecordType(r) == 0x31;
        EXPECT_EQ(fonts, part.fonts) << part.file;
        EXPECT_EQ(records.back(), kEof);
    }
}

TEST(XlsWriter, EmptyExportHasNoFontUnlessAHeaderLineIsWritten) {
    WriterRun<TTarvexToXLS> e("Export.XLS", Formats::Application);
    FillResultTable(e.source.Table, 2, {});
    const std::string start = kBof + kCodePage + kDefaultXf + kFormats +
                              Hex("00 02 0A 00 00 00 00 00 00 00 03 00 00 00"
                                  "24 00 04 00 00 00 00 0F"
                                  "24 00 04 00 01 01 00 0F");
    // Fonts enter the list when a cell uses them, so a run without cells goes from the column
    // widths straight to the end record.
    EXPECT_EQ(e.Run(), start + kEof);
    // The header line is a label in row 0 and column 1, and being a cell it brings a font along.
    // Running the same writer again must leave nothing over from the first run.
    e.writer.Header.Add("Kopf");
    EXPECT_EQ(e.Run(),
              start + Hex("04 00 0C 00 00 00 01 00 00 00 01 04") + "Kopf" + kGridFont + kEof);
}

TEST(XlsWriter, MoreRowsThanTheFormatHoldsAreRefusedNotWrapped) {
    WriterRun<TTarvexToXLS> e("big.xls", Formats::Application);
    std::vector<std::vector<std::string>> rows(65536, {"x"});
    FillResultTable(e.source.Table, 1, rows);
    // The option makes the writer report failure in a message box, from which the text is read
    // below.
    e.writer.Options.Include(soShowMessage);
    e.writer.Execute();
    EXPECT_EQ(e.writer.ExportState, xsDone); // 65536 rows fit exactly
    // The title takes a row of its own, so the same table now needs 65537 rows and is one over the
    // limit.
    e.writer.AddTitle = true;
    e.writer.Execute();
    EXPECT_EQ(e.writer.ExportState, xsFailed);
    EXPECT_EQ(e.desktop.Boxes().back().text,
              "Fehler beim Datenexport.: Eine Excel-Datei fasst höchstens 65536 Zeilen, "
              "dieser Export braucht 65537. Mit RowsPerFile (velquin-cli: --rows-per-file) "
              "lässt er sich auf mehrere Dateien verteilen."_cp1252);
    // The limit applies to each file: 65536 data rows split into 40000 and 25536, which leaves
    // room for a title.
    e.writer.RowsPerFile = 40000;
    e.writer.Execute();
    EXPECT_EQ(e.writer.ExportState, xsDone);
}

TEST(XlsWriter, TheCodePageRecordNamesTheTextsCodePage) {
    WriterRun<TTarvexToXLS> e("Export.XLS", Formats::Application);
    FillResultTable(e.source.Table, 1, {{"\xE4"}});
    e.writer.CharacterSet = csASCII_MSDOS;
    // The code page record comes right after BOF, at index 1, and holds the number in
    // little-endian order: 52 03 is 0352, or 850.
    EXPECT_EQ(Records(e.Run())[1], Hex("42 00 02 00 52 03")); // 850, the MS-DOS page in force
}

} // namespace

namespace {

// A table with typed columns is a BIFF2 worksheet: its number formats, a
// cell format (XF) per number format, and cells naming both.
TEST(XlsWriter, TypedColumnsNameTheirNumberFormats) {
    WriterRun<TTarvexToXLS> e("Export.XLS", Formats::Application);
    // Fixes day, month, year as the order, which the expected format strings below rely on.
    e.writer.DataFormats.DateOrder = doDMY;
    auto& t = e.source.Table;
    t.FieldDefs.Add("DAY", ftDate);
    t.FieldDefs.Add("AMOUNT", ftFMTBcd, 2);
    t.FieldDefs.Add("COUNT", ftLargeint);
    t.CreateDataSet();
    t.Append();
    t.Fields(0).SetAsDateTime(EncodeDate(2024, 1, 31));
    t.Fields(1).SetAsDecimal("-7.10");
    // The number is beyond 2 to the power of 53 and has no exact double, so a number record would
    // change its last digits.
    t.Fields(2).SetAsInteger(1234567890123456789);
    t.Post();
    t.First();
    const auto records = Records(e.Run());
    std::string formats;
    // Position in this list is the format number the cells refer to, from 0 for General to 8 for
    // the plain two-decimal format. A record holds the string length plus one, then the length
    // byte and the string.
    for (const char* code : {"General", "dd.mm.yyyy", "hh:mm:ss", "dd.mm.yyyy hh:mm:ss",
                             "#,##0.00 \"\x80\"", "0", "#,##0", "#,##0.0", "#,##0.00"})
        formats += Hex("1E 00") + char(std::strlen(code) + 1) + '\0' + char(std::strlen(code)) + code;
    std::string start = Hex("09 00 04 00 02 00 10 00") + kCodePage + formats;
    // Nine cell formats, one for each number format and with the same number, which is why the
    // cells below carry equal values in their first two attribute bytes.
    for (int i = 0; i < 9; ++i)
        start += Hex("43 00 04 00 00 00") + char(i) + '\0';
    std::string all;
    for (const auto& r : records)
        all += r;
    // The records are joined again so that the whole start is compared in one go, including its
    // order. What follows it, apart from the cells, is not checked here.
    EXPECT_EQ(all.substr(0, start.size()), start);
    std::vector<std::string> cells;
    for (const auto& r : records)
        if (RecordType(r) >= 1 && RecordType(r) <= 4) cells.push_back(r);
    // The date as a small integer in format 1; -7.10 in format 8 (#,##0.00);
    // the 19-digit number as its text, right-aligned.
    EXPECT_EQ(cells, (std::vector<std::string>{
                         Hex("02 00 09 00 00 00 00 00 01 01 01 0A B1"),
                         Hex("03 00 0F 00 00 00 01 00 08 08 03 66 66 66 66 66 66 1C C0"),
                         Hex("04 00 1B 00 00 00 02 00 00 00 03 13") + "1234567890123456789"}));
}

} // namespace
