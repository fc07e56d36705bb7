/*
 * Walks the records of the current engine and turns them into calls of the virtual hooks that a
 * format writer overrides. ExportData and ExportToStream share one loop; OwnsOutput tells whether
 * the output file is opened here or the stream is the caller's. For a data cell, WriteRecord fills
 * text_ and cellValue_, CellParams lets the event and the OEM conversion change them, and
 * WriteCell receives the result. CurrentRow is set by WriteHeaderLines at the start of a part and
 * advanced once per record. Finished files wait in completed_ until CommitOutput; DiscardOutput
 * drops them on error or cancel.
 */
#include "export/engine/Tarvex2Cell.h"

#include "export/engine/TarvexStat.h"
#include "platform/CodePage.h"
#include "platform/Cp1252Literal.h"
#include "platform/Error.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fmt/format.h>
#include <sys/stat.h>

namespace velquin {

namespace {

// Whole numbers from here on have more than 15 digits.
constexpr std::int64_t kLargestWhole = 1'000'000'000'000'000;

// The digits of an exact decimal's plain text ("-0.0710": 3), from the first
// that is not 0.
int SignificantDigits(std::string_view Plain) {
    int digits = 0;
    for (const char c : Plain)
        if (c >= '1' && c <= '9')
            ++digits;
        else if (c == '0' && digits > 0)
            ++digits;
    return digits;
}

} // namespace

// A dot counts as the extension's only after the last slash: part 2 of out.d/Export is
// out.d/Export002, not out002.d/Export.
std::string TTarvexToCellFile::PartFileName(const std::string& FileName, int PartNo) {
    if (PartNo == 0) return FileName;
    const size_t slash = FileName.find_last_of('/');
    size_t dot = FileName.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        dot = FileName.size();
    return FileName.substr(0, dot) + fmt::format("{:03d}", PartNo) + FileName.substr(dot);
}

// OwnsOutput is cleared on both ways out, so that a later ExportToStream on the same object does
// not open files of its own.
void TTarvexToCellFile::ExportData() {
    OwnsOutput = true;
    try {
        ExportToStream(nullptr);
    } catch (...) {
        OwnsOutput = false;
        throw;
    }
    OwnsOutput = false;
}

void TTarvexToCellFile::ExportToStream(TStream* Stream) {
    if (Stream) PrepareExport();
    OutputStream = Stream;
    CellFont = std::make_unique<TFont>();
    lastCellFont_ = nullptr;
    TTarvexCustomDataEngine& engine = *CurrentEngine();
    // Counts the DisableControls calls that succeeded, so the handler below undoes just those and
    // an error in ClosePart does not enable the controls twice.
    int disabled = 0;
    try {
        engine.DisableControls();
        ++disabled;
        engine.BeforeExecute();
        engine.First();
        ExportRecordCount = engine.Count();
        TitleRowCount =
            AddTitle && SupportsTitles() ? (Options.Contains(soBlankRowAfterCaptions) ? 2 : 1) : 0;
        TotalRowCount = Header.Count() + TitleRowCount + ExportRecordCount + Footer.Count();
        const int limit = MaxRecordsPerPart();
        // With both limits set the smaller wins; otherwise the larger is the one that is set, or 0
        // for one file. 100000 and 65000 give 65000; 5000 and 0 give 5000.
        recordsPerPart_ = RowsPerFile > 0 && limit > 0 ? std::min(RowsPerFile, limit)
                                                       : std::max(RowsPerFile, limit);
        int record = 0, part = 0;
        // No later part holds more records than part 0, so checking its size covers the whole run.
        const auto [rows, columns] = PartSize(0);
        CheckLimits(rows, columns);
        StartPart(FileName, 0);
        while (!ProcessCancelled() && !engine.Eof()) {
            ServeProgress(record);
            // Here record is the number already written, and the loop runs only while another one
            // waits, so no later part starts empty: 10 records at 5 per part give two files, the
            // second opened before record 6.
            if (recordsPerPart_ > 0 && !Stream && record > 0 && record % recordsPerPart_ == 0)
                StartPart(FileName, ++part);
            ++record;
            WriteRecord(record);
            engine.Next();
            ++CurrentRow;
        }
        engine.AfterExecute();
        engine.EnableControls();
        --disabled;
        // A cancelled run leaves nothing that could pass for a complete file.
        if (ProcessCancelled()) {
            DiscardOutput();
        } else {
            ClosePart();
            CommitOutput();
        }
    } catch (...) {
        // Keep the views attached; the first error is the one reported.
        for (; disabled > 0; --disabled)
            engine.EnableControls();
        DiscardOutput();
        CellFont.reset();
        throw;
    }
    CellFont.reset();
    if (Stream) FinishExport();
}

void TTarvexToCellFile::WriteRecord(int recordNumber) {
    TTarvexCustomDataEngine& engine = *CurrentEngine();
    // The record number runs on across parts, so this happens once per run. The column and field
    // pointers must stay valid until the run ends, and a column shown or hidden meanwhile is not
    // noticed here.
    if (recordNumber == 1) {
        recordColumns_.clear();
        for (const auto& column : Columns) {
            if (!column->Visible) continue;
            TField* field = engine.GetField(*column);
            const TCellType type =
                field ? GetCellTypeOfValue(field->DataType(), Variant(), false) : ctString;
            recordColumns_.push_back({column.get(), field, type});
        }
    }
    // Counted from 1 and not reset at a new part: with two header lines and one title row, record
    // 1 is row 4.
    const int rowNumber = Header.Count() + TitleRowCount + recordNumber;
    if (Layout != elTabularForm) BeginRow(false);
    int col = 0;
    TFont* font = nullptr;
    for (const auto& [column, field, fieldType] : recordColumns_) {
        TColor color = column->Color;
        TAlignment alignment = column->Alignment;
        TCellType type;
        // CellValue compares only the field pointer, which stays the same from record to record,
        // so a value left over from the previous record would pass for this one.
        cellValue_.Field = nullptr;
        if (field) {
            FieldToText(field, text_);
            type = BlankIfZero ? GetCellType(field, true) : fieldType;
            if (type != ctString) KeepCellValue(field, type);
        } else {
            Variant value;
            engine.GetValue(*column, value);
            text_ = value.AsString();
            type = GetCellTypeOfValue(engine.GetFieldType(*column), Variant(text_), BlankIfZero);
        }
        ApplyRowColor(rowNumber, color);
        // Writers only read the font: the column's own serves unless the hook
        // may change it for this cell.
        font = &column->Font;
        // The hook works on a copy, so its font changes stay out of the column. CellFont then
        // already holds the last cell's font, and LineFont has nothing left to fetch.
        if (OnGetCellParams) {
            *CellFont = column->Font;
            font = CellFont.get();
            lastCellFont_ = nullptr;
        }
        CellParams(field, text_, alignment, color, type);
        switch (Layout) {
        case elColumnar:
            WriteCell(field, type, CurrentRow, col, text_, alignment, font, color);
            break;
        case elReversedColumnar:
            WriteCell(field, type, col, CurrentRow, text_, alignment, font, color);
            break;
        case elTabularForm: {
            // Each column takes a row of its own: with 3 visible columns, CurrentRow 2 and col 1,
            // r is 7, with the caption in column 0 and the value in column 1.
            const int r = VisibleColumnCount() * CurrentRow + col;
            BeginRow(false);
            WriteCell(nullptr, ctString, r, 0, column->Title.Caption, column->Title.Alignment,
                      &column->Title.Font, column->Title.Color);
            WriteCell(field, type, r, 1, text_, alignment, font, color);
            FinishRow(false);
            break;
        }
        }
        ++col;
    }
    if (font && font != CellFont.get()) lastCellFont_ = font;
    if (Layout != elTabularForm) FinishRow(false);
}

int ShownDecimals(const TField& Field) {
    if (IsIntegerFieldType(Field.DataType())) return 0;
    return Field.DataType() == ftFMTBcd ? Field.Size() : -1;
}

// Field and Type are set last, on success only. A false return may already have changed Decimals
// and TooManyDigits, so a caller must go by the result or clear Field.
bool ReadCellValue(const TField& Field, TCellType Type, TCellValue& Value) {
    if (Field.IsNull()) return false;
    Value.Decimals = ShownDecimals(Field);
    Value.TooManyDigits = false;
    switch (Type) {
    case ctInteger:
        Value.Integer = Field.AsInteger();
        Value.Number = static_cast<double>(Value.Integer);
        Value.TooManyDigits = Value.Integer <= -kLargestWhole || Value.Integer >= kLargestWhole;
        break;
    case ctDouble:
    case ctCurrency:
        Value.Number = Field.AsFloat();
        // Counted on the exact text, because the double may already be rounded: 1234567890.1234567
        // has 17 digits and is marked. Trailing zeros count too.
        if (Field.DataType() == ftFMTBcd)
            Value.TooManyDigits = SignificantDigits(Field.RawText()) > 15;
        break;
    case ctDate:
    case ctTime:
    case ctDateTime:
        Value.Number = Field.AsDateTime();
        break;
    default:
        return false;
    }
    Value.Field = &Field;
    Value.Type = Type;
    return true;
}

TTarvexToCellFile::TTypedColumns TTarvexToCellFile::TypedColumns(int MaxScale) const {
    TTypedColumns typed;
    if (Options.Contains(soFieldMask)) return typed;
    TTarvexCustomDataEngine& engine = *CurrentEngine();
    for (const auto& column : Columns) {
        if (!column->Visible) continue;
        const TField* field = engine.GetField(*column);
        const TFieldType type = field ? field->DataType() : engine.GetFieldType(*column);
        if (GetCellTypeOfValue(type, Variant(), false) == ctString) continue;
        typed.Any = true;
        if (type == ftFMTBcd && field)
            typed.MaxScale = std::max(typed.MaxScale, std::min(field->Size(), MaxScale));
    }
    return typed;
}

bool TTarvexToCellFile::NumberText(const TField* Field, std::string& Out) const {
    const TCellValue* value = NumericCells ? CellValue(Field) : nullptr;
    if (!value ||
        (value->Type != ctInteger && value->Type != ctDouble && value->Type != ctCurrency) ||
        !std::isfinite(value->Number) || value->TooManyDigits)
        return false;
    // An exact decimal bypasses the double, which could alter its digits. For other fractions the
    // format call below gives the shortest text that reads back as the same double, with a point
    // whatever the locale.
    if (Field->DataType() == ftFMTBcd)
        Out = Field->RawText();
    else if (value->Type == ctInteger)
        Out = std::to_string(value->Integer);
    else
        Out = fmt::format("{}", value->Number);
    return true;
}

void TTarvexToCellFile::KeepCellValue(TField* Field, TCellType Type) {
    // Texts and blanks (most cells of a run) are done before the field is asked.
    if (Type == ctString || Type == ctBlank || Options.Contains(soFieldMask)) return;
    if (!ReadCellValue(*Field, Type, cellValue_)) cellValue_.Field = nullptr;
}

// The exchange makes the copy happen once; later calls return CellFont as it stands, which for the
// first part's header lines is a newly constructed font.
TFont* TTarvexToCellFile::LineFont() {
    if (lastCellFont_) *CellFont = *std::exchange(lastCellFont_, nullptr);
    return CellFont.get();
}

void TTarvexToCellFile::CellParams(TField* Field, std::string& Text, TAlignment& Alignment,
                                   TColor& Color, TCellType& Type) {
    if (OnGetCellParams) {
        // The copy is needed only while there is a typed value to lose. Once the hook changes text
        // or type, the number no longer matches what is shown, so CellValue must answer nullptr.
        if (cellValue_.Field) hookText_ = Text;
        OnGetCellParams(*this, Field, Text, CellFont.get(), Alignment, Color, Type);
        if (cellValue_.Field && (Type != cellValue_.Type || Text != hookText_))
            cellValue_.Field = nullptr;
    }
    if (CharacterSet == csASCII_MSDOS) {
        std::string oem = ConvertToOem(Text);
        if (oem != Text) cellValue_.Field = nullptr;
        Text = std::move(oem);
    }
}

void TTarvexToCellFile::StartPart(const std::string& fileName, int PartNo) {
    // The previous part must get its footer lines while CurrentRow still belongs to it;
    // WriteHeaderLines below sets CurrentRow anew.
    if (PartNo > 0) ClosePart();
    if (!fileName.empty()) {
        std::string name = PartFileName(fileName, PartNo);
        if (OnGetFileName) OnGetFileName(*this, PartNo, name);
        OpenOutput(name);
    } else if (OwnsOutput) {
        throw Error(GetLanguageString(Msg::PropertyNotSpecified, "FileName"));
    }
    rowsSinceFlush_ = 0;
    WriteFileBegin();
    const auto [rows, columns] = PartSize(PartNo);
    WriteDimensions(rows, columns);
    // Reversed, a sheet column holds a value of each field, and in the tabular form one column
    // holds them all, so the widest visible column decides.
    int widest = 0;
    for (const auto& c : Columns)
        if (c->Visible) widest = std::max(widest, c->Width);
    switch (Layout) {
    case elColumnar: {
        int j = 0;
        for (const auto& c : Columns)
            if (c->Visible) WriteColumnInfo(j++, c->Width);
        break;
    }
    case elReversedColumnar:
        for (int i = 0; i < columns; ++i)
            WriteColumnInfo(i, widest);
        break;
    case elTabularForm:
        WriteColumnInfo(0, widest);
        WriteColumnInfo(1, widest);
        break;
    }
    WriteFileHeader();
    WriteHeaderLines();
    InDataSection = true;
    BeginData();
    if (AddTitle && SupportsTitles() && Layout != elTabularForm) WriteTitleRows();
}

std::pair<int, int> TTarvexToCellFile::PartSize(int PartNo) const {
    int records = ExportRecordCount;
    // With 2500 records and 1000 per part, part 2 gets 500. A caller's stream takes all records as
    // one part.
    if (recordsPerPart_ > 0 && OwnsOutput)
        records = std::clamp(ExportRecordCount - PartNo * recordsPerPart_, 0, recordsPerPart_);
    const int n = TitleRowCount + records;
    const int visible = VisibleColumnCount();
    // One title row, 10 records and 4 visible columns give {11, 5} in columns, {4, 12} reversed
    // and {44, 3} in tabular form.
    switch (Layout) {
    case elReversedColumnar:
        return {visible, n + 1};
    case elTabularForm:
        return {n * visible, 3};
    default:
        return {n, visible + 1};
    }
}

void TTarvexToCellFile::CheckSheetSize(const TSheetLimits& Limits, int RowCount, int ColCount) {
    const int lines = Header.Count() + Footer.Count();
    int rows = lines + RowCount;
    int columns = ColCount - 1;
    // Reversed, the records run across and the lines go below them.
    if (Layout == elReversedColumnar) {
        // With 2 header lines, 1 footer line, 4 fields and 11 title and record columns, rows is
        // max(7, 14) = 14 and columns is 11 + 2 = 13.
        rows = std::max(rows, lines + ColCount - 1);
        columns += Header.Count();
    }
    velquin::CheckSheetSize(Limits, rows, columns, true);
}

void TTarvexToCellFile::WriteTitleRows() {
    const int h = Header.Count();
    // Declared outside the loop so that the blank row starts from the colour the last caption
    // ended with.
    TColor color = clWhite;
    BeginRow(true);
    int j = 0;
    for (const auto& column : Columns) {
        if (!column->Visible) continue;
        color = column->Title.Color;
        *CellFont = column->Title.Font;
        lastCellFont_ = nullptr;
        TAlignment alignment = column->Title.Alignment;
        text_ = column->Title.Caption;
        ApplyRowColor(h + 1, color);
        TCellType type = ctString;
        CellParams(nullptr, text_, alignment, color, type);
        if (Layout == elReversedColumnar)
            WriteCell(nullptr, type, j, h, text_, alignment, CellFont.get(), color);
        else
            WriteCell(nullptr, type, h, j, text_, alignment, CellFont.get(), color);
        ++j;
    }
    FinishRow(true);
    if (!Options.Contains(soBlankRowAfterCaptions)) return;
    BeginRow(true);
    ApplyRowColor(h + 2, color);
    const std::string empty;
    for (int k = 0; k < VisibleColumnCount(); ++k) {
        if (Layout == elReversedColumnar)
            WriteCell(nullptr, ctBlank, k, h + 1, empty, taCenter, nullptr, color);
        else
            WriteCell(nullptr, ctBlank, h + 1, k, empty, taCenter, nullptr, color);
    }
    FinishRow(true);
}

void TTarvexToCellFile::WriteHeaderLines() {
    // Counted from 0: two header lines, a title and a blank row put the first record at 4. Since
    // this restarts the count, each part needs the call even without header lines.
    CurrentRow =
        Header.Count() + (AddTitle ? (Options.Contains(soBlankRowAfterCaptions) ? 2 : 1) : 0);
    TFont* font = LineFont();
    for (int i = 0; i < Header.Count(); ++i) {
        BeginRow(true);
        TColor color = clWhite;
        TAlignment alignment = taLeftJustify;
        text_ = Header[i];
        ApplyRowColor(i, color);
        TCellType type = ctString;
        CellParams(nullptr, text_, alignment, color, type);
        WriteCell(nullptr, type, i, 1, text_, alignment, font, color);
        FinishRow(true);
    }
}

void TTarvexToCellFile::WriteFooterLines() {
    InDataSection = false;
    EndData();
    TFont* font = LineFont();
    for (int i = 0; i < Footer.Count(); ++i) {
        BeginRow(true);
        TColor color = clWhite;
        TAlignment alignment = taLeftJustify;
        text_ = Footer[i];
        TCellType type = ctString;
        CellParams(nullptr, text_, alignment, color, type);
        // CurrentRow already stands one past the last record, as the loop advances it after each.
        WriteCell(nullptr, type, CurrentRow + i, 1, text_, alignment, font, color);
        FinishRow(true);
    }
    WriteFileEnd();
}

void TTarvexToCellFile::OpenOutput(const std::string& Name) {
    if (!OwnsOutput) return;
    struct stat st {};
    const bool append =
        Options.Contains(soMergeData) && CanAppend() && ::lstat(Name.c_str(), &st) == 0;
    ownedStream_ = std::make_unique<TFileStream>(Name, append ? TFileStream::fmReplaceAppend
                                                              : TFileStream::fmReplace);
    OutputStream = ownedStream_.get();
}

void TTarvexToCellFile::ClosePart() {
    if (!OutputStream) return;
    WriteFooterLines();
    CloseOutput();
}

void TTarvexToCellFile::CloseOutput() {
    if (!OwnsOutput) return;
    // Cleared first, so that a second ClosePart finds no stream and does not write the footer
    // again.
    OutputStream = nullptr;
    if (!ownedStream_) return;
    auto stream = std::move(ownedStream_);
    KeepCompleted(stream->Complete());
}

void TTarvexToCellFile::DiscardOutput() {
    // A caller's stream stays attached, and files already handed to HeldFiles are out of reach
    // here.
    if (OwnsOutput) OutputStream = nullptr;
    ownedStream_.reset();
    completed_.clear();
}

void TTarvexToCellFile::KeepCompleted(std::unique_ptr<TAtomicFile> File) {
    completed_.push_back(std::move(File));
}

void TTarvexToCellFile::CommitOutput() {
    if (HeldFiles) {
        for (auto& file : completed_)
            HeldFiles->push_back(std::move(file));
        // The entries are null after the move; left in the list, they would be handed over or
        // dereferenced by the next commit.
        completed_.clear();
        return;
    }
    // Should a rename fail midway, the files before it are in place already;
    // the rest go, and the error names the file that failed.
    for (auto& file : completed_)
        if (!file->Rename()) FileError("ersetzt", file->Target(), errno);
    completed_.clear();
}

void TTarvexToCellFile::WriteSideFile(const std::string& Name, std::string_view Bytes) {
    TFileStream file(Name, TFileStream::fmReplace);
    file.Write(Bytes);
    KeepCompleted(file.Complete());
}

std::string TTarvexToCellFile::Utf8Text(std::string_view Text) const {
    return CharacterSet == csASCII_MSDOS ? OemToUtf8(Text) : Cp1252ToUtf8(Text);
}

void TTarvexToCellFile::WriteString(std::string_view Text) {
    if (!OutputStream) throw Error("Es ist keine Ausgabedatei geöffnet."_cp1252);
    OutputStream->Write(Text);
}

void TTarvexToCellFile::FinishRow(bool IsCaption) {
    EndRow(IsCaption);
    // Header, title, blank and footer rows count too; the flush comes with the 1025th row since
    // the last one.
    if (++rowsSinceFlush_ > 1024 && OutputStream) {
        OutputStream->FlushBuffers();
        rowsSinceFlush_ = 0;
    }
}

} // namespace velquin
