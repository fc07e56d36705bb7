#include "export/engine/Tarvex2CLP.h"
#include "export/engine/Tarvex2TXT.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace velquin;
using namespace velquin::test;

namespace {

// The application's text component over a result table.
struct TextExport {
    FakeDesktop desktop;
    TempDir dir;
    GridTable source;
    TTarvexToText text;

    explicit TextExport(const std::vector<std::vector<std::string>>& rows, int fields = 3) {
        FillResultTable(source.Table, fields, rows);
        text.SetDBGrid(&source.Grid);
        text.DataSet = &source.Table;
        text.AnimatedStatus = false;
        text.FileName = dir / "Export.TXT";
    }
    std::string Run() {
        text.Execute();
        return ReadFile(text.FileName);
    }
};

TEST(TextWriter, WritesOneTabSeparatedCrLfLinePerRecord) {
    TextExport e({{"a", "b", "c"}, {"M\xFCller", "", "x;y,z\"q"}});
    EXPECT_EQ(e.Run(), "a\tb\tc\r\nM\xFCller\t\tx;y,z\"q\r\n");
    EXPECT_EQ(e.text.ExportState, xsDone);
    ASSERT_EQ(e.desktop.Boxes().size(), 1u);
    EXPECT_EQ(e.desktop.Boxes()[0].text,
              "Der Datenexport in die Datei " + e.text.FileName + " wurde erfolgreich beendet.");
    EXPECT_EQ(e.desktop.Cursor(), crDefault);
    EXPECT_EQ(e.text.Columns.Count(), 0); // columns taken from the grid are gone again
}

TEST(TextWriter, HeaderFooterTitleAndBlankRowPlacement) {
    TextExport e({{"1", "2", "3"}});
    e.text.Header.Add("Kopf");
    e.text.Footer.Add("Fuss");
    e.text.AddTitle = true;
    EXPECT_EQ(e.Run(), "Kopf\r\nF1\tF2\tF3\r\n1\t2\t3\r\nFuss\r\n");
    e.text.Options.Include(soBlankRowAfterCaptions);
    EXPECT_EQ(e.Run(), "Kopf\r\nF1\tF2\tF3\r\n\r\n1\t2\t3\r\nFuss\r\n");
}

TEST(TextWriter, FixedWidthPadsAndKeepsLongValuesWhole) {
    TextExport e({{"abc", "12345678901234567890", "z"}});
    e.text.Fixed = true;
    EXPECT_EQ(e.Run(), "abc            \t12345678901234567890\tz              \r\n");
}

TEST(TextWriter, FixedWidthRightAlignsNumbersAndQuotesAfterPadding) {
    FakeDesktop desktop;
    TempDir dir;
    GridTable src;
    FillTypedTable(src.Table);
    TTarvexToText t;
    t.SetDBGrid(&src.Grid);
    t.AnimatedStatus = false;
    t.Options.Exclude(soShowMessage);
    t.FileName = dir / "t.txt";
    auto& id = t.Columns.Add();
    id.FieldName = "ID";
    id.Width = 5;
    auto& name = t.Columns.Add();
    name.FieldName = "NAME";
    name.Width = 8;
    t.Fixed = true;
    t.TextQualifier = '"';
    t.Execute();
    EXPECT_EQ(ReadFile(t.FileName), "    1\t\"M\xFCller  \"\r\n"
                                    "  -20\t\"Stra\xDF"
                                    "e \"\"B\"\"; 7\"\r\n"
                                    "     \t\"        \"\r\n");
    EXPECT_EQ(t.Columns.Count(), 2); // given columns stay
}

TEST(TextWriter, QualifyingRules) {
    struct Case {
        TTarvexTextQualifying mode;
        const char* expected;
    };
    const Case cases[] = {
        {tqAny, "\"1\"\t\"a\"\r\n"},
        {tqStringOnly, "1\t\"a\"\r\n"},
        {tqNoNumber, "\"1\"\ta\r\n"},
    };
    for (const auto& c : cases) {
        FakeDesktop desktop;
        TempDir dir;
        GridTable src;
        src.Table.FieldDefs.Add("N", ftInteger);
        src.Table.FieldDefs.Add("S", ftString, 5);
        src.Table.CreateDataSet();
        src.Table.Append();
        src.Table.Fields(0).SetAsInteger(1);
        src.Table.Fields(1).SetAsString("a");
        src.Table.Post();
        TTarvexToText t;
        t.SetDBGrid(&src.Grid);
        t.AnimatedStatus = false;
        t.FileName = dir / "q.txt";
        t.TextQualifier = '"';
        t.TextQualifying = c.mode;
        t.Execute();
        EXPECT_EQ(ReadFile(t.FileName), c.expected) << c.mode;
    }
}

TEST(TextWriter, LayoutsNumberRowsAndColumns) {
    TextExport reversed({{"a", "b"}, {"c", "d"}}, 2);
    reversed.text.Layout = elReversedColumnar;
    // Cells come out in call order, record by record; the separator test
    // looks at the column number, which here is the record's.
    EXPECT_EQ(reversed.Run(), "a\tb\t\r\ncd\r\n");
    TextExport tabular({{"a", "b"}}, 2);
    tabular.text.Layout = elTabularForm;
    EXPECT_EQ(tabular.Run(), "F1\ta\r\nF2\tb\r\n");
}

TEST(TextWriter, MergeAppendsToAnExistingFile) {
    TextExport e({{"1", "2", "3"}});
    e.text.Header.Add("H");
    WriteFile(e.text.FileName, "old\r\n");
    e.text.Options.Include(soMergeData);
    EXPECT_EQ(e.Run(), "old\r\nH\r\n1\t2\t3\r\n");
    e.text.Options.Exclude(soMergeData);
    EXPECT_EQ(e.Run(), "H\r\n1\t2\t3\r\n");
}

TEST(TextWriter, RowsPerFileNumbersThePartsAndRepeatsHeaders) {
    TextExport e({{"1"}, {"2"}, {"3"}, {"4"}, {"5"}}, 1);
    e.text.Header.Add("H");
    e.text.Footer.Add("F");
    e.text.RowsPerFile = 2;
    std::vector<int> numbers;
    e.text.OnGetFileName = [&](TTarvexCustomBaseComponent&, int n, std::string&) {
        numbers.push_back(n);
    };
    EXPECT_EQ(e.Run(), "H\r\n1\r\n2\r\nF\r\n");
    EXPECT_EQ(ReadFile(e.dir / "Export001.TXT"), "H\r\n3\r\n4\r\nF\r\n");
    EXPECT_EQ(ReadFile(e.dir / "Export002.TXT"), "H\r\n5\r\nF\r\n");
    EXPECT_EQ(numbers, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(TTarvexToCellFile::PartFileName("export/Export.TXT", 100), "export/Export100.TXT");
    EXPECT_EQ(TTarvexToCellFile::PartFileName("ex.port/Export", 7), "ex.port/Export007");
}

TEST(TextWriter, OemCharacterSetConvertsEveryText) {
    TextExport e({{"\xE4\xF6\xFC"}}, 1);
    e.text.Header.Add("\xC4");
    e.text.CharacterSet = csASCII_MSDOS;
    EXPECT_EQ(e.Run(), "\x8E\r\n\x84\x94\x81\r\n");
}

TEST(TextWriter, DefaultFileNameAndExtensions) {
    TTarvexToText t;
    EXPECT_EQ(std::filesystem::path(t.FileName).filename(), "Tarvex.TXT");
    EXPECT_EQ(t.ExportType(), etText);
    TTarvexToClipboard c;
    EXPECT_EQ(std::filesystem::path(c.FileName).filename(), "Tarvex");
    t.FileName = "export/Export.abc";
    t.SetTableType(etDBase);
    EXPECT_EQ(t.FileName, "export/Export.DBF");
}

TEST(ClipboardWriter, PutsTheTextOnTheClipboardAndDeletesItsFile) {
    FakeDesktop desktop;
    TempDir dir;
    GridTable src;
    FillResultTable(src.Table, 2, {{"a", "b"}, {"c", "d"}});
    TTarvexToClipboard c;
    c.SetDBGrid(&src.Grid);
    c.AnimatedStatus = false;
    c.FileName = dir / "Export.clip";
    desktop.ClipboardText() = "vorher\r\n";
    c.Execute();
    EXPECT_EQ(desktop.ClipboardText(), "a\tb\r\nc\td\r\n");
    EXPECT_FALSE(std::filesystem::exists(c.FileName));
    EXPECT_EQ(desktop.Boxes().back().text,
              "Der Datenexport in die Datei " + c.FileName + " wurde erfolgreich beendet.");
    desktop.ClipboardText() = "vorher\r\n";
    c.Options.Include(soMergeData);
    c.Execute();
    EXPECT_EQ(desktop.ClipboardText(), "vorher\r\na\tb\r\nc\td\r\n");
}

TEST(ClipboardWriter, AnUnreachableClipboardFailsTheExport) {
    FakeDesktop desktop;
    desktop.ClipboardReachable = false;
    TempDir dir;
    GridTable src;
    FillResultTable(src.Table, 1, {{"a"}});
    TTarvexToClipboard c;
    c.SetDBGrid(&src.Grid);
    c.AnimatedStatus = false;
    c.FileName = dir / "Export.clip";
    c.Execute();
    EXPECT_EQ(c.ExportState, xsFailed);
    EXPECT_EQ(desktop.Boxes().back().text,
              "Fehler beim Datenexport.: Die Zwischenablage ist nicht erreichbar.");
}

} // namespace
