/*
 * Exports records by driving a spreadsheet application, a word processor and a DAO database engine
 * through late-bound automation. The workbook and database writers run their own record loop over
 * the data engine from ExportData, while the document writer is fed step by step: output opened,
 * dimensions, column widths, cells, part closed. Workbook and document are saved by the
 * application into a temporary file beside the target, which is flushed before it may replace the
 * target; the database is written in place. In the two record loops a text passes the cell hook
 * first and the character set limit after it, so what the hook writes is limited too.
 */
#include "export/automation/Tarvex2OLE.h"

#include "export/automation/AutomationServer.h"
#include "export/engine/SheetLimits.h"
#include "export/engine/TarvexStat.h"
#include "platform/AtomicFile.h"
#include "platform/CodePage.h"
#include "platform/Cp1252Literal.h"
#include "platform/Error.h"
#include "platform/Streams.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace velquin {

namespace {

// The widest column of a workbook or document table, in characters.
constexpr int kMaxColumnWidth = 50;

// Office documents hold Unicode, made from ANSI text at the automation
// boundary: under the MS-DOS character set a text keeps only the characters
// of the MS-DOS page, still in ANSI.
void LimitToOem(const TTarvexCustomBaseComponent& Component, std::string& Text) {
    if (Component.CharacterSet == csASCII_MSDOS) Text = OemToAnsi(ConvertToOem(Text));
}

int ExcelAlignment(TAlignment a) {
    switch (a) {
    case taRightJustify:
        return -4152;
    case taCenter:
        return -4108;
    default:
        return -4131;
    }
}

int WordAlignment(TAlignment a) {
    switch (a) {
    case taRightJustify:
        return 2;
    case taCenter:
        return 1;
    default:
        return 0;
    }
}

// The spreadsheet name of column n (1 A, 26 Z, 27 AA, ...).
std::string ColumnLetters(int n) {
    // There is no digit for zero in this numbering, so 1 is taken off before each division. For
    // 28, 27 % 26 = 1 gives B and 27 / 26 = 1 then puts A in front: AB. For 52, 51 % 26 = 25 gives
    // Z and 51 / 26 = 1 gives A: AZ. A number below 1 gives an empty text.
    std::string letters;
    while (n > 0) {
        letters.insert(letters.begin(), static_cast<char>('A' + (n - 1) % 26));
        n = (n - 1) / 26;
    }
    return letters;
}

bool FileExists(const std::string& name) {
    std::error_code ec;
    // With the error code a name that cannot be examined counts as no file instead of raising; a
    // folder does not count as a file either.
    return std::filesystem::is_regular_file(name, ec);
}

// The picture of a graphic field as a bitmap file under a fresh name in the
// temporary folder, removed again when the object goes.
class TempBitmap {
public:
    explicit TempBitmap(const TField& field) {
        const std::string_view bytes = field.RawText();
        // 26 bytes reach to the last height byte read below, at offset 25, so a shorter text must
        // be refused before the header is looked at.
        if (bytes.size() < 26 || bytes.substr(0, 2) != "BM")
            throw Error("Das Bild im Feld " + field.FieldName() + " ist keine Bitmap.");
        // The step through uint8_t keeps bytes from 0x80 up from being sign-extended where char is
        // signed; 0xFF would otherwise set all the higher bits of the combined number.
        const auto byte = [&](size_t i) {
            return static_cast<std::uint32_t>(std::uint8_t(bytes[i]));
        };
        const std::uint32_t headerSize = byte(14) | byte(15) << 8 | byte(16) << 16 | byte(17) << 24;
        // The 12-byte bitmap header keeps its height in 16 bits at offset 20, the longer headers
        // in 32 signed bits at offset 22.
        if (headerSize == 12) {
            height_ = static_cast<int>(byte(20) | byte(21) << 8);
        } else {
            const auto h = static_cast<std::int32_t>(byte(22) | byte(23) << 8 | byte(24) << 16 |
                                                     byte(25) << 24);
            // A negative height marks a bitmap stored from the top row down; the row height needs
            // the amount alone, so -200 becomes 200.
            height_ = h < 0 ? -h : h;
        }
        std::string name = (std::filesystem::temp_directory_path() / "velquinXXXXXX.bmp").string();
        // mkstemps creates the file and replaces the X's in name itself. The 4 is the length of
        // ".bmp", which has to stay behind them.
        const int fd = mkstemps(name.data(), 4);
        if (fd < 0) throw Error("Es ist unmöglich die Datei "_cp1252 + name + " zu erzeugen.");
        close(fd);
        path_ = name;
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) throw Error("Es ist unmöglich die Datei "_cp1252 + path_ + " zu erzeugen.");
    }
    ~TempBitmap() {
        // The error code keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove(path_, ec);
    }
    TempBitmap(const TempBitmap&) = delete;
    TempBitmap& operator=(const TempBitmap&) = delete;

