#pragma once

#include "export/engine/Tarvex2Cell.h"

namespace velquin {

// Comma-separated values after RFC 4180: the cells of a row joined by
// `Separator` (";" by default, what German spreadsheets expect), a value in
// double quotes when it holds the separator, a double quote or a line break
// (its quotes doubled), rows ended by CR LF. `Encoding` enUTF8 writes UTF-8
// after a byte order mark, enANSI the 8-bit text as it is.
class TTarvexToCSV : public TTarvexToCellFile {
public:
    TTarvexToCSV();

protected:
    void WriteFileBegin() override;
    void BeginRow(bool IsCaption) override;
    void EndRow(bool IsCaption) override;
    void WriteCell(TField* Field, TCellType CellType, int ARow, int ACol, const std::string& Text,
                   TAlignment Alignment, TFont* Font, TColor Color) override;

private:
    bool firstInRow_ = true;
    std::string quoted_; // the bytes that make a value quoted
    std::string cell_;   // the current cell's output, reused
};

} // namespace velquin
