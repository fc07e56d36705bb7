/*
 * Fills a table from the run log and opens a chosen run's export file or its folder. ShowHistory
 * reads the log afresh, Fields cuts each line at its tabs, and Columns maps the fields to the
 * order on screen. The two buttons share OpenTarget, which takes the path back out of the table's
 * selected row, so the text in the File column must remain the full path. Paths are turned from
 * Windows-1252 into UTF-8 for the file system and back for messages.
 */
#include "app/gui/historyframe.h"

#include "app/core/RunLog.h"
#include "app/gui/Controls.h"
#include "app/gui/GuiSupport.h"
#include "platform/CodePage.h"
#include "platform/Cp1252Literal.h"
#include "platform/Ports.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <filesystem>
#include <string>
#include <vector>

namespace velquin::gui {

namespace {

// The run log's fields in the order of its lines; a field after the result
// holds the run's parameters.
enum TRunField { Time, Statement, Format, Rows, File, Result, Parameters, FieldCount };

// Ties a table column to a log field, so the order on screen can change without touching the log's
// format.
struct TColumn {
    TRunField Field;
    const char* Title;
    int Width;
};

constexpr TColumn Columns[] = {
    {Time, "Zeit", 128},         {Statement, "Statement", 110}, {Format, "Format", 56},
    {Parameters, "Parameter", 110}, {Rows, "Datensätze"_cp1252, 74}, {File, "Datei", 200},
    {Result, "Ergebnis", 220},
};

// Always gives FieldCount (7) entries. A line of three texts, "a", "b" and "c", fills Time,
// Statement and Format and leaves the other four empty, so older or damaged short lines can be
// indexed without a check.
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1) {
        // With six fields cut off, the rest of the line is the parameters, tabs included;
        // splitting on would lose what follows the next tab.
        if (fields.size() == static_cast<size_t>(Parameters)) break;
        fields.push_back(line.substr(start, tab - start));
    }
    fields.push_back(line.substr(start));
    fields.resize(FieldCount);
    return fields;
}

} // namespace

TRunHistory::TRunHistory(TWindows&) {
    setObjectName("RunHistory");
    setWindowTitle(ToQt("Velquin - Verlauf"));
    MakeToolWindow(this, QSize(640, 300));
    RunTable = new QTableWidget(0, static_cast<int>(std::size(Columns)), this);
    RunTable->setObjectName("RunTable");
    RunTable->setGeometry(8, 8, 624, 250);
    RunTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    RunTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    RunTable->setSelectionMode(QAbstractItemView::SingleSelection);
    RunTable->verticalHeader()->hide();
    RunTable->verticalHeader()->setDefaultSectionSize(20);
    RunTable->horizontalHeader()->setStretchLastSection(true);
    for (int c = 0; c < static_cast<int>(std::size(Columns)); ++c) {
        RunTable->setHorizontalHeaderItem(c, new QTableWidgetItem(ToQt(Columns[c].Title)));
        RunTable->setColumnWidth(c, Columns[c].Width);
    }
    button_open_file = new QPushButton(ToQt("Datei öffnen"_cp1252), this);
    button_open_file->setObjectName("button_open_file");
    button_open_file->setGeometry(8, 266, 110, 25);
    button_open_folder = new QPushButton(ToQt("Ordner öffnen"_cp1252), this);
    button_open_folder->setObjectName("button_open_folder");
    button_open_folder->setGeometry(126, 266, 110, 25);
    connect(button_open_file, &QPushButton::clicked, this,
            GuardedHandler([this] { OpenTarget(false); }));
    connect(button_open_folder, &QPushButton::clicked, this,
            GuardedHandler([this] { OpenTarget(true); }));
    CenterOnScreen(this);
}

void TRunHistory::ShowHistory() {
    const std::vector<std::string> lines = ReadRunLog();
    // Sets the table to the log's present length: surplus rows of an earlier call vanish, and the
    // rest are overwritten below.
    RunTable->setRowCount(static_cast<int>(lines.size()));
    int row = 0;
    // Runs backwards, as the last line of the log is the newest: of three lines, the third lands
    // in row 0.
    for (auto line = lines.rbegin(); line != lines.rend(); ++line, ++row) {
        const std::vector<std::string> fields = Fields(*line);
        for (int c = 0; c < static_cast<int>(std::size(Columns)); ++c) {
            // Long texts (a failure's reason, a path) are whole in the tooltip.
            const QString text = ToQt(fields[Columns[c].Field]);
            auto* item = new QTableWidgetItem(text);
            item->setToolTip(text);
            if (Columns[c].Field == Rows) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // The table takes ownership of the item and deletes the one it replaces.
            RunTable->setItem(row, c, item);
        }
    }
    // The newest run is selected at once, so the buttons have a target; with an empty log there is
    // no row to select.
    if (row > 0) RunTable->selectRow(0);
    ShowWindow(this);
}

std::string TRunHistory::SelectedFile() const {
    const int row = RunTable->currentRow();
    if (row < 0) return {};
    // Looks the column up by its field instead of a fixed number; with the present Columns it is
    // found at index 5.
    for (int c = 0; c < static_cast<int>(std::size(Columns)); ++c)
        if (Columns[c].Field == File) return FromQt(RunTable->item(row, c)->text());
    return {};
}

void TRunHistory::OpenTarget(bool folder) {
    const std::string file = SelectedFile();
    // Nothing is selected, or the run left no file name in the log.
    if (file.empty()) return;
    const std::filesystem::path path(Cp1252ToUtf8(file));
    // For "export/liste.csv" the folder is "export". A bare "liste.csv" has an empty parent path,
    // which the calls below replace with ".", the current folder.
    const std::filesystem::path target = folder ? path.parent_path() : path;
    std::error_code error;
    // With the error code passed, exists() doesn't throw for a path it can't examine; it returns
    // false and the warning appears.
    if (!std::filesystem::exists(target.empty() ? "." : target, error)) {
        ShowMessageBox({MessageBoxCaption(mtWarning),
                        (folder ? "Den Ordner " : "Die Datei ") + Utf8ToCp1252(target.string()) +
                            " gibt es nicht (mehr).",
                        mtWarning, mbOKOnly});
        return;
    }
    if (!Shell().Open(target.empty() ? "." : target.string()))
        ShowStandardError(Utf8ToCp1252(target.string()) +
                          " kann nicht geöffnet werden (kein Programm dafür eingerichtet)"_cp1252);
}

} // namespace velquin::gui