    const std::string& Path() const { return path_; }
    int Height() const { return height_; }

private:
    std::string path_;
    int height_ = 0;
};

// A temporary file beside Target for the application to save into, so that
// Target changes only once the document is saved completely.
std::unique_ptr<TAtomicFile> SaveTarget(const std::string& target) {
    auto file = std::make_unique<TAtomicFile>(target);
    if (!file->Open()) FileError("erstellt", target, errno);
    // The application writes to the file by its temporary name, not through this descriptor.
    file->ReleaseFd();
    return file;
}

// Flushes what the application saved to disk.
void FinishSaved(TAtomicFile& file) {
    // Belongs after the application has closed the document and before the target is replaced; the
    // Error raised here leaves the target as it was.
    if (!file.Finish(file.TargetMode()))
        throw Error("Fehler beim Schreiben in die Datei " + file.Target() + " (" +
                    SystemErrorText(errno) + ")");
}

bool IsGraphic(const TField* field) {
    return field && field->DataType() == ftGraphic;
}

// Detaches the engine's views for a writer's own record loop and attaches
// them again, also when the loop fails.
class EngineWalk {
public:
    // Leaves the engine on its first record, so a loop can start by testing Eof.
    explicit EngineWalk(TTarvexCustomDataEngine& engine) : engine_(engine) {
        engine_.DisableControls();
        engine_.BeforeExecute();
        engine_.First();
    }
    ~EngineWalk() {
        // Reached without Finish when an exception leaves the loop: the views are attached again,
        // but AfterExecute is not run.
        if (!finished_) engine_.EnableControls();
    }
    EngineWalk(const EngineWalk&) = delete;
    EngineWalk& operator=(const EngineWalk&) = delete;
    // To be called once the loop has ended, cancelled or not. The flag keeps the destructor from
    // enabling the controls a second time.
    void Finish() {
        finished_ = true;
        engine_.AfterExecute();
        engine_.EnableControls();
    }

private:
    TTarvexCustomDataEngine& engine_;
    bool finished_ = false;
};

// A record value of a column: the field's text, or the engine's value for a
// column without a field.
std::string ValueText(TTarvexCustomBaseComponent& component, TTarvexCustomDataEngine& engine,
                      TTarvexColumn& column, TField* field) {
    std::string text;
    if (field) {
        component.FieldToText(field, text);
    } else {
        Variant value;
        engine.GetValue(column, value);
        text = value.AsString();
    }
    return text;
}

void RaiseCellParams(TTarvexCustomBaseComponent& c, TField* field, std::string& text, TFont* font,
                     TAlignment& alignment, TColor& color, TCellType& type) {
    // Callers fill the variables with their defaults and read them again afterwards, since the
    // hook may change them. The field is null for captions, for header and footer lines and for
    // columns without a field.
    if (c.OnGetCellParams) c.OnGetCellParams(c, field, text, font, alignment, color, type);
}

} // namespace

// --- TTarvexToExcel --------------------------------------------------------------------

TTarvexToExcel::TTarvexToExcel() {
    SetTableType(etExcel);
}

// The column format for cells that get texts. "@" is the spreadsheet's text format, under which
// 00123 stays as it is instead of becoming the number 123; types not listed, ftFloat among them,
// get it too.
std::string TTarvexToExcel::GetFieldNumberFormat(TFieldType FieldType) {
    switch (FieldType) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
        return "0";
    case ftDate:
    case ftTime:
    case ftDateTime:
        return "";
    default:
        return "@";
    }
}

