#pragma once

#include "export/engine/Tarvex2Cell.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace velquin {

// Base + the position of Text in List (appended when missing), as decimal text.
std::string TableIndex(std::vector<std::string>& List, int Base, const std::string& Text);
// "\i", "\b", "\ul" for italic, bold and underline, in this order.
std::string RtfStyleCodes(TFontStyles Style);
// Appends Text as RTF document text: a backslash before every backslash and
// brace; a line break (CR LF, CR or LF) becomes "\line "; bytes above 127
// become \'xx escapes.
void AppendRtfText(std::string& out, std::string_view Text);

// A document body that grows in memory up to a limit and then continues in
// an unnamed temporary file, so that a long export needs no more memory than
// a short one.
class TRtfBodyBuffer {
public:
    TRtfBodyBuffer() = default;
    ~TRtfBodyBuffer();
    TRtfBodyBuffer(const TRtfBodyBuffer&) = delete;
    TRtfBodyBuffer& operator=(const TRtfBodyBuffer&) = delete;

    void Write(std::string_view bytes);
    // Copies everything written so far into the stream.
    void CopyTo(TStream& stream);
    // Empties the buffer (and drops its temporary file).
    void Clear();

    static constexpr std::size_t kMemoryLimit = 4 << 20;

private:
    void Spill();

    std::string memory_;
    std::FILE* file_ = nullptr;
};

// A Rich Text document: the header lines as paragraphs, the rows as one
// bordered table, the footer lines, and a page header with the generator
// text. The font and colour tables are known only at the end, so the body is
// collected first and written behind them.
class TTarvexToRTF : public TTarvexToCellFile {
public:
    TTarvexToRTF();

protected:
    bool CanAppend() override { return false; }
    void WriteString(std::string_view Text) override;
    void WriteFileBegin() override;
    void WriteFileEnd() override;
    void WriteDimensions(int RowCount, int ColCount) override;
    void WriteColumnInfo(int Index, int Width) override;
    void BeginData() override;
    void EndData() override;
    void BeginRow(bool) override {}
    void EndRow(bool IsCaption) override;
    void WriteCell(TField* Field, TCellType CellType, int ARow, int ACol, const std::string& Text,
                   TAlignment Alignment, TFont* Font, TColor Color) override;

private:
    void WritePicture(TField* Field);
    void WriteTable(std::string line, const std::vector<std::string>& entries);

    std::vector<std::string> FontTable;
    std::vector<std::string> ColorTable;
    TRtfBodyBuffer BodyBuffer;
    bool InBody = false;
    std::vector<int> ColumnWidths;
    std::string cell_;
};

} // namespace velquin
