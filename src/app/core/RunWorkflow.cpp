#include "app/core/RunWorkflow.h"

#include "app/core/FtpFetch.h"
#include "app/core/Gateway.h"

#include <exception>

namespace velquin {

TRunWorkflow::TRunWorkflow(TLogBook& log, TProgress& progress, IRunView& view)
    : log_(log), progress_(progress), view_(view) {
    PgCSV.Dataset = &Table.ClientDataSet;
    PgCSV.CSVFile = std::string(LocalResultFile);
    PgCSV.Seprator = ',';
    PgCSV.FieldIndicator = '$';
    PgCSV.Delimiter = '"';
    PgCSV.UseDelimiter = true;
    PgCSV.IgnoreString = "$Ignore";
    PgCSV.AutoOpen = true;
    PgCSV.DateFormat = "DD/MM/YY";
    Table.ClientDataSet.OnNewRecord = [this](TDataSet&) { NewRecord(); };
    Table.ClientDataSet.BeforeClose = [this](TDataSet&) {
        if (!closingQuietly_) StartExport();
    };
    Components.SetOnProgress([this](TTarvexCustomBaseComponent&, int cur, int max, bool& abort) {
        ExportProgress(cur, max);
        if (CancelRequested && CancelRequested()) abort = true;
    });
}

void TRunWorkflow::FirstShow() {
    FormatChosen = false;
    StatementChosen = false;
    LoadedRecords = 0;
    progress_.State() = TProgressState{};
    ApplySettings(Clients);
}

void TRunWorkflow::EndRun() {
    progress_.State().ProgressMayClose = true;
    view_.CloseProgressWindow();
}

void TRunWorkflow::Run(const TStatementTexts& statement) {
    if (!StatementChosen || !FormatChosen) return;
    progress_.State().ProgressMayClose = false;
    view_.ShowProgressWindow();
    try {
        // Every run starts from a clean state: the table of an earlier run is
        // closed without exporting it again, the counters and picture go back.
        closingQuietly_ = true;
        Table.ClientDataSet.Close();
        closingQuietly_ = false;
        Table.ClientDataSet.FieldDefs.Clear();
        LoadedRecords = 0;
        progress_.Restart();

        if (!QueryGateway(Clients.Gateway, Clients.Http, statement, log_, FieldCount, RecordCount))
            return EndRun();
        Table.DefineFields(FieldCount);
        if (!FetchResultFile(Clients.Ftp, Clients.FtpPath, log_)) return EndRun();
        Load(FieldCount, std::string(LocalResultFile));
    } catch (const std::exception& e) {
        closingQuietly_ = false;
        log_.AddLogLine(std::string("Fehler: ") + e.what());
        EndRun();
    }
}

void TRunWorkflow::Load(int fieldCount, const std::string& csvFile) {
    Table.DefineFields(fieldCount);
    PgCSV.CSVMap = Table.ColumnMap();
    PgCSV.CSVFile = csvFile;
    Table.ClientDataSet.CreateDataSet();
    // The export runs inside this call: the reader closes the table at the end
    // of the file (AutoOpen), and the table's BeforeClose handler starts it
    // (StartExport) while the records are still there and the reader's date
    // format is in force.
    PgCSV.CSVToDataset();
    Table.ClientDataSet.Open();
}

void TRunWorkflow::NewRecord() {
    ++LoadedRecords;
    progress_.AdvanceProgress(LoadedRecords, RecordCount);
    if (progress_.State().ProgressPercent == 100) view_.DisableInputs();
}

void TRunWorkflow::StartExport() {
    progress_.Restart();
    view_.RepaintProgressWindow();
    if (ExportIndex < 0 || ExportIndex >= Components.Count()) return;
    try {
        RunExport(Components, Table, ExportIndex);
        // A failed or cancelled export sends no final progress event; the
        // window must not stay up waiting for it.
        if (Components[ExportIndex].ExportState != xsDone) EndRun();
    } catch (const std::exception& e) {
        log_.AddLogLine(std::string("Fehler: ") + e.what());
        EndRun();
    }
}

void TRunWorkflow::ExportProgress(int current, int total) {
    progress_.AdvanceProgress(current, total);
    if (progress_.State().ProgressPercent == 100) EndRun();
}

} // namespace velquin