void TTarvexToExcel::ExportData() {
    // The application saves the Excel 97 format: what that cannot hold is
    // refused before the application starts.
    const int titleRows = AddTitle ? (Options.Contains(soBlankRowAfterCaptions) ? 2 : 1) : 0;
    // Every line written takes a sheet row: 2 header lines, a title with its blank row, 100
    // records and 1 footer line make 2 + 2 + 100 + 1 = 105 rows.
    CheckSheetSize(kExcelLimits, Header.Count() + titleRows + RecordCount() + Footer.Count(),
                   VisibleColumnCount(), false);
    OleObject excel;
    // Set when this call started the application itself; an instance that was already running is
    // never told to quit.
    bool started = false;
    OleObject workbook;
    cellFont_ = std::make_unique<TFont>();
    try {
        usedRunningInstance_ = false;
        if (UseCurrentInstance) {
            // An Error from the lookup counts as no running instance, and a new one is started
            // below.
            try {
                excel = GetActiveOleObject("Excel.Application");
            } catch (const Error&) {}
            usedRunningInstance_ = static_cast<bool>(excel);
        }
        if (!excel) {
            excel = CreateOleObject("Excel.Application");
            started = true;
        }

        std::string sheetName = SheetNameOf(SheetName);
        if (sheetName.empty()) sheetName = KeyGenerator;
        // Merging needs an existing file; the first export with soMergeData makes a new workbook
        // like any other. The sheet added to an opened workbook becomes the active one, on which
        // the ActiveSheet call below relies.
        if (Options.Contains(soMergeData) && FileExists(FileName)) {
            workbook = excel.CallObject("WorkBooks").CallObject("Open", {FileName});
            workbook.CallObject("Sheets").CallObject("Add").Put("Name", sheetName);
        } else {
            const OleObject books = excel.CallObject("WorkBooks");
            workbook = TemplateFile.empty()
                           ? books.CallObject("Add")
                           : books.CallObject("Add", {Named("Template", TemplateFile)});
            excel.CallObject("ActiveSheet").Put("Name", sheetName);
        }
        const OleObject sheet = excel.CallObject("ActiveSheet");

        // The formats have to be on the columns before the values arrive: a text format set later
        // would not bring back a text the application had already turned into a number.
        FormatColumns(sheet);
        // Header lines go into the page header as well as into the cells from row 1, footer lines
        // into the page footer and into the cells below the records.
        if (!Header.Empty()) sheet.CallObject("PageSetup").Put("LeftHeader", JoinedLines(Header));
        if (!Footer.Empty()) sheet.CallObject("PageSetup").Put("LeftFooter", JoinedLines(Footer));
        WriteLines(sheet, Header, 1);
        const int h = Header.Count();
        if (AddTitle) WriteTitles(sheet, h + 1);
        // With 2 header lines the title stands in row 3; with a blank row after it the records
        // start at 3 + 2 = 5, without one at 4, and without a title at 3.
        int row = h + 1;
        if (AddTitle) row += Options.Contains(soBlankRowAfterCaptions) ? 2 : 1;
        // The row returned is the one after the last record, where the footer lines start.
        row = WriteRecords(sheet, row);
        if (ProcessCancelled()) {
            // Nothing is saved: the earlier file stays as it was.
            workbook.Call("Close");
        } else {
            WriteLines(sheet, Footer, row);

            for (int c = 1; c <= Columns.Count(); ++c)
                sheet.GetObject("Columns", {c}).Put("Hidden", false);
            // The temporary file exists already when SaveAs is called, and the application would
            // otherwise stop to ask whether to replace it.
            excel.Put("DisplayAlerts", false);
            const auto saved = SaveTarget(FileName);
            switch (ExcelVersion) {
            case evExcelAuto:
                workbook.Call("SaveAs", {saved->TempName()});
                break;
            default: {
                // Indexed by the value of ExcelVersion, so the entries must follow the order of
                // the enumeration and a new version needs an entry here: the value 2 saves with
                // format 27.
                static const int formats[] = {0, 16, 27, 29, 33, 39, 39, 43};
                workbook.Call("SaveAs", {saved->TempName(), formats[ExcelVersion]});
                break;
            }
            }
            // The order counts: the application lets go of the file, then it is flushed to disk,
            // and only then does the rename put it in the target's place.
            workbook.Call("Close");
            FinishSaved(*saved);
            if (!saved->Rename()) FileError("ersetzt", FileName, errno);
        }
    } catch (...) {
        cellFont_.reset();
        workbook.Clear();
        // An Error from Quit is dropped here, so that the exception that ended the export is the
        // one the caller gets.
        if (started) {
            try {
                excel.Call("Quit");
            } catch (const Error&) {}
        }
        throw;
    }
    cellFont_.reset();
    workbook.Clear();
    // Outside the handler, so an Error from Quit does reach the caller; a completed file is in
    // place by then.
    if (started) excel.Call("Quit");
}

std::string TTarvexToExcel::JoinedLines(const TStringList& lines) {
    std::string text;
    // The line break stands between lines only: the last line has none after it, and an empty list
    // gives an empty text.
    for (int i = 0; i < lines.Count(); ++i) {
        if (i > 0) text += "\r\n";
        text += lines[i];
    }
    return text;
}

