#pragma once

#include "app/core/ClientSettings.h"
#include "csvimport/ResultColumns.h"
#include "export/engine/ExportDS.h"
#include "export/formats/Tarvex2PDFPaper.h"
#include "platform/ClientDataSet.h"
#include "platform/DBGrid.h"

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velquin {

class TResultTable;
struct TExportFormatInfo;

using TMakeExportComponent = std::unique_ptr<TTarvexBaseComponent> (*)(TResultTable& table,
                                                                      const TExportFormatInfo& info);

// One entry of the format list: everything about a format in one row.
struct TExportFormatInfo {
    const char* Key;           // command-line name
    const char* EntryText;     // the list's text
    const char* ComponentName; // the component's name (the SQL one names its table)
    const char* FileName;      // relative to the current folder
    TMakeExportComponent Make; // the component with the application's settings
    // The format names its fields itself (from the field names), and a title
    // row would be a record: described results turn no title row on.
    bool NamedFields = false;
};

// The format list in the order of its entries.
std::span<const TExportFormatInfo> ExportFormatTable();
// The index of a format given by key or by index text; -1 when there is none.
int FindExportFormat(std::string_view keyOrIndex);
// The index of the format with this key; an unknown key raises Error.
int ExportFormatIndex(std::string_view key);

// The result table of a run, with its data source and the invisible grid the
// export components take their columns from.
class TResultTable {
public:
    TResultTable();
    TResultTable(const TResultTable&) = delete;
    TResultTable& operator=(const TResultTable&) = delete;

    TClientDataSet ClientDataSet;
    TDataSource DataSource{&ClientDataSet};
    TDBGrid DBGrid;

    // Field definitions F1..Fn: text, width 15, not required.
    void DefineFields(int count);
    // Field definitions of a described result: each field typed by its
    // column, named after it (unique, without the map's separator; F<n>
    // for a column without a name) and labelled with its full name.
    void DefineColumns(const std::vector<TResultColumn>& columns);
    // Creates the table from the definitions, the labels of DefineColumns on
    // its fields.
    void CreateDataSet();
    // The reader's column map "$F1,$F2,...", by the fields' names.
    std::string ColumnMap() const;
    // Values are kept whole; after the load each text field is made as wide
    // as its longest value (at least 15, at most 255), so writers that size
    // fields from widths hold every value, and learns the longest value's
    // real length (TField::LongestValue) for formats with wider fields.
    void WidenFields();

private:
    std::vector<std::string> labels_; // by field; empty without DefineColumns
};

// One export component per format list entry, with the application's
// settings, by the list's index or by key.
class TExportComponents {
public:
    explicit TExportComponents(TResultTable& table);
    TExportComponents(const TExportComponents&) = delete;
    TExportComponents& operator=(const TExportComponents&) = delete;

    TTarvexBaseComponent& operator[](int index) const {
        return *items_.at(static_cast<size_t>(index));
    }
    TTarvexBaseComponent& operator[](std::string_view key) const {
        return (*this)[ExportFormatIndex(key)];
    }
    int Count() const { return static_cast<int>(items_.size()); }
    // The SQL script names "Velquin" as its generator, every other export the
    // version text; a GeneratorOverride, when set, goes to all of them.
    void SetGeneratorTexts(const std::string& versionText);
    std::string GeneratorOverride;
    void SetOnProgress(const TTarvexProgress& handler);
    // The settings for a described result: every format writes its title
    // row of names, the SQL script creates the table `tableName` with the
    // columns' MySQL types and writes values in MySQL's own forms; the
    // spreadsheets name their sheet `tableName`.
    void UseResultColumns(const std::vector<TResultColumn>& columns,
                          const std::string& tableName);
    // The title a format prints above the table (the paper PDF's).
    void SetDocumentTitle(const std::string& title);

private:
    std::vector<std::unique_ptr<TTarvexBaseComponent>> items_;
};

// The texts of the CSV and JSON settings and options: a separator is one
// character other than a double quote or a line break, or "tab"; the
// encoding "utf8" or "ansi"; JSON Lines "0" or "1". None for another text.
std::optional<char> CsvSeparatorOfText(std::string_view text);
std::optional<TTarvexEncoding> EncodingOfText(std::string_view text);
std::optional<bool> JsonLinesOfText(std::string_view text);
// The PDF's paper: "a4", "a4-quer" or "letter"; none for another text.
std::optional<TPdfPaper> PdfPaperOfText(std::string_view text);

// The CSV, JSON and PDF settings of the settings store (by default) given to
// their components; a value that does not read raises Error.
void ApplyExportSettings(TExportComponents& components, const TSettingReader& read = {});

// The export of a loaded result table with the chosen component: generator
// texts, widths, then Execute (which reports its own outcome).
void RunExport(TExportComponents& components, TResultTable& table, int index);
void RunExport(TExportComponents& components, TResultTable& table, std::string_view key);

} // namespace velquin
