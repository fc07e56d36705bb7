#pragma once

#include "export/engine/ExportDS.h"
#include "export/engine/SheetLimits.h"
#include "platform/AtomicFile.h"
#include "platform/Streams.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velquin {

// The typed value of a data cell, read from its field once, so that
// writers of typed formats need not read the cell's text back.
struct TCellValue {
    const TField* Field = nullptr; // nullptr: no typed value
    TCellType Type = ctBlank;      // ctInteger, ctDouble, ctCurrency, ctDate, ctTime, ctDateTime
    double Number = 0;             // the number, or the date serial of dates and times
    std::int64_t Integer = 0;      // ctInteger only
    int Decimals = -1;             // ShownDecimals of the field
    // A number with more digits than a double holds (beyond 15): the
    // typed writers put the cell's text, right-aligned, so that no digit
    // is lost.
    bool TooManyDigits = false;
};

// The digits a field's numbers show after the point: 0 for whole numbers,
// an exact decimal's scale, -1 for floating point and the rest.
int ShownDecimals(const TField& Field);

// Reads Field's value as a cell of Type into Value (Field included); false
// for texts, blanks and null values, which have no typed value.
bool ReadCellValue(const TField& Field, TCellType Type, TCellValue& Value);

// Base of every writer that produces a file (or a text) cell by cell. It owns
// the whole walk over an export, keeps its own state (the data section, the
// flushing to the disk) and calls the hooks below, which do nothing here: a
// format writer overrides the hooks it needs and never calls the base's.
//
// The walk, per output file (part):
//   StartPart: OpenOutput, WriteFileBegin, WriteDimensions, WriteColumnInfo
//     for each column, WriteFileHeader, the header lines (BeginRow/WriteCell/
//     EndRow per line), BeginData, the title row and the blank row (when
//     asked for);
//   per record: BeginRow(false), WriteCell per visible column, EndRow(false);
//   ClosePart: the footer lines (EndData, a row per footer line,
//     WriteFileEnd), then the file is closed.
// Rows and columns are counted from 0. Header and footer lines are single
// cells in column 1 outside the data section; the title row, the blank row and
// the data rows lie inside it (InDataSection).
//
// Before the first part CheckLimits sees the largest part's size, so a format
// refuses what it cannot hold before any file exists. Every file of a run
// (parts and side files) is written as a temporary file next to its target;
// the run renames them all over their targets only when the last part is
// complete. A run that fails or is cancelled removes its temporary files and
// leaves every earlier file, also earlier parts, as it was.
class TTarvexToCellFile : public TTarvexBaseComponent {
public:
    // The name of part PartNo: part 0 is FileName, later parts carry the
    // three-digit number before the extension (Export001.TXT).
    static std::string PartFileName(const std::string& FileName, int PartNo);

    // Writes the export into `Stream` (prepare and finish included); no file
    // is opened or closed and RowsPerFile is ignored. The stream stays open.
    void ExportToStream(TStream* Stream);

    using TCellValue = velquin::TCellValue;

    // When set, a run hands its finished files to this list instead of
    // putting them in place: a caller writing several exports puts them all
    // in place at the end, or drops them, which removes them.
    std::vector<std::unique_ptr<TAtomicFile>>* HeldFiles = nullptr;

protected:
    void ExportData() override;

    // --- hooks ---------------------------------------------------------------
    // Raises Error when the format cannot hold a part of RowCount rows and
    // ColCount columns (as WriteDimensions gets them); the message names the
    // limit and the way out. The base accepts every size.
    virtual void CheckLimits(int /*RowCount*/, int /*ColCount*/) {}
    // Whether soMergeData may append to an existing file (default false).
    virtual bool CanAppend() { return false; }
    // Whether the format has a title row of column captions (default true).
    virtual bool SupportsTitles() { return true; }
    // The most records one output file holds (0: no limit). A file export
    // starts a new part at this count as at RowsPerFile, whichever is less.
    virtual int MaxRecordsPerPart() { return 0; }
    // Opens the output file (only while the writer owns its output): appends
    // with soMergeData when the file exists and CanAppend, else creates it.
    virtual void OpenOutput(const std::string& Name);
    // Writes the bytes of Text to OutputStream unchanged; a writer that
    // transforms or counts its output overrides it and writes through it.
    virtual void WriteString(std::string_view Text);
    // The file's prologue, before its size is known.
    virtual void WriteFileBegin() {}
    // The file's epilogue, after the footer lines.
    virtual void WriteFileEnd() {}
    // The part's size: rows (title rows included) and columns (+1) by layout.
    virtual void WriteDimensions(int /*RowCount*/, int /*ColCount*/) {}
    // The width in characters of column Index.
    virtual void WriteColumnInfo(int /*Index*/, int /*Width*/) {}
    // The file's header, once its size and columns are known, before the
    // header lines.
    virtual void WriteFileHeader() {}
    // The data section (title rows and records) begins; InDataSection is set.
    virtual void BeginData() {}
    // The data section has ended; InDataSection is cleared.
    virtual void EndData() {}
    // IsCaption: header-line, title, blank and footer-line rows.
    virtual void BeginRow(bool /*IsCaption*/) {}
    virtual void EndRow(bool /*IsCaption*/) {}
    // The only hook that receives values. Field is nullptr for header, title,
    // blank and footer cells; Font is nullptr for blank cells and must not be
    // kept (it is reused); Text may be empty for any type; Color may be a
    // system colour.
    virtual void WriteCell(TField* /*Field*/, TCellType /*CellType*/, int /*ARow*/, int /*ACol*/,
                           const std::string& /*Text*/, TAlignment /*Alignment*/, TFont* /*Font*/,
                           TColor /*Color*/) {}
    // Starts output file PartNo (closing the previous one first).
    virtual void StartPart(const std::string& FileName, int PartNo);
    // Writes the footer lines and the epilogue, then closes the file.
    virtual void ClosePart();