void TTarvexToExcel::FormatColumns(const OleObject& sheet) {
    TTarvexCustomDataEngine& engine = *CurrentEngine();
    // Counts visible columns only. With the second of three columns invisible, the third becomes
    // sheet column 2; WriteTitles and WriteRecords count the same way, which keeps captions and
    // values under the formats set here.
    int g = 0;
    for (const auto& column : Columns) {
        if (!column->Visible) continue;
        const OleObject col = sheet.GetObject("Columns", {++g});
        const int rgb = static_cast<int>(ColorToRGB(column->Color));
        const OleObject interior = col.CallObject("Interior");
        // Equality of variants compares the kind as well as the value, so the colour is left alone
        // only when the server reports the same number as an integer.
        if (!(interior.Get("Color") == OleVariant(rgb))) interior.Put("Color", rgb);
        const OleObject font = col.CallObject("Font");
        font.Put("Name", column->Font.Name);
        font.Put("Size", column->Font.Size);
        font.Put("Color", static_cast<int>(ColorToRGB(column->Font.Color)));
        if (column->Font.Style.Contains(fsBold)) font.Put("Bold", true);
        if (column->Font.Style.Contains(fsItalic)) font.Put("Italic", true);
        if (column->Font.Style.Contains(fsUnderline)) font.Put("Underline", true);
        // With soFieldMask the number format is left as the sheet has it; WriteRecords puts in no
        // typed numbers then.
        if (!Options.Contains(soFieldMask)) {
            TField* field = engine.GetField(*column);
            const TFieldType type = field ? field->DataType() : engine.GetFieldType(*column);
            const TCellType cellType = GetCellTypeOfValue(type, Variant(), false);
            // A format of the typed kind is for columns whose values WriteRecords may put in as
            // numbers, by the same conditions: NumericCells is set, there is a field, and its type
            // is not text.
            col.Put("NumberFormat",
                    NumericCells && field && cellType != ctString
                        ? ExcelNumberFormat(DataFormats, cellType, ShownDecimals(*field))
                        : GetFieldNumberFormat(type));
        }
        // A column 80 characters wide gets 50, one of 12 keeps its 12.
        col.Put("ColumnWidth", std::min(column->Width, kMaxColumnWidth));
        col.Put("HorizontalAlignment", ExcelAlignment(column->Alignment));
    }
}

void TTarvexToExcel::WriteLines(const OleObject& sheet, const TStringList& lines, int firstRow) {
    for (int i = 0; i < lines.Count(); ++i) {
        std::string text = lines[i];
        // Colour, alignment, type and font are handed over because the hook takes them; of its
        // changes the text alone is used for these lines.
        TColor color = clWhite;
        TAlignment alignment = taLeftJustify;
        TCellType type = ctString;
        RaiseCellParams(*this, nullptr, text, cellFont_.get(), alignment, color, type);
        LimitToOem(*this, text);
        sheet.GetObject("Cells", {firstRow + i, 1}).Put("Value", text);
    }
}

void TTarvexToExcel::WriteTitles(const OleObject& sheet, int row) {
    int g = 0;
    for (const auto& column : Columns) {
        if (!column->Visible) continue;
        ++g;
        const auto& title = column->Title;
        std::string text = title.Caption;
        TColor color = title.Color;
        TAlignment alignment = title.Alignment;
        *cellFont_ = title.Font;
        TCellType type = ctString;
        RaiseCellParams(*this, nullptr, text, cellFont_.get(), alignment, color, type);
        const OleObject cell = sheet.GetObject("Cells", {row, g});
        const int rgb = static_cast<int>(ColorToRGB(color));
        // With the colour unchanged by the hook, the cell is painted only where the title's colour
        // differs from what the column reports since FormatColumns; a colour set by the hook is
        // put without asking.
        if (color == title.Color) {
            const OleVariant current =
                sheet.GetObject("Columns", {g}).CallObject("Interior").Get("Color");
            if (!(current == OleVariant(rgb))) cell.CallObject("Interior").Put("Color", rgb);
        } else {
            cell.CallObject("Interior").Put("Color", rgb);
        }
        if (alignment != title.Alignment)
            cell.Put("HorizontalAlignment", ExcelAlignment(alignment));
        LimitToOem(*this, text);
        cell.Put("Value", text);
    }
}

