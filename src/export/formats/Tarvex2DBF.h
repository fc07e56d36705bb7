#pragma once

#include "export/engine/Tarvex2Cell.h"

#include <cstdint>
#include <string>
#include <vector>

namespace velquin {

enum TDBFVersion { dBase3, dBase3Memo, FoxPro, FoxProMemo };
enum TDBFMemoType { dmDBT, dmFPT };

// A dBase III table: 32-byte header, a 32-byte descriptor per visible column,
// 0x0D, then fixed-length records (a deletion byte, then each field's text).
// Every value lands in a character, numeric, date or logical field; no memo
// file is written. Records go to the file as they come; the header, which
// counts them, is written over its placeholder at the end.
//
// With NumericCells numbers keep every digit of their typed value (a null
// number is a blank field), a floating-point number is written in the
// fewest digits that read back as it, its field announcing the most
// decimals any value needed, and a date-time is a character field
// "YYYY-MM-DD hh:mm:ss" (no level written here has a date-time field).
class TTarvexToDBF : public TTarvexToCellFile {
public:
    TTarvexToDBF();

    // Only selects the version byte of the header.
    TDBFVersion DBFVersion = dBase3;
    // Kept for the settings' sake; no memo file is written.
    TDBFMemoType DBFMemoType = dmDBT;

protected:
    bool CanAppend() override { return false; }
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
    std::uint8_t LanguageDriver() const;
    struct Descriptor {
        std::string name; // at most 10 bytes
        char type = 'C';
        std::uint8_t length = 0;
        std::uint8_t decimals = 0;
        std::uint32_t displacement = 0;
        bool floating = false; // decimals: the most a value needed
        bool dateTime = false; // a character field of date-times
    };

    void WritePlaceholder();
    // The field text of Text for descriptor d, exactly d.length bytes.
    // Value: the cell's typed value when there is one.
    void FormatValue(Descriptor& d, const std::string& Text, TCellType CellType,
                     const TCellValue* Value, char* out);
    // The plain text of a typed number in value_ (NumericCells): every digit
    // of its typed value, a float's shortest form; false where the cell has
    // no typed value and its text is the value.
    bool TypedNumberText(Descriptor& d, const std::string& Text, const TCellValue* Value);

    std::vector<TTarvexColumn*> visible_;
    std::vector<Descriptor> fields_;
    std::uint32_t recordLength_ = 1;
    std::uint32_t records_ = 0;
    int year_ = 1900, month_ = 1, day_ = 1; // the export date
    std::uint64_t start_ = 0;               // where the header goes
    bool placeholderWritten_ = false;
    bool inRecord_ = false;
    std::string record_;
    std::string value_;
};

} // namespace velquin
