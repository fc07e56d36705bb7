#include "export/formats/Tarvex2XLSX.h"

#include "export/engine/SheetLimits.h"
#include "export/formats/SheetCells.h"
#include "platform/CodePage.h"
#include "platform/Cp1252Literal.h"
#include "platform/Error.h"

#include <algorithm>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <map>
#include <unistd.h>
#include <xlsxwriter.h>

namespace velquin {

namespace {

// The longest text a cell holds.
constexpr size_t kMaxText = 32767;

void Check(lxw_error error) {
    if (error != LXW_NO_ERROR)
        throw Error(
            fmt::format("Die Excel-Datei kann nicht geschrieben werden: {}", lxw_strerror(error)));
}

} // namespace

struct TTarvexToXLSX::Workbook {
    std::string path; // the temporary file libxlsxwriter writes when closed
    lxw_workbook* book = nullptr;
    lxw_worksheet* sheet = nullptr;
    lxw_format* bold = nullptr;
    lxw_format* rightText = nullptr; // numbers kept whole as text
    // By cell type and decimals, made at their first use; nullptr: General.
    std::map<std::pair<TCellType, int>, lxw_format*> numberFormats;
    std::string author;
    std::string sheetName; // UTF-8

    explicit Workbook(const std::filesystem::path& folder) {
        std::string name = (folder / ".velquin-xlsx-XXXXXX").string();
        const int fd = ::mkstemp(name.data());
        if (fd < 0)
            throw Error(
                "Die Excel-Datei kann nicht geschrieben werden: keine temporäre Datei"_cp1252);
        ::close(fd);
        path = name;
    }
    ~Workbook() {
        if (book) workbook_close(book);
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;

    lxw_format* NumberFormat(const TTarvexDataFormats& formats, TCellType type, int decimals) {
        const auto [at, added] = numberFormats.try_emplace({type, decimals}, nullptr);
        if (added) {
            const std::string code = Cp1252ToUtf8(ExcelNumberFormat(formats, type, decimals));
            if (!code.empty()) {
                at->second = workbook_add_format(book);
                format_set_num_format(at->second, code.c_str());
            }
        }
        return at->second;
    }
};

TTarvexToXLSX::TTarvexToXLSX() {
    SetTableType(etXLSX);
}

TTarvexToXLSX::~TTarvexToXLSX() = default;

int TTarvexToXLSX::MaxRecordsPerPart() {
    const int kMaxRows = kXlsxLimits.MaxRows, kMaxColumns = kXlsxLimits.MaxColumns;
    switch (Layout) {
    case elReversedColumnar:
        // Records are columns after the header and title columns; the column
        // widths reach one column further.
        return kMaxColumns - 1 - Header.Count() - TitleRowCount;
    case elTabularForm: // a row per visible column
        // the size check counts the title as a record though none is written
        return (kMaxRows - Header.Count() - Footer.Count()) / std::max(1, VisibleColumnCount()) -
               TitleRowCount;
    case elColumnar:
        break;
    }
    return kMaxRows - Header.Count() - TitleRowCount - Footer.Count();
}

// Parts are cut to fit the rows; what is left to refuse is too many columns.
void TTarvexToXLSX::CheckLimits(int RowCount, int ColCount) {
    CheckSheetSize(kXlsxLimits, RowCount, ColCount);
}

// The workbook of an unfinished part must not outlive the run beside its target.
void TTarvexToXLSX::DiscardOutput() {
    book_.reset();
    TTarvexToCellFile::DiscardOutput();
}

void TTarvexToXLSX::WriteFileBegin() {
    // A kept workbook takes one more sheet.
    const bool kept = book_ != nullptr;
    if (!kept) {
        book_ = std::make_unique<Workbook>(folder_);
        lxw_workbook_options options{};
        // Constant memory needs the rows in order; the reversed layout fills
        // a row per column, and its records are at most a sheet's columns.
        options.constant_memory = Layout == elReversedColumnar ? LXW_FALSE : LXW_TRUE;
        book_->book = workbook_new_opt(book_->path.c_str(), &options);
        if (!book_->book)
            throw Error("Die Excel-Datei kann nicht geschrieben werden: zu wenig Speicher");
    }
    book_->sheetName = Cp1252ToUtf8(SheetNameOf(SheetName));
    book_->sheet = workbook_add_worksheet(
        book_->book, book_->sheetName.empty() ? nullptr : book_->sheetName.c_str());
    if (!book_->sheet)
        throw Error("Die Excel-Datei kann nicht geschrieben werden: das Tabellenblatt " +
                    SheetName + " ist ungültig"_cp1252);
    if (kept) return;
    book_->bold = workbook_add_format(book_->book);
    format_set_bold(book_->bold);
    book_->rightText = workbook_add_format(book_->book);
    format_set_align(book_->rightText, LXW_ALIGN_RIGHT);
    book_->author = Cp1252ToUtf8(KeyGenerator);
    lxw_doc_properties properties{};
    properties.author = book_->author.data();
    Check(workbook_set_properties(book_->book, &properties));
}

void TTarvexToXLSX::OpenOutput(const std::string& Name) {
    TTarvexToCellFile::OpenOutput(Name);
    // The workbook is built beside the file it becomes, so that its size
    // counts where the export goes.
    folder_ = OwnsOutput ? std::filesystem::absolute(Name).parent_path()
                         : std::filesystem::temp_directory_path();
}

void TTarvexToXLSX::WriteDimensions(int RowCount, int ColCount) {
    if (TitleRowCount == 0 || Layout != elColumnar) return;
    const int title = Header.Count();
    worksheet_freeze_panes(book_->sheet, static_cast<lxw_row_t>(title + TitleRowCount), 0);
    Check(worksheet_autofilter(book_->sheet, static_cast<lxw_row_t>(title), 0,
                               static_cast<lxw_row_t>(title + RowCount - 1),
                               static_cast<lxw_col_t>(std::max(ColCount - 2, 0))));
}

void TTarvexToXLSX::WriteColumnInfo(int Index, int Width) {
    if (Width < 1) return;
    Check(worksheet_set_column(book_->sheet, static_cast<lxw_col_t>(Index),
                               static_cast<lxw_col_t>(Index), std::min(Width, 255), nullptr));
}

void TTarvexToXLSX::BeginRow(bool IsCaption) {
    captionRow_ = IsCaption;
}

void TTarvexToXLSX::WriteCell(TField* Field, TCellType CellType, int ARow, int ACol,
                              const std::string& Text, TAlignment /*Alignment*/, TFont* /*Font*/,
                              TColor /*Color*/) {
    if (Text.empty()) return;
    const auto row = static_cast<lxw_row_t>(ARow);
    const auto col = static_cast<lxw_col_t>(ACol);
    const bool title = captionRow_ && InDataSection;
    const TCellValue* kept = CellValue(Field);
    double value = kept ? kept->Number : 0;
    if (!title && !Options.Contains(soFieldMask) && !(kept && kept->TooManyDigits) &&
        (kept || CellValueOfText(CellType, Text, value))) {
        if (ExcelNumber(CellType, value)) {
            Check(worksheet_write_number(
                book_->sheet, row, col, value,
                book_->NumberFormat(DataFormats, CellType, kept ? kept->Decimals : -1)));
            return;
        }
    }
    std::string text = Utf8Text(std::string_view(Text).substr(0, kMaxText));
    // A line break in a cell is a line feed; readers show a CR as "_x000D_".
    for (size_t at = 0; (at = text.find('\r', at)) != std::string::npos;) {
        if (at + 1 < text.size() && text[at + 1] == '\n')
            text.erase(at, 1);
        else
            text[at] = '\n';
    }
    Check(worksheet_write_string(book_->sheet, row, col, text.c_str(),
                                 title                         ? book_->bold
                                 : kept && kept->TooManyDigits ? book_->rightText
                                                               : nullptr));
}

void TTarvexToXLSX::WriteFileEnd() {
    if (!book_ || KeepWorkbookOpen) return;
    const auto book = std::move(book_);
    const lxw_error closed = workbook_close(book->book);
    book->book = nullptr;
    Check(closed);
    // The workbook goes out through the engine's output like every format.
    std::ifstream in(book->path, std::ios::binary);
    std::string chunk(1 << 20, '\0');
    while (in.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || in.gcount() > 0)
        WriteString(std::string_view(chunk.data(), static_cast<size_t>(in.gcount())));
    if (in.bad()) throw Error("Die Excel-Datei kann nicht gelesen werden: " + book->path);
}

} // namespace velquin