int TTarvexToExcel::WriteRecords(const OleObject& sheet, int row) {
    TTarvexCustomDataEngine& engine = *CurrentEngine();
    const int n = VisibleColumnCount();
    // One row of values, filled again for each record and sent with a single call instead of one
    // for each cell. Copies of an array variant share their elements, so a server must take the
    // values out before Put returns. Without visible columns there is no array, and the call is
    // left out.
    OleVariant values = n > 0 ? OleVariant::Array(1, n) : OleVariant();
    EngineWalk walk(engine);
    int counter = 0;
    std::string typed; // a typed cell's text before the hook
    while (!ProcessCancelled() && !engine.Eof()) {
        // Gets the number of records already finished, 0 at the first; ApplyRowColor below gets
        // the number of the current record, counted from 1.
        ServeProgress(counter);
        ++counter;
        int g = 0;
        for (const auto& column : Columns) {
            if (!column->Visible) continue;
            ++g;
            TColor color = column->Color;
            *cellFont_ = column->Font;
            TAlignment alignment = column->Alignment;
            TField* field = engine.GetField(*column);
            std::string text = ValueText(*this, engine, *column, field);
            // Comes before the hook, so that the hook sees the row's colour and has the last word
            // on it.
            ApplyRowColor(counter, color);
            // With NumericCells typed values go in as numbers, unless the
            // hook changes them.
            TCellType type = ctString;
            // Fresh for each cell, and its Field is tested below as the sign of a typed value. The
            // text in typed may stem from an earlier cell, but it counts only together with that
            // sign.
            TCellValue value;
            if (NumericCells && field && !Options.Contains(soFieldMask)) {
                type = GetCellTypeOfValue(field->DataType(), Variant(), false);
                if (type != ctString && ReadCellValue(*field, type, value)) typed = text;
            }
            const TCellType fieldType = type;
            RaiseCellParams(*this, field, text, cellFont_.get(), alignment, color, type);
            // The number goes in only if the hook left both type and text alone and the value has
            // not too many digits. When the hook makes "12,50 EUR" of "12,50", the cell gets that
            // text.
            const bool number =
                value.Field && type == fieldType && text == typed && !value.TooManyDigits;
            // FormatColumns has already given the whole column its colour and alignment, so only
            // cells that differ from them cost further calls.
            if (color != column->Color)
                sheet.GetObject("Cells", {row, g})
                    .CallObject("Interior")
                    .Put("Color", static_cast<int>(ColorToRGB(color)));
            if (alignment != column->Alignment)
                sheet.GetObject("Cells", {row, g})
                    .Put("HorizontalAlignment", ExcelAlignment(alignment));
            LimitToOem(*this, text);
            // Meets cells for which no typed value was read though their type is not text, such as
            // those the hook gave a type: "3,14" goes in as "3.14".
            if (type != ctString && !value.Field) std::replace(text.begin(), text.end(), ',', '.');
            if (number) {
                values.At(1, g) = OleVariant(value.Number);
            } else if (IsGraphic(field)) {
                // The picture is inserted at the selection, so the cell has to be selected first.
                // The bitmap file lasts to the end of this branch, until Insert has returned, and
                // the column's element in the array is not written.
                const TempBitmap bitmap(*field);
                sheet.GetObject("Rows", {row}).Put("RowHeight", bitmap.Height());
                sheet.GetObject("Cells", {row, g}).Call("Select");
                sheet.CallObject("Pictures").Call("Insert", {bitmap.Path()});
            } else {
                values.At(1, g) = OleVariant(std::move(text));
            }
        }
        if (n > 0) {
            const std::string r = std::to_string(row);
            // Row 5 with four visible columns is the range from A5 to D5.
            sheet.GetObject("Range", {"A" + r, ColumnLetters(n) + r}).Put("Value", values);
        }
        engine.Next();
        ++row;
    }
    walk.Finish();
    return row;
}

void TTarvexToExcel::RunActionAfterExport() {
    // Opening the file for view is done here only if the export used a running instance;
    // everything else is left to the base class. When that instance has ended since, a new one is
    // started.
    if (ActionAfterExport != aeOpenView || !usedRunningInstance_) {
        TTarvexBaseComponent::RunActionAfterExport();
        return;
    }
    OleObject excel = GetActiveOleObject("Excel.Application");
    if (!excel) excel = CreateOleObject("Excel.Application");
    excel.CallObject("Workbooks").Call("Open", {FileName});
}

// --- TTarvexToWord -----------------------------------------------------------------------

TTarvexToWord::TTarvexToWord() {
    SetTableType(etWord);
}

TTarvexToWord::~TTarvexToWord() {
    // Quits only an instance that OpenOutput started. An Error is dropped because a destructor
    // must not throw.
    if (!ownInstance_ || !word_) return;
    try {
        word_.Call("Quit");
    } catch (const Error&) {}
}

void TTarvexToWord::OpenOutput(const std::string& Name) {
    // The application is obtained for the first output and kept for those that follow.
    if (!word_) {
        if (UseCurrentInstance) {
            try {
                word_ = GetActiveOleObject("Word.Application");
            } catch (const Error&) {}
        }
        // Has to be noted while word_ is still empty; after the creation in the next line a
        // started instance could no longer be told from one found running.
        ownInstance_ = !word_;
        if (!word_) word_ = CreateOleObject("Word.Application");
        word_.Put("Visible", true);
    }
    const OleObject documents = word_.CallObject("Documents");
    if (Options.Contains(soMergeData) && FileExists(FileName))
        documents.Call("Open", {FileName});
    else if (!TemplateFile.empty())
        documents.Call("Open", {TemplateFile});
    else
        documents.Call("Add");
    // The document just opened or added is the active one, so it is taken up before anything else
    // can change that.
    document_ = word_.CallObject("ActiveDocument");
    documentFile_ = Name;
    table_.Clear();
    // Until BeginData sets it, ClosePart finds nothing to save.
    dataBegun_ = false;
}

void TTarvexToWord::WriteDimensions(int RowCount, int ColCount) {
    rows_ = RowCount;
    cols_ = ColCount;
    // Zero stands for a column whose width has not been given; a negative count makes an empty
    // list.
    widths_.assign(static_cast<size_t>(std::max(ColCount, 0)), 0);
}

