#pragma once

#include "export/engine/Tarvex2Cell.h"

#include <vector>

namespace velquin {

// JSON in UTF-8: an array of objects, one per record, named after the
// column titles; with `JSONLines` one object per line and no array. Typed
// fields give numbers, true/false and null (an empty value); dates and times
// are ISO 8601 texts; everything else is a string. Header and footer lines
// have no place in the format and are left out; the layout is by columns.
class TTarvexToJSON : public TTarvexToCellFile {
public:
    TTarvexToJSON();

protected:
    bool SupportsTitles() override { return false; }
    void WriteFileBegin() override;
    void WriteFileEnd() override;
    void BeginRow(bool IsCaption) override;
    void EndRow(bool IsCaption) override;
    void WriteCell(TField* Field, TCellType CellType, int ARow, int ACol, const std::string& Text,
                   TAlignment Alignment, TFont* Font, TColor Color) override;

private:
    // Appends Text as a JSON string (quotes included) in UTF-8.
    void AppendString(std::string& out, std::string_view Text) const;
    // Appends the value of a typed cell; false when the text is no value of
    // its type and goes out as a string.
    bool AppendTyped(std::string& out, TField* Field, TCellType CellType,
                     const std::string& Text) const;

    std::vector<std::string> names_; // per visible column: "name":
    bool firstRecord_ = true;
    std::string out_; // the current row's output, reused
};

} // namespace velquin
