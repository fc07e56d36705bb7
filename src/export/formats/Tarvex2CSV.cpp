#include "export/formats/Tarvex2CSV.h"

namespace velquin {

TTarvexToCSV::TTarvexToCSV() {
    Separator = ';';
    SetTableType(etCSV);
}

void TTarvexToCSV::WriteFileBegin() {
    quoted_ = {Separator, '"', '\r', '\n'};
    // Spreadsheets take a file without the mark for their own 8-bit page.
    if (Encoding == enUTF8) WriteString("\xEF\xBB\xBF");
}

void TTarvexToCSV::BeginRow(bool /*IsCaption*/) {
    firstInRow_ = true;
}

void TTarvexToCSV::EndRow(bool /*IsCaption*/) {
    WriteString("\r\n");
}

void TTarvexToCSV::WriteCell(TField* /*Field*/, TCellType /*CellType*/, int /*ARow*/, int /*ACol*/,
                             const std::string& Text, TAlignment /*Alignment*/, TFont* /*Font*/,
                             TColor /*Color*/) {
    cell_.clear();
    if (!firstInRow_) cell_ += Separator;
    firstInRow_ = false;
    if (Text.find_first_of(quoted_) == std::string::npos)
        cell_ += Text;
    else
        AppendQuoted(cell_, Text, '"');
    WriteString(Encoding == enUTF8 ? Utf8Text(cell_) : cell_);
}

} // namespace velquin
