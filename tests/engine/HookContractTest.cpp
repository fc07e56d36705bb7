#include "export/engine/Tarvex2Cell.h"
#include "support/ExportRun.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace velquin;
using namespace velquin::test;

namespace {

// A writer that overrides every hook without calling the base's, and notes
// each call with whether the walk has the data section open.
struct HookTranscript : TTarvexToCellFile {
    std::vector<std::string> calls;

protected:
    void Note(const std::string& call) { calls.push_back(call + (InDataSection ? " *" : "")); }
    void WriteFileBegin() override { Note("WriteFileBegin"); }
    void WriteDimensions(int RowCount, int ColCount) override {
        Note("WriteDimensions " + std::to_string(RowCount) + "x" + std::to_string(ColCount));
    }
    void WriteColumnInfo(int Index, int Width) override {
        Note("WriteColumnInfo " + std::to_string(Index) + " " + std::to_string(Width));
    }
    void WriteFileHeader() override { Note("WriteFileHeader"); }
    void BeginData() override { Note("BeginData"); }
    void BeginRow(bool IsCaption) override { Note(IsCaption ? "BeginRow caption" : "BeginRow"); }
    void WriteCell(TField*, TCellType, int ARow, int ACol, const std::string& Text, TAlignment,
                   TFont*, TColor) override {
        Note("WriteCell " + std::to_string(ARow) + "," + std::to_string(ACol) + " " + Text);
    }
    void EndRow(bool) override { Note("EndRow"); }
    void EndData() override { Note("EndData"); }
    void WriteFileEnd() override { Note("WriteFileEnd"); }
};

// The walk keeps its own state: a writer that never calls the base's hooks
// still sees the data section open from BeginData to EndData, the header
// lines outside it, and gets its file header once the size and the columns
// are known.
TEST(HookContract, TheWalkCallsTheHooksInOrderAndKeepsItsOwnState) {
    WriterRun<HookTranscript> e("Export.TXT", 2, {{"a", "b"}});
    HookTranscript& w = e.writer;
    for (const char* name : {"F1", "F2"}) {
        auto& column = w.Columns.Add();
        column.FieldName = name;
        column.Title.Caption = std::string("T") + name;
        column.Width = 7;
    }
    w.Header.Add("Kopf");
    w.Footer.Add("Fuss");
    w.AddTitle = true;
    e.RunFile();
    EXPECT_EQ(w.calls,
              (std::vector<std::string>{
                  "WriteFileBegin", "WriteDimensions 2x3", "WriteColumnInfo 0 7",
                  "WriteColumnInfo 1 7", "WriteFileHeader",
                  // the header line
                  "BeginRow caption", "WriteCell 0,1 Kopf", "EndRow",
                  // the title row and the record
                  "BeginData *", "BeginRow caption *", "WriteCell 1,0 TF1 *", "WriteCell 1,1 TF2 *",
                  "EndRow *", "BeginRow *", "WriteCell 2,0 a *", "WriteCell 2,1 b *", "EndRow *",
                  // the footer line
                  "EndData", "BeginRow caption", "WriteCell 3,1 Fuss", "EndRow", "WriteFileEnd"}));
}

} // namespace