// Needs WriteDimensions before it, and Index counts from 0; an index beyond the count raises. A
// width of 20 becomes 80, one of 70 is held at 50 and becomes 200, and a width of 0 or less leaves
// the entry at 0.
void TTarvexToWord::WriteColumnInfo(int Index, int Width) {
    // Capped as the workbook's columns are; the office fits the table to the page.
    if (Width > 0) widths_.at(static_cast<size_t>(Index)) = std::min(Width, kMaxColumnWidth) * 4;
}

void TTarvexToWord::BeginData() {
    // Set even when no table follows, so that ClosePart still saves a document made of paragraphs
    // alone.
    dataBegun_ = true;
    // A table needs a row and a column; without them the document keeps
    // only its paragraphs.
    if (rows_ < 1 || cols_ < 2) return;
    // A document ends with a paragraph mark that nothing can follow. One position before the end
    // lies ahead of that mark, so the table comes after the paragraphs written so far.
    const int p = static_cast<int>(document_.CallObject("Content").Call("End").AsInteger()) - 1;
    const OleObject range = document_.CallObject("Range", {p, p});
    // The table gets one column less than cols_: 4 makes three columns. That is why the check
    // above asks for at least 2.
    table_ = document_.CallObject("Range").CallObject("Tables").CallObject(
        "Add",
        {Named("Range", range.Ref()), Named("NumRows", rows_), Named("NumColumns", cols_ - 1)});
    // The table counts its columns from 1, widths_ from 0.
    for (int c = 1; c <= VisibleColumnCount(); ++c)
        table_.CallObject("Columns")
            .CallObject("Item", {c})
            .Call("SetWidth", {widths_.at(static_cast<size_t>(c - 1)), 0});
}

void TTarvexToWord::WriteCell(TField* Field, TCellType /*CellType*/, int ARow, int ACol,
                              const std::string& Text, TAlignment Alignment, TFont* Font,
                              TColor Color) {
    // The pipeline made MS-DOS text of it; the document takes ANSI text.
    const std::string text = CharacterSet == csASCII_MSDOS ? OemToAnsi(Text) : Text;
    // Header lines are paragraphs and take no table row, so their count is taken off: with 2
    // header lines, ARow 2 and ACol 0 mean row 2 - 2 + 1 = 1 and column 1 of the table.
    if (!InDataSection)
        AppendParagraph(text, Alignment);
    else if (!text.empty())
        FillTableCell(Field, ARow - Header.Count() + 1, ACol + 1, text, Alignment, Font, Color);
}

void TTarvexToWord::AppendParagraph(const std::string& text, TAlignment alignment) {
    document_.CallObject("Range")
        .CallObject("ParagraphFormat")
        .Put("Alignment", WordAlignment(alignment));
    // A Range without bounds covers the whole document, so the text is added at its very end; the
    // new paragraph then separates it from whatever comes next.
    document_.CallObject("Range").Call("InsertAfter", {text});
    document_.CallObject("Range").Call("InsertParagraphAfter");
}

void TTarvexToWord::FillTableCell(TField* field, int row, int col, const std::string& text,
                                  TAlignment alignment, const TFont* font, TColor color) {
    const OleObject range = table_.CallObject("Cell", {row, col}).CallObject("Range");
    if (IsGraphic(field)) {
        // The picture takes the place of the text, without font or colours. It is stored in the
        // document and not linked, because the bitmap file is removed at the end of this block.
        const TempBitmap bitmap(*field);
        document_.CallObject("InlineShapes")
            .Call("AddPicture", {Named("FileName", bitmap.Path()), Named("LinkToFile", false),
                                 Named("SaveWithDocument", true), Named("Range", range.Ref())});
        return;
    }
    const TFont plain;
    // A caller without a font gets the defaults of a fresh TFont, so the code below needs no
    // further test for null.
    if (!font) font = &plain;
    if (font->Style.Contains(fsBold)) range.Put("Bold", 1);
    if (font->Style.Contains(fsItalic)) range.Put("Italic", 1);
    if (font->Style.Contains(fsUnderline)) range.Put("Underline", 1);
    range.CallObject("ParagraphFormat").Put("Alignment", WordAlignment(alignment));
    if (const int index = WordColorIndex(font->Color))
        range.CallObject("Font").Put("ColorIndex", index);
    range.CallObject("Font").Put("Name", font->Name);
    if (const int index = WordColorIndex(color)) range.Put("HighlightColorIndex", index);
    range.Call("InsertAfter", {text});
}

void TTarvexToWord::ClosePart() {
    TTarvexToCellFile::ClosePart();
    // Nothing is saved when no output is open or its data never began, which also makes a second
    // call for the same part do nothing.
    if (!document_ || !dataBegun_) return;
    dataBegun_ = false; // a failure below leaves the document open, as it is
    table_.Clear();
    WriteFooterLines();
    // The member is emptied before saving, so a later call does not take up a document whose
    // saving failed.
    const OleObject document = std::exchange(document_, OleObject());
    auto saved = SaveTarget(documentFile_);
    document.Call("SaveAs", {saved->TempName()});
    document.Call("Close");
    FinishSaved(*saved);
    // Unlike in the workbook writer, the rename is not done here: the flushed temporary file
    // passes to KeepCompleted together with its ownership.
    KeepCompleted(std::move(saved));
}

