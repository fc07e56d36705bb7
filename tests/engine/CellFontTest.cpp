#include "export/engine/Tarvex2TXT.h"
#include "support/ExportRun.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace velquin;
using namespace velquin::test;

namespace {

// A text writer that notes the font each cell reaches it with.
struct FontRecorder : TTarvexToText {
    std::vector<std::string> cells; // "text:font size"

protected:
    void WriteCell(TField* Field, TCellType CellType, int ARow, int ACol, const std::string& Text,
                   TAlignment Alignment, TFont* Font, TColor Color) override {
        TTarvexToText::WriteCell(Field, CellType, ARow, ACol, Text, Alignment, Font, Color);
        cells.push_back(Text + ":" + (Font ? Font->Name + " " + std::to_string(Font->Size) : "-"));
    }
};

// Data cells carry their column's font. Header and footer lines carry the
// font the cell before them left: the fresh font at the start, else the last
// data cell's, as the cell hook changed it. A hook set halfway through the
// run (here before the third record) changes every later cell.
TEST(CellFont, LinesTakeTheFontTheLastCellLeftAlsoWithAHookSetMidRun) {
    WriterRun<FontRecorder> e("Export.TXT", 2, {{"a", "b"}, {"c", "d"}, {"e", "f"}});
    FontRecorder& w = e.writer;
    for (const char* name : {"F1", "F2"}) {
        auto& column = w.Columns.Add();
        column.FieldName = name;
        column.Font.Name = name;
    }
    w.Header.Add("Kopf");
    w.Footer.Add("Fuss");
    w.RowsPerFile = 2;
    w.OnProgress = [](TTarvexCustomBaseComponent& sender, int current, int, bool&) {
        if (current != 2) return;
        sender.OnGetCellParams = [](TTarvexCustomBaseComponent&, TField* field, std::string&,
                                    TFont* font, TAlignment&, TColor&, TCellType&) {
            font->Size += field ? 1 : 100;
        };
    };
    e.RunFile();
    EXPECT_EQ(w.cells, (std::vector<std::string>{
                           "Kopf:MS Sans Serif 8", "a:F1 8", "b:F2 8", "c:F1 8", "d:F2 8",
                           "Fuss:F2 108", // the hook is set by now and sees the last cell's font
                           "Kopf:F2 208", "e:F1 9", "f:F2 9", "Fuss:F2 109"}));
    EXPECT_EQ(w.Columns[0].Font.Size, 8); // the hook changed copies only
    EXPECT_EQ(ReadFile(TTarvexToCellFile::PartFileName(w.FileName, 1)),
              "Kopf\r\ne\tf\r\nFuss\r\n");
}

} // namespace
