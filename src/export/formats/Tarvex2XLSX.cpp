#include "export/formats/Tarvex2XLSX.h"

#include "export/formats/SheetCells.h"
#include "platform/CodePage.h"
#include "platform/Cp1252Literal.h"
#include "platform/Error.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <unistd.h>
#include <xlsxwriter.h>

namespace velquin {

namespace {

// The longest text a cell holds.
constexpr size_t kMaxText = 32767;

void Check(lxw_error error) {
    if (error != LXW_NO_ERROR)
        throw Error(fmt::format("Die Excel-Datei kann nicht geschrieben werden: {}",
                                lxw_strerror(error)));
}

// Excel counts days from 1900-01-01 as 1 and holds a 29 February 1900, so
// its day numbers before March 1900 are one less than TDateTime's; it has
// none before 1900.
bool ExcelDay(double& day) {
    if (day < 1) return false;
    if (day < 61) day -= 1;
    return true;
}

} // namespace

struct TTarvexToXLSX::Workbook {
    std::string path; // the temporary file libxlsxwriter writes when closed
    lxw_workbook* book = nullptr;
    lxw_worksheet* sheet = nullptr;
    lxw_format* bold = nullptr;
    std::array<lxw_format*, 8> numberFormats{}; // by TCellType; nullptr: General
    std::string author;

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

    lxw_format* NumberFormat(const std::string& code) {
        lxw_format* f = workbook_add_format(book);
        format_set_num_format(f, code.c_str());
        return f;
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
    TTarvexToCellFile::CheckLimits(RowCount, ColCount);
    CheckSheetSize(kXlsxLimits, RowCount, ColCount);
}

// The workbook of an unfinished part must not outlive the run beside its target.
void TTarvexToXLSX::DiscardOutput() {
    book_.reset();
    TTarvexToCellFile::DiscardOutput();
}

void TTarvexToXLSX::WriteFileBegin() {
    TTarvexToCellFile::WriteFileBegin();
    book_ = std::make_unique<Workbook>(folder_);
    lxw_workbook_options options{};
    // Constant memory needs the rows in order; the reversed layout fills a
    // row per column, and its records are at most a sheet's columns.
    options.constant_memory = Layout == elReversedColumnar ? LXW_FALSE : LXW_TRUE;
    book_->book = workbook_new_opt(book_->path.c_str(), &options);
    if (!book_->book)
        throw Error("Die Excel-Datei kann nicht geschrieben werden: zu wenig Speicher");
    book_->sheet = workbook_add_worksheet(book_->book, nullptr);
    book_->bold = workbook_add_format(book_->book);
    format_set_bold(book_->bold);
    const auto& f = DataFormats;
    std::string date = f.GetDateFormat(), time = f.GetTimeFormat();
    std::replace(time.begin(), time.end(), 'N', 'M'); // minutes
    std::transform(date.begin(), date.end(), date.begin(), ::tolower);
    std::transform(time.begin(), time.end(), time.begin(), ::tolower);
    book_->numberFormats[ctDate] = book_->NumberFormat(date);
    book_->numberFormats[ctTime] = book_->NumberFormat(time);
    book_->numberFormats[ctDateTime] = book_->NumberFormat(date + " " + time);
    book_->numberFormats[ctCurrency] =
        book_->NumberFormat("#,##0.00 \"" + Cp1252ToUtf8(f.CurrencyString) + "\"");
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
    TTarvexToCellFile::WriteDimensions(RowCount, ColCount);
    if (TitleRowCount == 0 || Layout != elColumnar) return;
    const int title = Header.Count();
    worksheet_freeze_panes(book_->sheet, static_cast<lxw_row_t>(title + TitleRowCount), 0);
    Check(worksheet_autofilter(book_->sheet, static_cast<lxw_row_t>(title), 0,
                               static_cast<lxw_row_t>(title + RowCount - 1),
                               static_cast<lxw_col_t>(std::max(ColCount - 2, 0))));
}

void TTarvexToXLSX::WriteColumnInfo(int Index, int Width) {
    TTarvexToCellFile::WriteColumnInfo(Index, Width);
    if (Width < 1) return;
    Check(worksheet_set_column(book_->sheet, static_cast<lxw_col_t>(Index),
                               static_cast<lxw_col_t>(Index), std::min(Width, 255), nullptr));
}

void TTarvexToXLSX::BeginRow(bool IsCaption) {
    TTarvexToCellFile::BeginRow(IsCaption);
    captionRow_ = IsCaption;
}

void TTarvexToXLSX::WriteCell(TField* Field, TCellType CellType, int ARow, int ACol,
                              const std::string& Text, TAlignment Alignment, TFont* Font,
                              TColor Color) {
    TTarvexToCellFile::WriteCell(Field, CellType, ARow, ACol, Text, Alignment, Font, Color);
    if (Text.empty()) return;
    const auto row = static_cast<lxw_row_t>(ARow);
    const auto col = static_cast<lxw_col_t>(ACol);
    const bool title = captionRow_ && InDataSection;
    const TCellValue* kept = CellValue(Field);
    double value = kept ? kept->Number : 0;
    if (!title && !Options.Contains(soFieldMask) &&
        (kept || CellValueOfText(CellType, Text, value))) {
        const bool dated = CellType == ctDate || CellType == ctDateTime;
        if (!dated || ExcelDay(value)) {
            Check(worksheet_write_number(book_->sheet, row, col, value,
                                         book_->numberFormats[static_cast<size_t>(CellType)]));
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
                                 title ? book_->bold : nullptr));
}

void TTarvexToXLSX::WriteFileEnd() {
    TTarvexToCellFile::WriteFileEnd();
    if (!book_) return;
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
