#pragma once

#include "export/engine/Tarvex2Cell.h"
#include "platform/ByteWriter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace velquin {

// An SPSS system file: the file header, a variable record per visible column
// (with continuation records for strings wider than 8), the machine and
// encoding records, the dictionary end and the cases, compressed with bias
// 100. Columns whose first value is a number become numeric variables (an
// empty value is system-missing); all others are strings. The header's case
// count and case size are written over at the end.
class TTarvexToSPSS : public TTarvexToCellFile {
public:
    TTarvexToSPSS();

protected:
    std::string GetDefaultExtension() const override { return ".SAV"; }
    void WriteFileBegin() override;
    void CheckLimits(int RowCount, int ColCount) override;
    void WriteDimensions(int RowCount, int ColCount) override;
    void WriteColumnInfo(int Index, int Width) override;
    void BeginData() override;
    void BeginRow(bool IsCaption) override;
    void WriteCell(TField* Field, TCellType CellType, int ARow, int ACol, const std::string& Text,
                   TAlignment Alignment, TFont* Font, TColor Color) override;
    void EndRow(bool IsCaption) override;
    void WriteFileEnd() override;

private:
    struct Variable {
        bool numeric = false;
        int width = 0;    // string width in bytes
        int segments = 1; // 8-byte units of a case
    };

    std::string VariableName(const TTarvexColumn& Column) const;
    // Adds one compression code (with its 8 raw bytes for code 253).
    void PutCode(std::uint8_t code, const char* raw = nullptr);
    // Writes the compressed cases held so far.
    void FlushCodes();

    std::vector<int> widths_;
    std::vector<Variable> vars_;
    std::vector<std::string> names_;
    std::vector<std::string> texts_; // the current case's cells
    std::vector<double> numbers_;
    std::vector<bool> blank_;
    bool headerWritten_ = false;
    bool inCase_ = false;
    std::uint64_t start_ = 0;
    std::int32_t caseCount_ = 0;
    std::int32_t caseSize_ = 0;
    // Compressed cases not yet written; the open block of eight codes
    // starts at block_ and has codeCount_ codes.
    std::string cases_;
    std::size_t block_ = 0;
    int codeCount_ = 0;
    TByteWriter bytes_;
};

} // namespace velquin
