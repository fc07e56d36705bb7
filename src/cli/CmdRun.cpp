// velquin-cli run --statement NAME|KEY --format F [--output PATH] [--mail-to LIST]
//                 [--names|--no-names] [--param NAME=VALUE ...] [--seit DATE]
//                 [--schedule NAME] [--upload URL]

#include "app/core/ConfigDir.h"
#include "app/core/ExportFormats.h"
#include "app/core/ExportPath.h"
#include "app/core/FtpFetch.h"
#include "app/core/RunFolders.h"
#include "app/core/RunLog.h"
#include "app/core/SmtpMail.h"
#include "app/core/Statements.h"
#include "app/core/Upload.h"
#include "cli/Commands.h"
#include "cli/TerminalRun.h"
#include "platform/CodePage.h"
#include "platform/Cp1252Literal.h"
#include "platform/Error.h"
#include "platform/SysUtils.h"

#include <filesystem>
#include <fmt/format.h>
#include <map>
#include <memory>

namespace velquin::cli {

namespace {

struct RunArgs {
    std::string statement;
    std::string format;
    bool quiet = false;
    std::string output;
    std::string mailTo;
    std::string mailSubject;
    std::string upload;   // the folder the files go to, instead of upload_url
    bool names = false;   // the column names and types, whatever the setting
    bool noNames = false; // none, whatever the setting

