#include "app/core/RunWorkflow.h"

#include "app/core/Gateway.h"
#include "app/core/ResultFetch.h"
#include "app/core/Settings.h"
#include "csvimport/TextLineReader.h"
#include "platform/Cp1252Literal.h"
#include "platform/Error.h"
#include "platform/Streams.h"

#include <cerrno>
#include <exception>
#include <fmt/format.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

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
    progress_.State().Phase = TRunPhase::None;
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
        skippedEmpty_ = exportsDone_ = false;
        Table.ClientDataSet.FieldDefs.Clear();
        LoadedRecords = 0;
        progress_.Restart();
        Columns.clear();

        ServerStart.clear();
        TGatewayAnswer answer;
        progress_.SetPhase(TRunPhase::Waiting);
        if (!QueryGateway(Clients.Gateway, Clients.Http, statement, log_, answer, ColumnNames,
                          ParamValues))
            return FailRun();
        ServerStart = answer.ServerStart;
        FieldCount = answer.FieldCount;
        RecordCount = answer.RecordCount;
        Table.DefineFields(FieldCount);
        // The run's own download, checked and loaded through its descriptor:
        // another run in the same folder cannot swap it.
        progress_.SetPhase(TRunPhase::Fetching);
        const std::unique_ptr<TResultFetch> fetch = MakeResultFetch(Clients, log_);
        fetch->OnProgress = [this](std::int64_t received, std::int64_t announced) {
            progress_.AdvanceProgress(received, announced);
        };
        if (!fetch->Download(answer, ColumnNames)) return FailRun();
        const TLocalFile csv = fetch->Result();
        CheckResultFile(csv);
        if (ColumnNames) Columns = ParseColumnDescription(fetch->DescriptionText());
        // Only a file that passed is put in place (and, over FTP, removed from the server).
        if (!fetch->Accept()) return FailRun();
        progress_.Restart(); // the load counts records, not bytes
        Load(FieldCount, csv.Name, csv.Fd);
    } catch (const std::exception& e) {
        closingQuietly_ = false;
        log_.AddLogLine(std::string("Fehler: ") + e.what());
        FailRun();
    }
}

void TRunWorkflow::Load(int fieldCount, const std::string& csvFile, int csvFd) {
    skippedEmpty_ = exportsDone_ = false;
    if (Columns.empty()) {
        Table.DefineFields(fieldCount);
    } else {
        if (static_cast<int>(Columns.size()) != fieldCount)
            throw Error(fmt::format("Die Spaltenbeschreibung nennt {} Spalten, das Ergebnis hat {}",
                                    Columns.size(), fieldCount));
        Table.DefineColumns(Columns);
        Components.UseResultColumns(Columns, ResultName);
    }
    Components.SetDocumentTitle(DocumentTitle.empty() ? ResultName : DocumentTitle);
    PgCSV.CanonicalValues = !Columns.empty();
    // The exports' dates follow the reader's format; typed dates keep the century.
    PgCSV.DateFormat = Columns.empty() ? kResultDateFormat : "DD/MM/YYYY";
    PgCSV.CSVMap = Table.ColumnMap();
    PgCSV.CSVFile = csvFile;
    PgCSV.CSVDescriptor = csvFd;
    Table.CreateDataSet();
    progress_.SetPhase(TRunPhase::Loading);
    // The export runs inside this call: the reader closes the table at the end
    // of the file (AutoOpen), and the table's BeforeClose handler starts it
    // (StartExport) while the records are still there and the reader's date
    // format is in force.
    PgCSV.CSVToDataset();
    Table.ClientDataSet.Open();
}

void TRunWorkflow::CheckResultFile(const TLocalFile& csv) const {
    const std::string separator{PgCSV.Delimiter, PgCSV.Seprator, PgCSV.Delimiter};
    TTextLineReader file(csv.Name, 1 << 16, csv.Fd);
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
    // A file cut short on the server may still hold the announced records,
    // the last of them shortened.
    struct stat st {};
    char last = '\n';
    if (::fstat(csv.Fd, &st) != 0 ||
        (st.st_size > 0 && ::pread(csv.Fd, &last, 1, st.st_size - 1) != 1))
        throw Error(fmt::format("Die Datei {} kann nicht gelesen werden ({})", csv.Name,
                                SystemErrorText(errno)));
    const std::string mismatch =
        records != RecordCount ? fmt::format("{} statt {} Datensätze"_cp1252, records, RecordCount)
        : !fieldMismatch.empty()          ? fieldMismatch
        : RecordCount > 0 && last != '\n' ? "der letzte Datensatz endet ohne Zeilenende"
                                          : std::string();
    if (!mismatch.empty()) throw Error(MismatchMessage("Ergebnisdatei", mismatch));
}

void TRunWorkflow::NewRecord() {
    if (CancelRequested && CancelRequested()) throw Error(RunCancelledText);
    ++LoadedRecords;
    progress_.AdvanceProgress(LoadedRecords, RecordCount);
    if (progress_.State().ProgressPercent == 100) view_.DisableInputs();
}

void TRunWorkflow::StartExport() {
    progress_.Restart();
    progress_.SetPhase(TRunPhase::Exporting);
    view_.RepaintProgressWindow();
    if (ExportIndex < 0 || ExportIndex >= Components.Count()) return;
    skippedEmpty_ = exportsDone_ = SkipEmpty && LoadedRecords == 0;
    if (skippedEmpty_) return EndRun();
    try {
        for (size_t i = 0; i <= MoreExports.size(); ++i) {
            const int index = i == 0 ? ExportIndex : MoreExports[i - 1];
            if (i > 0) progress_.Restart();
            RunExport(Components, Table, index);
            // A failed or cancelled export sends no final progress event; the
            // window must not stay up waiting for it.
            if (Components[index].ExportState != xsDone) return EndRun();
        }
        exportsDone_ = true;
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
