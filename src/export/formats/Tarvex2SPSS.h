#pragma once

#include "export/engine/Tarvex2Cell.h"
#include "platform/ByteWriter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace velquin {

// An SPSS system file: the file header, a variable record per visible column
// (with continuation records for strings wider than 8, and one more variable
// record per 252 bytes of a string wider than 255), the machine, long name,
// very long string and encoding records, the dictionary end and the cases,
// compressed with bias 100. Columns whose first value is a number become numeric variables (an
// empty value is system-missing); all others are strings. With NumericCells,
// dates, times and date-times are numeric variables of the formats DATE11,
// TIME8 and DATETIME20. Whole numbers of a field whose precision exceeds a
// double's 15 digits are strings of their exact digits, unless the loader
// measured every value shorter (TField::LongestValue). A text column is as
// wide as its longest value where the field knows it (TField::LongestValue). The header's case
// count and case size are written over at the end.
class TTarvexToSPSS : public TTarvexToCellFile {
public:
    TTarvexToSPSS();

protected:
    void WriteFileBegin() override;
    void CheckLimits(int RowCount, int ColCount) override;
    void WriteDimensions(int RowCount, int ColCount) override;
    void WriteColumnInfo(int Index, int Width) override;
    void WriteFileHeader() override;
    void BeginData() override;
    void BeginRow(bool IsCaption) override;
    void WriteCell(TField* Field, TCellType CellType, int ARow, int ACol, const std::string& Text,
                   TAlignment Alignment, TFont* Font, TColor Color) override;
    void EndRow(bool IsCaption) override;
    void WriteFileEnd() override;

private:
    // How a date, time or date-time column is stored: seconds since the
    // start of the Gregorian calendar (times: since midnight) in a numeric
    // variable of a date format.
    struct DateFormat {
        TCellType cellType;
        int format;       // the print format's type
        int width;        // and its width
        double epochDays; // from the format's day 0 to TDateTime's
    };

    struct Variable {
        bool numeric = false;
        const DateFormat* date = nullptr; // dates and times
        bool digits = false; // whole numbers with more digits than a double holds: text
        int width = 0;       // string width in bytes; display width of a number
        int decimals = 0;    // a number's decimals: those of an exact decimal field
        int segments = 1;    // strings wider than 255: parts of up to 255 bytes

        // A string wider than a part is stored in parts of 255 bytes, one for
        // every 252 bytes of its width.
        static constexpr int kPartBytes = 255, kWidthPerPart = 252;

        // The width of part s as the dictionary states it: 255 for all but
        // the last, which takes the rest.
        int SegmentWidth(int s) const {
            if (segments == 1) return width;
            return s + 1 < segments ? kPartBytes : width - (segments - 1) * kWidthPerPart;
        }
    };

    // A name readers accept of at most MaxLength characters, unique among Taken.
    static std::string VariableName(const std::string& FieldName, std::size_t MaxLength,
                                    const std::vector<std::string>& Taken);
    // Writes the compressed cases held so far; End: the cases are complete.
    void FlushCodes(bool End);

    std::vector<int> widths_;
    std::vector<Variable> vars_;
    std::vector<std::string> names_; // short names of all variable records
    std::vector<std::string> texts_; // the current case's cells
    std::vector<double> numbers_;
    // The header's first guess at the case size and count, from the part's size.
    std::int32_t headerVariables_ = 0;
    std::int32_t headerCases_ = 0;
    bool headerWritten_ = false;
    bool inCase_ = false;
    std::uint64_t start_ = 0;
    std::int32_t caseCount_ = 0;
    std::int32_t caseSize_ = 0;
    // Compressed cases not yet written: the first used_ bytes of cases_
    // (the rest is room for the next case); the open block of eight codes
    // starts at block_ and has codeCount_ codes.
    std::string cases_;
    std::size_t used_ = 0;
    std::size_t maxCaseBytes_ = 0;
    std::size_t block_ = 0;
    int codeCount_ = 0;
    TByteWriter bytes_;
};

} // namespace velquin
