#pragma once

#include "app/core/ClientSettings.h"
#include "app/core/ExportFormats.h"
#include "app/core/LogBook.h"
#include "app/core/Progress.h"
#include "app/core/ResultFetch.h"
#include "app/core/StatementParams.h"
#include "app/core/Statements.h"
#include "csvimport/PgCSV.h"
#include "csvimport/ResultColumns.h"

#include <functional>
#include <string>

namespace velquin {

inline constexpr const char* RunCancelledText = "Abgebrochen";

// What a run shows: the progress window and the main window's inputs. The
// GUI paints windows; the command line draws a bar or nothing.
class IRunView {
public:
    virtual ~IRunView() = default;
    // Shows the progress window and paints it at once.
    virtual void ShowProgressWindow() = 0;
    // Closes it (the run has set ProgressMayClose first).
    virtual void CloseProgressWindow() = 0;
    // Paints it at once (an export starts).
    virtual void RepaintProgressWindow() = 0;
    // The load reached 100 %: the statement list, the format list and the
    // run picture stay disabled until Velquin starts again.
    virtual void DisableInputs() = 0;
    // true: the run ended with an error line in the log book; false: a new
    // run starts.
    virtual void ShowRunFailed(bool /*failed*/) {}
};

// The main window's run state and the run itself, without any window: the
// gateway query, the download (FTP or HTTP), the load of the result table and, when
// the reader closes the table, the chosen export.
class TRunWorkflow {
public:
    TRunWorkflow(TLogBook& log, TProgress& progress, IRunView& view);
    TRunWorkflow(const TRunWorkflow&) = delete;
    TRunWorkflow& operator=(const TRunWorkflow&) = delete;

    TResultTable Table;
    TPgCSV PgCSV;
    TExportComponents Components{Table};
    TClientSettings Clients;

    bool StatementChosen = false; // the statement list was changed since the start
    bool FormatChosen = false;    // the format list was changed since the start
    int ExportIndex = -1;         // the format list's selected index; -1: none
    // Further formats written from the same load after ExportIndex, in order;
    // a failed one ends the run and leaves those before it written.
    std::vector<int> MoreExports;
    // A result without records is not exported: no file is written.
    bool SkipEmpty = false;
    // The run asks the gateway to describe the result's columns and loads
    // the table with their names and types (Columns).
    bool ColumnNames = false;
    int FieldCount = 0;
    int RecordCount = 0;
    int LoadedRecords = 0;
    // The result's columns as the gateway describes them (or as given to the
    // converter). Empty: fields F1..Fn of text; else Load types the table
    // from them, reads MySQL's text forms and writes the names as titles.
    std::vector<TResultColumn> Columns;
    // The table the SQL script creates for typed results: the statement's
    // name, or the converted file's stem.
    std::string ResultName;
    // The title printed above the table (paper PDF): the converted file's
    // name; empty: ResultName.
    std::string DocumentTitle;
    // The values bound to the statement's parameters, in their order; the
    // database server's time at the start of a run that sent any.
    std::vector<TParamValue> ParamValues;
    std::string ServerStart;
    // Asked before every loaded and every exported record; true cancels the
    // run: a load ends with the error RunCancelledText, an export removes its
    // files.
    std::function<bool()> CancelRequested;

    // First show of the main window: flags and progress set back, then the
    // settings applied to the clients (a bad port raises, the rest stays unapplied).
    void FirstShow();
    // A click on the run picture: does nothing until both lists were changed.
    // With ColumnNames the gateway describes the result, the description is
    // downloaded with it and fills Columns; without, Columns is emptied.
    void Run(const TStatementTexts& statement);
    // The part of a run after the download, also used to convert a CSV file
    // of the gateway's form: fields F1..Fn (or those of Columns), the column
    // map, the table created and loaded from csvFile (read through csvFd
    // when given); closing the table runs the export.
    void Load(int fieldCount, const std::string& csvFile, int csvFd = -1);
    // After a run: every chosen export ended done, or SkipEmpty left out an
    // empty result (SkippedEmpty).
    bool ExportsDone() const { return exportsDone_; }
    bool SkippedEmpty() const { return skippedEmpty_; }

private:
    // Whatever the gateway, the downloaded file must hold what its answer
    // announced (a shared file may hold another run's result), its last
    // record ended by a line end: raises "Die Ergebnisdatei passt nicht zur
    // Abfrage: ..." before anything is loaded or exported.
    void CheckResultFile(const TLocalFile& csv) const;
    void NewRecord();
    void StartExport();
    void ExportProgress(int current, int total);
    void EndRun(); // lets the progress window close and closes it
    void FailRun(); // EndRun after the error line is written

    TLogBook& log_;
    TProgress& progress_;
    IRunView& view_;
    bool closingQuietly_ = false; // a run starts by closing the table without an export
    bool skippedEmpty_ = false;
    bool exportsDone_ = false;
};

// Whether the settings turn ColumnNames on for runs (column_names).
bool ColumnNamesSetting();

} // namespace velquin