// Only exact matches with the sixteen colours count; a shade next to one of them gives 0.
// FillTableCell takes 0 as the sign to leave the property as the document has it.
int WordColorIndex(TColor Color) {
    switch (ColorToRGB(Color)) {
    case clBlack:
        return 1;
    case clMaroon:
        return 13;
    case clRed:
        return 6;
    case clGreen:
        return 11;
    case clOlive:
        return 14;
    case clLime:
        return 4;
    case clYellow:
        return 7;
    case clNavy:
        return 9;
    case clPurple:
        return 12;
    case clTeal:
        return 10;
    case clGray:
        return 15;
    case clSilver:
        return 16;
    case clBlue:
        return 2;
    case clFuchsia:
        return 5;
    case clAqua:
        return 3;
    case clWhite:
        return 8;
    default:
        return 0;
    }
}

// --- TTarvexToAccess -----------------------------------------------------------------------

TTarvexToAccess::TTarvexToAccess() {
    SetTableType(etAccess);
}

// Types not listed get 10, which DefineTable also gives to columns with a field under soFieldMask,
// where masked text is stored whatever the field's type.
int TTarvexToAccess::DaoFieldType(TFieldType FieldType) {
    switch (FieldType) {
    case ftBoolean:
        return 1;
    case ftSmallint:
    case ftWord:
        return 3;
    case ftInteger:
    case ftAutoInc:
        return 4;
    case ftCurrency:
        return 5;
    case ftFloat:
    case ftBCD:
        return 7;
    case ftDate:
    case ftTime:
    case ftDateTime:
        return 8;
    case ftTypedBinary:
        return 9;
    case ftBytes:
    case ftVarBytes:
    case ftBlob:
    case ftGraphic:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftOraBlob:
    case ftOraClob:
        return 11;
    case ftMemo:
    case ftFmtMemo:
        return 12;
    case ftGuid:
        return 15;
    case ftLargeint:
        return 16;
    default:
        return 10;
    }
}

void TTarvexToAccess::FieldToText(TField* Field, std::string& Text) {
    // A missing or null field takes the base conversion; if that leaves the text empty,
    // WriteRecords stores Null.
    if (!Field || Field->IsNull()) {
        TTarvexBaseComponent::FieldToText(Field, Text);
        return;
    }
    switch (Field->DataType()) {
    case ftDate:
    case ftTime:
    case ftDateTime:
        // Dates and times bypass the base conversion and take the general form of DateTimeToStr.
        Text = DateTimeToStr(Field->AsDateTime());
        break;
    default:
        // Blobs hand over their raw bytes, which WriteRecords then passes on as a byte array, or
        // as a text for ftMemo.
        if (Field->IsBlob())
            Text = Field->RawText();
        else
            TTarvexBaseComponent::FieldToText(Field, Text);
        break;
    }
}

OleObject TTarvexToAccess::ObtainEngine() {
    // Holds the message of the latest failed attempt. Both helpers turn an Error into an empty
    // object so that the next identifier can be tried; the message is raised only when no attempt
    // gave an engine.
    std::string failure;
    const auto attach = [&](const char* id) {
        try {
            return GetActiveOleObject(id);
        } catch (const Error& e) {
            failure = e.what();
            return OleObject();
        }
    };
    const auto start = [&](const char* id) {
        try {
            return CreateOleObject(id);
        } catch (const Error& e) {
            failure = e.what();
            return OleObject();
        }
    };
    OleObject engine;
    // With UseCurrentInstance a running engine of either version is preferred to starting one, and
    // 36 comes before 35 in both rounds. A fixed version tries its own identifier alone.
    if (MSAccessVersion == avAuto) {
        if (UseCurrentInstance) engine = attach("DAO.DBEngine.36");
        if (!engine && UseCurrentInstance) engine = attach("DAO.DBEngine.35");
        if (!engine) engine = start("DAO.DBEngine.36");
        if (!engine) engine = start("DAO.DBEngine.35");
    } else {
        const char* id = MSAccessVersion == avAccess97 ? "DAO.DBEngine.35" : "DAO.DBEngine.36";
        if (UseCurrentInstance) engine = attach(id);
        if (!engine) engine = start(id);
    }
    if (!engine) throw Error(failure);
    return engine;
}

