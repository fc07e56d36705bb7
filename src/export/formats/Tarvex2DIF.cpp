#include "export/formats/Tarvex2DIF.h"

#include <fmt/format.h>

namespace velquin {

TTarvexToDIF::TTarvexToDIF() {
    SetTableType(etDIF);
}

void TTarvexToDIF::WriteFileBegin() {
    WriteString("TABLE\r\n0,1\r\n\"" + KeyGenerator + "\"\r\n");
}

void TTarvexToDIF::WriteFileEnd() {
    WriteString("-1,0\r\nEOD\r\n");
}

void TTarvexToDIF::WriteDimensions(int RowCount, int ColCount) {
    WriteString(fmt::format("VECTORS\r\n0,{}\r\n\"\"\r\n"
                            "TUPLES\r\n0,{}\r\n\"\"\r\n"
                            "DATA\r\n0,0\r\n\"\"\r\n",
                            ColCount + 1LL, RowCount + 1LL));
}

void TTarvexToDIF::BeginRow(bool /*IsCaption*/) {
    WriteString("-1,0\r\nBOT\r\n");
}

void TTarvexToDIF::WriteCell(TField* Field, TCellType /*CellType*/, int /*ARow*/, int /*ACol*/,
                             const std::string& Text, TAlignment /*Alignment*/, TFont* /*Font*/,
                             TColor /*Color*/) {
    // A typed number is a numeric item (with NumericCells).
    if (NumberText(Field, number_)) {
        WriteString("0," + number_ + "\r\nV\r\n");
        return;
    }
    // Every other value is a string item; quotes inside stay single, which is
    // how the readers take them back.
    item_ = "1,0\r\n\"";
    item_ += Text;
    item_ += "\"\r\n";
    WriteString(item_);
}

} // namespace velquin