    std::vector<std::string> params; // NAME=VALUE
    std::string since;               // letzter_lauf for this run only
    std::string schedule;            // the schedule whose letzter_lauf mark the run uses
};

// The values of the statement's parameters for this run, checked before
// anything is sent (a missing or unfitting one is a usage error), and whether
// the run was given letzter_lauf.
std::pair<std::vector<TParamValue>, bool>
RunParamValues(const RunArgs& a, const TStatementFile& statements, const std::string& key) {
    const std::vector<TStatementParam> params = statements.Params(key);
    try {
        std::map<std::string, std::string> given;
        for (const std::string& param : a.params) {
            auto [name, value] = SplitAssignment(FromTerminal(param));
            if (!given.emplace(name, value).second)
                throw Error("--param " + name + " ist mehrfach angegeben");
        }
        if (!a.since.empty()) {
            if (given.count(std::string(LastRunParam)))
                throw Error("--seit und --param letzter_lauf schließen sich aus"_cp1252);
            given[std::string(LastRunParam)] = FromTerminal(a.since);
        }
        bool usesMark = false;
        for (const TStatementParam& p : params)
            usesMark = usesMark || p.Name == LastRunParam;
        if (!a.since.empty() && !usesMark)
            throw Error("--seit braucht ein Statement mit dem Parameter :letzter_lauf");
        return {ResolveParams(params, given, statements.LastRun(key, FromTerminal(a.schedule)),
                              LocalToday()),
                given.count(std::string(LastRunParam)) > 0};
    } catch (const Error& e) {
        throw UsageError(e.what());
    }
}

std::string LoggedValues(const std::vector<TParamValue>& values) {
    std::string text;
    for (const TParamValue& v : values)
        text += (text.empty() ? "" : "; ") + v.Name + "=" + v.Value;
    return text;
}

TSmtpMessage ExportMail(const RunArgs& a, const TExportNames& names, int rows,
                        const std::string& file) {
    const std::string format =
        ExportFormatTable()[static_cast<size_t>(names.FormatIndex)].EntryText;
    char when[32];
    std::strftime(when, sizeof when, "%d.%m.%Y um %H:%M:%S", &names.Time);
    TSmtpMessage m;
    m.To = SplitAddresses(FromTerminal(a.mailTo));
    m.Subject =
        a.mailSubject.empty() ? "Velquin-Export: " + names.Statement : FromTerminal(a.mailSubject);
    m.Body = fmt::format("Guten Tag,\r\n\r\nim Anhang finden Sie den Export des Statements "
                         "\"{}\" im Format {}: {} Datensätze, erstellt am {}.\r\n\r\n"
                         "Diese Mail wurde von Velquin automatisch versandt.\r\n"_cp1252,
                         names.Statement, format, rows, when);
    m.Attachment = file;
    return m;
}

// The run downloads into import/ and exports into export/; a folder that is
// missing or closed is said before the server is asked, with the way out.
void CheckFolderOf(const std::string& file) {
    const std::string folder = std::filesystem::path(file).parent_path().string();
    if (folder.empty()) return;
    switch (FolderState(folder)) {
    case TFolderState::Missing:
        throw UsageError("Ordner " + folder + " fehlt – mit mkdir "_cp1252 + folder + " anlegen");
    case TFolderState::NotAFolder:
        throw UsageError(folder + " ist kein Ordner – die Datei umbenennen und mit mkdir "_cp1252 +
                         folder + " den Ordner anlegen");
    case TFolderState::Closed:
        throw UsageError("In den Ordner " + folder +
                         " kann nicht geschrieben werden – mit "_cp1252 + "chmod u+rwx " + folder +
                         " freigeben");
    case TFolderState::Ready:
        break;
    }
}

// The run log's result of a run a signal ended.
constexpr std::string_view kCancelled = "abgebrochen";

void Run(const RunArgs& a) {
    const int index = FormatFromCommandLine(a.format);
    TStatementFile statements;
    const std::string entry = FindStatementEntry(statements, FromTerminal(a.statement));
    const std::string key = TStatementFile::EntryKey(entry);
    const TExportNames names{entry.substr(key.size() + 1), index, LocalNow()};
    std::optional<TSmtpSettings> smtp = ReadSmtpSettings();
    if (!a.mailTo.empty() && !smtp)
        throw UsageError("--mail-to braucht die Einstellung smtp_server "
                         "(velquin-cli settings set smtp_server HOST:PORT)");
    CheckMailOptions(a.mailTo, a.mailSubject);
    std::optional<TUploadSettings> upload;
    try {
        upload = ReadUploadSettings(FromTerminal(a.upload));
    } catch (const Error& e) {
        throw UsageError(e.what());
    }
    // The export file: the pattern of --output or of the export_path setting,
    // else the format's fixed file.
    const std::string pattern = a.output.empty() ? ExportPathSetting() : a.output;
    std::string file;
    try {
        if (!pattern.empty()) file = ExpandExportPath(pattern, names);
    } catch (const Error& e) {
        throw UsageError(e.what());
    }
    const auto [values, markGiven] = RunParamValues(a, statements, key);
    bool usesMark = false;
    for (const TParamValue& v : values)
        usesMark = usesMark || v.Name == LastRunParam;
    // A window given for this run sends the past again; the mark stays.
    const bool movesMark = usesMark && !markGiven;
    CheckFolderOf(std::string(LocalResultFile));
    // A pattern's folders are made; the fixed file's folder must be there.
    if (file.empty()) CheckFolderOf(ExportFormatTable()[static_cast<size_t>(index)].FileName);

    TTerminalRun run(a.quiet);
    TRunWorkflow& wf = run.Workflow;
    TTarvexBaseComponent& component = wf.Components[index];
    TRunLogEntry logged;
    logged.Time = names.Time;
    logged.Statement = names.Statement;
    logged.Format = ExportFormatTable()[static_cast<size_t>(index)].Key;
    logged.Params = LoggedValues(values);
    // Every run ends with its line in the run log, whatever its outcome.
    auto finish = [&](const std::string& result) {
        run.LogWhenEnded({}, {}); // the run's own line follows
        logged.Rows = wf.LoadedRecords;
        logged.File = Utf8ToCp1252(component.OutputFileName()); // a file-system path
        logged.Result = result;
        try {
            AppendRunLog(logged);
        } catch (const Error& e) {
            PrintErrorLine(std::string("Warnung: ") + e.what());
        }
    };
    try {
        if (!file.empty()) UseExportFile(component, file);
        // A signal before the export ends the run at once, logged as cancelled.
        TRunLogEntry cancelled = logged;
        cancelled.File = Utf8ToCp1252(component.OutputFileName());
        cancelled.Result = kCancelled;
        EnsureParentDirectory(RunLogFile());
        run.LogWhenEnded(RunLogFile(), RunLogLine(cancelled));
        // The components' e-mail action goes by SMTP too, without a window.
        if (smtp) SetMail(std::make_shared<TSmtpMail>(*smtp));
        wf.FirstShow();
        wf.StatementChosen = wf.FormatChosen = true;
        wf.ExportIndex = index;
        wf.ColumnNames = a.names || (!a.noNames && ColumnNamesSetting());
        wf.ResultName = names.Statement;
        wf.ParamValues = values;
        wf.Run(statements.Texts(key));
        if (const int code = run.Finish(); code != ExitOk) {
            // The reason: the export's own report, else the log's last line.
            const TStringList& lines = run.Log.Lines();
            finish(code > 128                  ? std::string(kCancelled)
                   : !run.Messages().empty() ? run.Messages().back()
                   : lines.Count() > 0       ? lines[lines.Count() - 1]
                                             : std::string("Fehler"));
            throw ExitWith(code);
        }
        const std::string written = component.OutputFileName();
        if (!a.quiet && wf.LoadedRecords == 0)
            PrintErrorLine("Das Ergebnis ist leer (0 Datensätze)."_cp1252);
        if (!a.quiet) PrintErrorLine("Exportdatei: " + Utf8ToCp1252(written));
        if (upload) UploadFiles(*upload, {written}, run.Log);
        if (!a.mailTo.empty()) {
            SendSmtpMail(*smtp, ExportMail(a, names, wf.LoadedRecords, written));
            if (!a.quiet) PrintErrorLine("Mail an " + FromTerminal(a.mailTo) + " gesendet");
        }
        // The mark moves only now that the export is written and delivered.
        if (movesMark) statements.SaveLastRun(key, FromTerminal(a.schedule), wf.ServerStart);
    } catch (const Error& e) {
        finish(std::string("Fehler: ") + e.what());
        throw;
    }
    finish("OK");
}

} // namespace

std::string FindStatementEntry(const TStatementFile& file, const std::string& wanted) {
    std::vector<std::string> named, otherCase;
    const std::string lower = AnsiLowerCase(wanted);
    for (const std::string& entry : file.Entries()) {
        const std::string key = TStatementFile::EntryKey(entry);
        if (key == wanted) return entry;
        const std::string name = entry.substr(key.size() + 1);
        if (name == wanted) named.push_back(entry);
        else if (AnsiLowerCase(name) == lower) otherCase.push_back(entry);
    }
    // The name as written goes first; in another case it must name one only.
    if (named.empty()) named = std::move(otherCase);
    if (named.size() == 1) return named.front();
    if (named.empty())
        throw UsageError("Es gibt kein Statement \"" + wanted + "\" (velquin-cli statements list)");
    std::string keys;
    for (const std::string& entry : named)
        keys += (keys.empty() ? "" : ", ") + TStatementFile::EntryKey(entry);
    throw UsageError("Es gibt mehrere Statements \"" + wanted + "\", mit den Schlüsseln "_cp1252 +
                     keys + "; bitte den Schlüssel angeben"_cp1252);
}

void CheckMailOptions(const std::string& mailTo, const std::string& mailSubject) {
    try {
        for (const std::string& to : SplitAddresses(FromTerminal(mailTo)))
            CheckMailAddress("--mail-to", to);
        CheckMailText("--mail-subject", FromTerminal(mailSubject));
    } catch (const Error& e) {
        throw UsageError(e.what());
    }
}

void AddRunCommand(CLI::App& app, TAction& chosen) {
    auto a = std::make_shared<RunArgs>();
    CLI::App* cmd = AddSubcommand(app, "run",
                                  "Ein Lauf: Statement an das Gateway, Ergebnis per FTP laden "
                                  "und exportieren (in den Ordnern import und export)");
    cmd->add_option("--statement", a->statement, "Name oder Schlüssel des Statements"_cp1252)
        ->required()
        ->type_name("NAME");
    cmd->add_option("--format", a->format, "Exportformat: Name oder Nummer der Formatliste")
        ->required()
        ->type_name("FORMAT");
    cmd->add_option("--output", a->output,
                    "Exportdatei statt export/Export.EXT, mit den Platzhaltern {statement}, "
                    "{format}, {date}, {time} und {ext}; fehlende Ordner werden angelegt "
                    "(Vorgabe: die Einstellung export_path)")
        ->type_name("PFAD");
    cmd->add_option("--mail-to", a->mailTo,
                    "Schickt die Exportdatei per SMTP an diese Adressen (durch Kommas getrennt)")
        ->type_name("ADRESSEN");
    cmd->add_option("--mail-subject", a->mailSubject,
                    "Betreff der Mail (Vorgabe: Velquin-Export: und der Name des Statements)")
        ->type_name("TEXT");
    cmd->add_option("--upload", a->upload,
                    "Legt die Exportdatei per SFTP, FTPS oder WebDAV (HTTPS) in diesen Ordner, "
                    "z. B. sftp://host/ordner/ (Vorgabe: die Einstellung upload_url)")
        ->type_name("URL");
    auto* names = cmd->add_flag("--names", a->names,
                                "Spaltennamen und Typen der Datenbank ü"_cp1252
                                "bernehmen (Vorgabe: die Einstellung column_names)");
    cmd->add_flag("--no-names", a->noNames, "Ohne Spaltennamen und Typen (F1 … Fn, Text)"_cp1252)
        ->excludes(names);
    cmd->add_option("--param", a->params,
                    "Wert eines Parameters des Statements, z. B. von=2026-01-01 oder bis=heute "
                    "(Vorgabe: die Vorgabe des Parameters)")
        ->type_name("NAME=WERT")
        ->allow_extra_args(false);
    cmd->add_option("--seit,--since", a->since,
                    "Schickt :letzter_lauf mit diesem Datum oder Zeitpunkt, ohne die Marke zu "
                    "verschieben (ein vergangener Zeitraum noch einmal)")
        ->type_name("DATUM");
    cmd->add_option("--schedule", a->schedule,
                    "Die Marke :letzter_lauf dieses Zeitplans statt der des Statements")
        ->type_name("NAME");
    cmd->add_flag(
        "--quiet", a->quiet,
        "Ohne Fortschrittsbalken, LogBuch und Erfolgsmeldung (Fehler werden immer gemeldet)");
    cmd->footer(FormatList());
    cmd->callback([&chosen, a] { chosen = [a] { Run(*a); }; });
}

} // namespace velquin::cli