void TTarvexToAccess::ExportData() {
    if (TableName.empty()) throw Error(GetLanguageString(Msg::PropertyNotSpecified, "TableName"));
    const OleObject engine = ObtainEngine();
    OleObject db;
    try {
        try {
            // An Error on opening is taken to mean that there is no database yet, and one is
            // created under the same name.
            db = engine.CallObject("OpenDatabase", {FileName});
        } catch (const Error&) {
            // The code page becomes part of the locale text: 1252 gives
            // ";LANGID=0x0409;CP=1252;COUNTRY=0".
            db = engine.CallObject(
                "CreateDatabase", {FileName,
                                   ";LANGID=0x0409;CP=" +
                                       std::to_string(CodePageSettings.AnsiCodePage) + ";COUNTRY=0",
                                   0});
        }
        // The table has to exist before the recordset is opened on its name.
        DefineTable(db);
        const OleObject recordset = db.CallObject("OpenRecordset", {TableName, 1, 0, 2});
        // Returns normally after a cancel too: the records added until then stay in the table, and
        // recordset and database are closed as usual.
        WriteRecords(recordset);
        recordset.Call("Close");
    } catch (...) {
        // The reference is empty when the database could be neither opened nor created. An Error
        // from closing is dropped in favour of the one that brought control here.
        if (db) {
            try {
                db.Call("Close");
            } catch (const Error&) {}
        }
        throw;
    }
    db.Call("Close");
}

void TTarvexToAccess::DefineTable(const OleObject& db) {
    // When merging, an existing table of the name is kept as it is. Its fields must then match the
    // visible columns in number and order, since WriteRecords addresses them by position.
    if (Options.Contains(soMergeData)) {
        const OleObject defs = db.CallObject("TableDefs");
        const auto count = defs.Call("Count").AsInteger();
        for (int i = 0; i < count; ++i)
            if (defs.GetObject("Item", {i}).Call("Name").AsString() == TableName) return;
    }
    // Clears away an earlier table of the name; the Error raised when there is none is expected
    // and ignored.
    try {
        db.CallObject("TableDefs").Call("Delete", {TableName});
    } catch (const Error&) {}
    const OleObject tdef = db.CallObject("CreateTableDef", {TableName, 0, "", ""});
    TTarvexCustomDataEngine& engine = *CurrentEngine();
    TFont font;
    for (const auto& column : Columns) {
        if (!column->Visible) continue;
        std::string name = column->Title.Caption;
        TColor color = column->Title.Color;
        TAlignment alignment = column->Title.Alignment;
        font = column->Title.Font;
        TCellType type = ctString;
        // The hook may change the caption and with it the field's name. WriteRecords does not
        // depend on it, as it never looks a field up by name.
        RaiseCellParams(*this, nullptr, name, &font, alignment, color, type);
        LimitToOem(*this, name);
        OleObject f;
        // A column with a field takes size and requiredness from the field; one without takes its
        // width as the size and asks the engine for the rest.
        if (TField* field = engine.GetField(*column)) {
            const int daoType =
                Options.Contains(soFieldMask) ? 10 : DaoFieldType(field->DataType());
            f = tdef.CallObject("CreateField", {name, daoType, field->Size()});
            f.Put("Required", field->Required);
        } else {
            f = tdef.CallObject("CreateField",
                                {name, DaoFieldType(engine.GetFieldType(*column)), column->Width});
            f.Put("Required", engine.IsRequired(*column));
        }
        tdef.CallObject("Fields").Call("Append", {f.Ref()});
    }
    // The definition is added to the database last, because the engine accepts a table only once
    // it has fields.
    db.CallObject("TableDefs").Call("Append", {tdef.Ref()});
}

void TTarvexToAccess::WriteRecords(const OleObject& recordset) {
    TTarvexCustomDataEngine& engine = *CurrentEngine();
    EngineWalk walk(engine);
    TFont font;
    int counter = 0;
    while (!ProcessCancelled() && !engine.Eof()) {
        ServeProgress(counter);
        ++counter;
        // Opens a new record, which Update stores after the last column. A cancel is noticed only
        // between two records, so it never leaves one half filled.
        recordset.Call("AddNew");
        int k = 0;
        for (const auto& column : Columns) {
            if (!column->Visible) continue;
            TField* field = engine.GetField(*column);
            std::string text = ValueText(*this, engine, *column, field);
            TColor color = column->Color;
            font = column->Font;
            TAlignment alignment = column->Alignment;
            TCellType type = ctString;
            RaiseCellParams(*this, field, text, &font, alignment, color, type);
            LimitToOem(*this, text);
            OleVariant value;
            // An empty text is stored as Null whatever the field's type, so an empty string and a
            // null value are not told apart. Blob contents go in as bytes, except for ftMemo,
            // which stays text.
            if (text.empty())
                value = OleVariant::Null();
            else if (field && field->IsBlob() && field->DataType() != ftMemo)
                value = OleVariant::Bytes(std::move(text));
            else
                value = OleVariant(std::move(text));
            // The position counts visible columns from 0, in the order in which DefineTable
            // appended them: with the first of three columns invisible, the second fills field 0.
            recordset.GetObject("Fields", {k++}).Put("Value", value);
        }
        recordset.Call("Update", {1, false});
        engine.Next();
    }
    walk.Finish();
}

} // namespace velquin