    // --- run state writers may read ---------------------------------------------
    TStream* OutputStream = nullptr;
    bool OwnsOutput = false;
    std::unique_ptr<TFont> CellFont;
    int ExportRecordCount = 0;
    int TitleRowCount = 0;
    int CurrentRow = 0;
    bool InDataSection = false;

    // CheckSheetSize for a part of RowCount rows and ColCount columns (as
    // CheckLimits gets them), header and footer lines included.
    void CheckSheetSize(const TSheetLimits& Limits, int RowCount, int ColCount);
    // The header lines, and the footer lines with the end of the data
    // section and WriteFileEnd.
    void WriteHeaderLines();
    void WriteFooterLines();
    // Closes the output file the writer owns (no footer lines); it is put in
    // place with the run's other files when the run succeeds.
    void CloseOutput();
    // A cell's text (Windows-1252, or the OEM page with csASCII_MSDOS) in
    // UTF-8, for the formats that are UTF-8 files.
    std::string Utf8Text(std::string_view Text) const;
    // Drops the current output file and every completed file of the run; a
    // writer that keeps files of its own drops them too and calls the base.
    virtual void DiscardOutput();
    // A file beside the export (a picture, a style sheet), put in place with
    // the run's files.
    void WriteSideFile(const std::string& Name, std::string_view Bytes);
    // A finished temporary file (TAtomicFile::Finish), renamed over its target
    // with the run's files.
    void KeepCompleted(std::unique_ptr<TAtomicFile> File);

    // The typed value of the data cell of Field being written; nullptr for
    // every other cell, for null values, for texts through the display format
    // (soFieldMask), and when OnGetCellParams or the OEM conversion changed
    // the cell's text or type: then the text is the value.
    const TCellValue* CellValue(const TField* Field) const {
        return Field && cellValue_.Field == Field ? &cellValue_ : nullptr;
    }
    // What the run's typed columns need of a sheet's number formats: whether
    // there are any (none with soFieldMask, which writes texts only) and the
    // largest scale of their exact decimals (-1: none, at most MaxScale).
    struct TTypedColumns {
        bool Any = false;
        int MaxScale = -1;
    };
    TTypedColumns TypedColumns(int MaxScale) const;
    // With NumericCells, the plain text ("-1904.84": a point, every digit of
    // an exact decimal) of a data cell that holds a number; false for every
    // other cell and for a number with more digits than a double holds (a
    // reader would round it), which stay text.
    bool NumberText(const TField* Field, std::string& Out) const;

private:
    // The size WriteDimensions gets for part PartNo: {rows, columns}.
    std::pair<int, int> PartSize(int PartNo) const;
    void CommitOutput();
    // The last word on a cell (OnGetCellParams, then the OEM conversion).
    void CellParams(TField* Field, std::string& Text, TAlignment& Alignment, TColor& Color,
                    TCellType& Type);
    // CellFont for a header or footer line: the font the last cell had.
    TFont* LineFont();
    void WriteTitleRows();
    // EndRow, then the flush to the disk every 1024 rows.
    void FinishRow(bool IsCaption);
    void WriteRecord(int recordNumber);

    // Records the typed value of a data cell before OnGetCellParams.
    void KeepCellValue(TField* Field, TCellType Type);

    std::unique_ptr<TFileStream> ownedStream_;
    std::vector<std::unique_ptr<TAtomicFile>> completed_; // waiting for the end of the run
    int rowsSinceFlush_ = 0;
    int recordsPerPart_ = 0; // RowsPerFile and the format's limit; 0: one file
    std::string text_;       // the current cell's text, reused for every cell
    // What a data cell takes from its column and does not change from record
    // to record, taken at a run's first record instead of per cell.
    struct TRecordColumn {
        TTarvexColumn* Column;
        TField* Field;       // nullptr where the engine has none
        TCellType FieldType; // the cell type the field's type gives without BlankIfZero
    };
    std::vector<TRecordColumn> recordColumns_; // the visible columns
    TCellValue cellValue_;
    std::string hookText_; // the text before OnGetCellParams, to see whether it changed
    // The font of the last data cell when that was the column's own; CellFont
    // takes it only when a line needs it.
    const TFont* lastCellFont_ = nullptr;
};

} // namespace velquin
