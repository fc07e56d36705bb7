#include "app/core/RunWorkflow.h"

#include "app/core/FtpFetch.h"
#include "app/core/Gateway.h"
#include "app/core/Settings.h"
#include "csvimport/TextLineReader.h"
#include "platform/Cp1252Literal.h"
#include "platform/Error.h"

#include <exception>
#include <fmt/format.h>

namespace velquin {

namespace {
constexpr const char* kResultDateFormat = "DD/MM/YY";
} // namespace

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
    PgCSV.DateFormat = kResultDateFormat;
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
    ApplyExportSettings(Components);
}

void TRunWorkflow::EndRun() {
    progress_.State().ProgressMayClose = true;
    view_.CloseProgressWindow();
}

void TRunWorkflow::FailRun() {
    EndRun();
    view_.ShowRunFailed(true);
}

void TRunWorkflow::Run(const TStatementTexts& statement) {
    if (!StatementChosen || !FormatChosen) return;
    view_.ShowRunFailed(false);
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
        Columns.clear();

        ServerStart.clear();
        TGatewayAnswer answer;
        if (!QueryGateway(Clients.Gateway, Clients.Http, statement, log_, answer, ColumnNames,
                          ParamValues))
            return FailRun();
        ServerStart = answer.ServerStart;
        FieldCount = answer.FieldCount;
        RecordCount = answer.RecordCount;
        Table.DefineFields(FieldCount);
        const std::string csvFile(LocalResultFile);
        if (!FetchResultFile(Clients.Ftp, Clients.FtpPath, log_, csvFile, answer.ResultFile,
                             ColumnNames))
            return FailRun();
        CheckResultFile(csvFile);
        if (ColumnNames) Columns = ReadColumnDescription(DescriptionFileName(csvFile));
        Load(FieldCount, csvFile);
    } catch (const std::exception& e) {
        closingQuietly_ = false;
        log_.AddLogLine(std::string("Fehler: ") + e.what());
        FailRun();
    }
}

void TRunWorkflow::Load(int fieldCount, const std::string& csvFile) {
    if (Columns.empty()) {
        Table.DefineFields(fieldCount);
    } else {
        if (static_cast<int>(Columns.size()) != fieldCount)
            throw Error(fmt::format("Die Spaltenbeschreibung nennt {} Spalten, das Ergebnis hat {}",
                                    Columns.size(), fieldCount));
        Table.DefineColumns(Columns);
        Components.UseResultColumns(Columns, ResultName);
    }
    PgCSV.CanonicalValues = !Columns.empty();
    // The exports' dates follow the reader's format; typed dates keep the century.
    PgCSV.DateFormat = Columns.empty() ? kResultDateFormat : "DD/MM/YYYY";
    PgCSV.CSVMap = Table.ColumnMap();
    PgCSV.CSVFile = csvFile;
    Table.CreateDataSet();
    // The export runs inside this call: the reader closes the table at the end
    // of the file (AutoOpen), and the table's BeforeClose handler starts it
    // (StartExport) while the records are still there and the reader's date
    // format is in force.
    PgCSV.CSVToDataset();
    Table.ClientDataSet.Open();
}

void TRunWorkflow::CheckResultFile(const std::string& csvFile) const {
    const std::string separator{PgCSV.Delimiter, PgCSV.Seprator, PgCSV.Delimiter};
    TTextLineReader file(csvFile, 1 << 16);
    long long records = 0;
    std::string fieldMismatch;
    std::string_view line;
    while (file.ReadLine(line)) {
        ++records;
        const size_t fields = TPgCSV::CountItems(line, separator);
        if (fieldMismatch.empty() && fields != static_cast<size_t>(FieldCount))
            fieldMismatch =
                fmt::format("{} statt {} Felder in Datensatz {}", fields, FieldCount, records);
    }
    const std::string mismatch =
        records != RecordCount ? fmt::format("{} statt {} Datensätze"_cp1252, records, RecordCount)
                               : fieldMismatch;
    if (!mismatch.empty())
        throw Error("Die Ergebnisdatei passt nicht zur Abfrage: " + mismatch +
                    "; es wurde nichts exportiert");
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
        FailRun();
    }
}

void TRunWorkflow::ExportProgress(int current, int total) {
    progress_.AdvanceProgress(current, total);
    if (progress_.State().ProgressPercent == 100) EndRun();
}

bool ColumnNamesSetting() {
    return SettingIsOn(*FindSetting(SettingColumnNames),
                       ReadSetting(SettingsKey, SettingColumnNames));
}

} // namespace velquin
